/*
 * Exercises the booster control, the pickups, the progress marker and the turning gun in a small
 * scene made for these tests. Most handlers are called directly, and a stepped frame then lets the
 * components carry the result into the shared keys, the texts and the marker. The first frame also
 * clears counts and flags left by an earlier race, so a test that needs them at zero steps once
 * before it acts. The gun tests send pointer input through the app instead and measure the
 * turret's heading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/ui/ui.hpp"
#include "race/booster_manager.hpp"
#include "race/for_the_progress.hpp"
#include "race/ontrig.hpp"
#include "race/rotate_gun.hpp"
#include "state/keys.hpp"

namespace ardun {
namespace {

class PropsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness = std::make_unique<Harness>("PropsTest", ARDUN_TEST_DATA "/tests/props/data");
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded scene.
        ASSERT_TRUE(harness->ok()) << harness->error();
        debuglog::clear();  // what the tests look for is logged from the first frame on
    }

    SceneObject& object(const std::string& path) {
        // Inactive objects too: a collected pickup is still looked at.
        size_t slash = path.find('/');
        // Only the first path segment is looked up in the scene; the rest is found below it.
        // "Barrel/BarrelTrigger" finds "Barrel" and then its child "BarrelTrigger", while a path
        // without a slash is used whole.
        SceneObject* o = app().runtime().scene().findIncludingInactive(path.substr(0, slash));
        if (o && slash != std::string::npos) o = o->findChild(path.substr(slash + 1));
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    template <class T>
    T& component(const std::string& path) {
        return *object(path).getComponent<T>();
    }
    // The player's vehicle entering the trigger volume on `path`.
    template <class T>
    void enter(T& receiver, const std::string& path) {
        // Calls the handler itself, without moving anything through physics, so an entry happens
        // exactly once and exactly here.
        receiver.OnTriggerEnter(*object(path).getComponent<Collider>());
    }
    bool logged(const std::string& line) {
        for (auto& l : debuglog::lines())
            if (l == line) return true;
        return false;
    }

    GameApp& app() { return harness->app(); }

    std::unique_ptr<Harness> harness;
};

// The first frame clears the key; after that the press and release callbacks set and clear it at
// once, with no frame in between.
TEST_F(PropsTest, BoostControlHoldsUsingBoosterWhilePressed) {
    keys::UsingBooster.set(1);  // left over from an earlier race
    app().stepFrames(1);
    EXPECT_EQ(keys::UsingBooster.get(), 0);

    auto& trigger = component<ui::PointerTrigger>("Canvas/Booster");
    trigger.onPointerDown();
    EXPECT_EQ(keys::UsingBooster.get(), 1);
    EXPECT_TRUE(logged("UsingBooster"));
    trigger.onPointerUp();
    EXPECT_EQ(keys::UsingBooster.get(), 0);
    EXPECT_TRUE(logged("NotUsing"));

    auto& booster = component<BoosterManager>("Canvas/Booster");
    debuglog::clear();
    // Names must match exactly, including case: "booster" and "Pause" change nothing.
    booster.NitroFunction("booster");
    booster.NitroFunction("Pause");
    EXPECT_EQ(keys::UsingBooster.get(), 0);
    booster.NitroFunction("Booster");
    // Leaves the key raised and logs nothing, so the four calls together produce a single line.
    booster.NitroFunction1("Nitro");
    EXPECT_EQ(keys::UsingBooster.get(), 1);
    EXPECT_EQ(debuglog::lines().size(), 1u);
}

TEST_F(PropsTest, CollectorsShareOneCountAndRaiseTheFlagAtTheTarget) {
    // The count is static and outlives a scene, hence the reset to 0 in the first frame.
    Ontrig::CollectedCount = 9;  // left over from an earlier race
    keys::CanLevelCompPonitsLevel.set(1);
    app().stepFrames(1);
    EXPECT_EQ(Ontrig::CollectedCount, 0);
    EXPECT_EQ(keys::CanLevelCompPonitsLevel.get(), 0);

    enter(component<Ontrig>("Player"), "Coin1");
    EXPECT_TRUE(logged("Collected"));
    EXPECT_FALSE(object("Coin1").activeSelf());
    app().stepFrames(1);
    EXPECT_EQ(component<ui::Text>("Canvas/Count").text, "1");
    EXPECT_EQ(keys::CanLevelCompPonitsLevel.get(), 0);

    // A second component adds to the same count. At 1 the flag was still down; at 2 it goes up.
    enter(component<Ontrig>("SecondCollector"), "Coin2");
    app().stepFrames(1);
    EXPECT_EQ(Ontrig::CollectedCount, 2);
    EXPECT_EQ(component<ui::Text>("Canvas/Count").text, "2");
    EXPECT_EQ(keys::CanLevelCompPonitsLevel.get(), 1);

    // Nothing sets it back during the race.
    keys::CanLevelCompPonitsLevel.set(0);
    // The comparison with the target runs again in each frame, so the cleared flag is back after
    // one.
    app().stepFrames(1);
    EXPECT_EQ(keys::CanLevelCompPonitsLevel.get(), 1);
}

TEST_F(PropsTest, ZeroTargetCompletesInTheFirstFrame) {
    // Changed before the first frame, in which a count of 0 already meets a target of 0.
    component<Ontrig>("Player").TargetCount = 0;
    component<Ontrig>("SecondCollector").TargetCount = 0;
    app().stepFrames(1);
    EXPECT_EQ(keys::CanLevelCompPonitsLevel.get(), 1);
    EXPECT_EQ(component<ui::Text>("Canvas/Count").text, "0");
}

TEST_F(PropsTest, DestroyTriggerKnocksOutItsPropAndOtherTagsDoNothing) {
    app().stepFrames(1);
    auto& ontrig = component<Ontrig>("Player");
    // Sign's tag is neither a pickup nor a knock-out, so the sign stays and the count does not
    // move.
    enter(ontrig, "Sign");
    EXPECT_TRUE(object("Sign").activeSelf());
    EXPECT_EQ(Ontrig::CollectedCount, 0);
    // The trigger is a child of the prop, and it is the parent that gets switched off.
    enter(ontrig, "Barrel/BarrelTrigger");
    EXPECT_FALSE(object("Barrel").activeSelf());
    EXPECT_EQ(Ontrig::CollectedCount, 0);
}

TEST_F(PropsTest, ProgressMarkerMovesByWaypointsAndNeverWraps) {
    app().stepFrames(1);
    auto& progress = component<ForTheProgress>("Player");
    EXPECT_EQ(progress.totalWaypoints(), 20);
    EXPECT_EQ(progress.WayPoints.size(), 20u);
    EXPECT_EQ(progress.WayPoints[0].get(), &object("AiWaypoints/WP1"));
    EXPECT_FLOAT_EQ(progress.InitialValue, -280);
    auto markerX = [&] { return object("Canvas/Marker").transform().localPosition().x; };

    struct Case {
        int entered;
        float offset;
    };
    // A two-lap bar: the marker runs over both laps and stops at the finish.
    progress.progressLaps = 2;
    // The marker moves 28 units per waypoint: 5 give 140 and 20 give 560. Two laps of 20 end the
    // bar at 40 waypoints, or 1120, so 45 gives no more.
    const Case cases[] = {{5, 140}, {20, 560}, {40, 1120}, {45, 1120}};
    int done = 0;
    for (const Case& c : cases) {
        // done runs on across the cases and the remainder turns it into a name: 0 is WP1, 19 is
        // WP20, 20 is WP1 again.
        for (; done < c.entered; ++done)
            enter(progress, "AiWaypoints/WP" + std::to_string(done % 20 + 1));
        app().stepFrames(1);
        EXPECT_NEAR(markerX(), -280 + c.offset, 1e-3) << c.entered;
        EXPECT_FLOAT_EQ(object("Canvas/Marker").transform().localPosition().y, 300);
    }
    EXPECT_TRUE(logged("aaaaa"));
    // A coin is no waypoint. The counter itself is not capped and keeps all 45 entries.
    enter(progress, "Coin1");
    EXPECT_EQ(progress.currentWaypoint, 45);
}

class RotateGunTest : public PropsTest {
  protected:
    // Heading in degrees, 0 along +z and growing towards +x. It jumps at 180, so a difference of
    // two readings holds only while the turret does not cross that heading.
    float yaw() {
        Vec3 f = object("Turret").transform().forward();
        return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
    }
    Input& input() { return app().input(); }
};

TEST_F(RotateGunTest, PressInTheBottomSixthStartsNoDrag) {
    Vec2 screen = input().windowSize();
    // The middle of the bottom sixth, with y growing downwards: 550 on a screen 600 high, where
    // the strip starts at 500.
    input().pointerPress({screen.x / 2, screen.y - screen.y / 12});
    app().stepFrames(1);
    auto& gun = component<RotateGun>("Gun");
    EXPECT_FALSE(gun.Scroller);
    float before = yaw();
    app().stepFrames(30);
    // Thirty frames are half a second, hence 5 degrees.
    EXPECT_NEAR(yaw() - before, 5.0f, 0.05f);  // the slow spin of 10 degrees per second
}

TEST_F(RotateGunTest, DragTurnsAgainstItsDirectionAndItsSpeedCarriesOn) {
    app().stepFrames(1);
    auto& gun = component<RotateGun>("Gun");
    Vec2 screen = input().windowSize();
    input().pointerPress({screen.x / 2, screen.y / 2});
    app().stepFrames(1);
    EXPECT_TRUE(gun.Scroller);
    // The press point is stored as a fraction of the window, not in pixels.
    EXPECT_FLOAT_EQ(gun.IniialValue.x, 0.5f);
    EXPECT_FLOAT_EQ(gun.IniialValue.y, 0.5f);
    float before = yaw();
    // A move from 0.5 to 0.7 of the width is an offset of 0.2; after 30 frames DiffValue.x is
    // still below it.
    input().pointerMove({screen.x * 0.7f, screen.y / 2});
    app().stepFrames(30);
    EXPECT_GT(gun.DiffValue.x, 0.0f);
    EXPECT_LT(gun.DiffValue.x, 0.2f);
    EXPECT_LT(yaw(), before);
    input().pointerRelease({screen.x * 0.7f, screen.y / 2});
    app().stepFrames(1);
    EXPECT_FALSE(gun.Scroller);

    // A value set by hand makes the speed exact: 0.1 takes off 60 degrees per second, leaving -50,
    // or -25 in half a second. It does not fade once the pointer is up.
    gun.DiffValue = {0.1f, 0, 0};
    before = yaw();
    app().stepFrames(30);
    EXPECT_NEAR(yaw() - before, -25.0f, 0.1f);  // 10 - 60 degrees per second
    EXPECT_FLOAT_EQ(gun.DiffValue.x, 0.1f);
}

}  // namespace
}  // namespace ardun
