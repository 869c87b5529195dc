// The player's vehicle inside a race: the nitro reserve with its gauge and flame, held
// through the boost key, and the follow camera's swing when the car reverses.
#include <string>

#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/image.hpp"
#include "race_kinds_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

// Adds the two views of the reserve that the player sees, the gauge in the race screen and the
// flame on the vehicle, so a test can compare them with NitroPercent itself.
class RaceVehicleTest : public RaceKindsTest {
  protected:
    float gauge() { return comp<ui::Image>("RaceScreen/BoosterFill")->fillAmount; }
    bool playerFlame() { return shown("PlayerStart/Vehicle1/Booster"); }
};

// A tick moves the reserve by 5 points, and the first one comes as soon as the key goes down or
// up. Nineteen ticks are then left for the other 95 points: 19 x 0.1 s gives 1.9 s to drain, and
// 19 x 1.5 s gives 28.5 s to refill.
TEST_F(RaceVehicleTest, NitroEmptiesInOnePointNineSecondsAndRefillsInTwentyEightAndAHalf) {
    start(kBossRace);
    auto& nitro = playerController();
    auto& boss = *comp<OrvaHovercraftController>("Boss");
    EXPECT_EQ(nitro.NitroPercent, 0);
    EXPECT_FLOAT_EQ(gauge(), 0);
    startRace();
    EXPECT_EQ(nitro.NitroPercent, 100) << "filled once the panel closed";
    EXPECT_FLOAT_EQ(gauge(), 1);
    boss.canControl = false;  // the boss waits on the grid

    app().input().pressKey(Key::LeftShift);  // holds the race screen's boost control
    // Later times count from the moment the controller noticed the key, not from the key press, so
    // input delay does not shift the narrow windows below.
    const double began = timeWhen([&] { return nitro.TempBool; }, 0.2);
    EXPECT_EQ(keys::UsingBooster.get(), 1);
    EXPECT_TRUE(logged("UsingBooster"));
    EXPECT_EQ(nitro.NitroPercent, 95) << "the first drain tick comes at once";
    EXPECT_TRUE(playerFlame());
    // The computer car follows the key too, but has no reserve to burn.
    EXPECT_TRUE(boss.TempBool);
    EXPECT_EQ(boss.NitroPercent, 0);
    EXPECT_FALSE(shown("Boss/Booster"));

    // Brackets the last drain tick at 1.9 s: the tick at 1.8 s left 95 - 18 x 5 = 5.
    stepUntil(began + 1.86);
    EXPECT_EQ(nitro.NitroPercent, 5);
    EXPECT_FLOAT_EQ(gauge(), 0.05f);
    EXPECT_TRUE(playerFlame());
    EXPECT_GT(playerBody().velocity().length(), 8.0f) << "boost thrust with no throttle";
    stepUntil(began + 1.94);
    EXPECT_EQ(nitro.NitroPercent, 0);
    EXPECT_FALSE(playerFlame());
    stepUntil(began + 3);
    EXPECT_TRUE(nitro.TempBool) << "still held on an empty reserve";
    EXPECT_EQ(nitro.NitroPercent, 0) << "no refill while held";

    app().input().releaseKey(Key::LeftShift);
    const double released = timeWhen([&] { return !nitro.TempBool; }, 0.2);
    EXPECT_EQ(keys::UsingBooster.get(), 0);
    EXPECT_EQ(nitro.NitroPercent, 5) << "the first refill tick comes at once";
    EXPECT_EQ(boss.NitroPercent, 5);
    // Brackets the last refill tick at 28.5 s in the same way: after 18 intervals, at 27 s, the
    // reserve stands at 5 + 18 x 5 = 95.
    stepUntil(released + 28.44);
    EXPECT_EQ(nitro.NitroPercent, 95);
    stepUntil(released + 28.56);
    EXPECT_EQ(nitro.NitroPercent, 100);
    EXPECT_FLOAT_EQ(gauge(), 1);
    EXPECT_FALSE(playerFlame());
}

TEST_F(RaceVehicleTest, CameraSwingsRoundWhenReversingFasterThanTenKilometresAnHour) {
    struct Case {
        float kmh;
        bool swings;
    };
    for (const Case c : {Case{11, true}, Case{9, false}}) {
        start(kCollectRace);
        startRace();
        playerController().canControl = false;
        setDown(120);
        Transform& car = player().transform();
        const double end = now() + 6;
        // The velocity is set again before each frame, so drag or contact cannot slow the car away
        // from the speed under test. The vertical part is kept, which leaves gravity at work, and
        // zero spin holds the heading.
        while (now() < end) {
            const Vec3 v = playerBody().velocity();
            // Dividing by 3.6 turns km/h into m/s: 11 km/h backwards is about -3.06 m/s along the
            // nose, 9 km/h is -2.5.
            const Vec3 back = car.forward() * (-c.kmh / 3.6f);
            playerBody().setVelocity({back.x, v.y, back.z});
            playerBody().setAngularVelocity({});
            stepFrames(1);
        }
        Transform& cam = obj("MainCamera")->transform();
        // Signed distance of the camera along the car's forward axis: positive is ahead of the
        // nose, negative behind the tail.
        const float side = dot(car.forward(), cam.position() - car.position());
        if (c.swings)
            EXPECT_GT(side, 3.0f) << c.kmh << " km/h: the camera looks at the nose";
        else
            EXPECT_LT(side, -3.0f) << c.kmh << " km/h: the camera stays behind";
        // On either side the camera must face the car, within about 37 degrees (cosine 0.8).
        EXPECT_GT(dot(cam.forward(), (car.position() - cam.position()).normalized()), 0.8f);
        harness.reset();
    }
}

}  // namespace
}  // namespace ardun::test
