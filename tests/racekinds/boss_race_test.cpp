// The boss race: ramming the boss car, and the boss reaching its finish first.
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "race/car.hpp"
#include "race_kinds_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

class BossRaceTest : public RaceKindsTest {
  protected:
    SceneObject& boss() { return *obj("Boss"); }
    float bossBar() { return obj("RaceScreen/BossHealth")->transform().localScale().x; }
    bool stopped() { return !playerController().canControl; }

    // Runs the player's car into the boss at full throttle from 6 m behind, 8 m/s faster
    // than it, then drops back 25 m. Returns the game time of the hit: when the boss's health
    // fell or, for a hit that costs it nothing, when the two hulls met.
    double ram() {
        Transform& b = boss().transform();
        const int health = keys::HealthOfAi.get();
        place(player(), b.position() - b.forward() * 6.0f, b.rotation());
        playerBody().setVelocity(boss().getComponent<Rigidbody>()->velocity() + b.forward() * 8.0f);
        app().input().setAxisOverride("Vertical", 1);
        auto met = [&] { return distance(player().transform().position(), b.position()) < 4.5f; };
        const double hit = timeWhen([&] { return keys::HealthOfAi.get() != health || met(); }, 2);
        stepFrames(2);
        release();
        place(player(), b.position() - b.forward() * 25.0f, b.rotation());
        playerBody().setVelocity(boss().getComponent<Rigidbody>()->velocity());
        return hit;
    }
};

TEST_F(BossRaceTest, RamsOneSecondApartCountOnceAndThreeSecondsApartWin) {
    start(kBossRace);
    EXPECT_FLOAT_EQ(bossBar(), 1);
    startRace();
    stepUntil(goAt + 1);  // the boss gets going

    const double first = ram();
    EXPECT_EQ(keys::HealthOfAi.get(), 50);
    EXPECT_EQ(countLogged("Enemy"), 1);
    stepFrames(1);
    EXPECT_FLOAT_EQ(bossBar(), 0.5f);

    stepUntil(first + 0.5);
    const double second = ram();
    EXPECT_LT(second - first, 2.4);
    EXPECT_EQ(keys::HealthOfAi.get(), 50) << "a second hit within 2.5 s costs the boss nothing";
    EXPECT_EQ(countLogged("Enemy"), 1);

    stepUntil(first + 2.7);
    const double third = ram();
    EXPECT_GE(third - first, 2.5);
    EXPECT_EQ(keys::HealthOfAi.get(), 0);
    EXPECT_TRUE(logged("LevelComp"));
    EXPECT_TRUE(stopped());
    EXPECT_FLOAT_EQ(comp<OrvaHovercraftCamera>("MainCamera")->distance, 10);
    EXPECT_FLOAT_EQ(comp<OrvaHovercraftCamera>("MainCamera")->height, 3.5f);
    stepFrames(1);
    EXPECT_FLOAT_EQ(bossBar(), 0);
    // Beaten, the boss drops its controls at its next collision at the latest.
    ram();
    EXPECT_FALSE(boss().getComponent<OrvaHovercraftController>()->canControl);
    stepUntil(third + 3.45);
    EXPECT_EQ(sceneName(), kBossRace);
    stepUntil(third + 3.55);
    EXPECT_EQ(sceneName(), "LevelComplete");
}

TEST_F(BossRaceTest, BossReachingItsFinishFirstLoses) {
    start(kBossRace);
    EXPECT_FALSE(shown("Track/Finish/BossLevelCompObj"));
    const Vec3 grid = player().transform().position();
    startRace();
    const double revealed = timeWhen([this] { return logged("BossLevelFailObj"); }, 3);
    EXPECT_LT(revealed - goAt, 2);
    EXPECT_EQ(boss().getComponent<Car>()->currentWaypoint, 1);
    stepFrames(1);
    EXPECT_TRUE(shown("Track/Finish/BossLevelCompObj"));

    const double reached = timeWhen([this] { return logged("CallLevelComplete"); }, 60);
    EXPECT_GT(trackDistance(boss()), 400);
    EXPECT_FALSE(stopped()) << "a computer car at the boss finish does not stop the player";
    EXPECT_LT(distance(player().transform().position(), grid), 1);
    stepUntil(reached + 2.45);
    EXPECT_EQ(sceneName(), kBossRace);
    stepUntil(reached + 2.55);
    EXPECT_EQ(sceneName(), "LevelFailed");
}

}  // namespace
}  // namespace ardun::test
