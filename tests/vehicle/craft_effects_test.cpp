// The sister controller in the real TestDrive scene (dents, repair, headlights, engine tone)
// and the race craft's engine note in Level1.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/harness.hpp"
#include "menus/test_drive.hpp"
#include "platform/core/collision.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_controller1.hpp"
#include "vehicle/race_craft_life.hpp"

namespace ardun {
namespace {

class TestDriveScene : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene's TestDrive reads its craft from this static, so it is set before the harness
        // loads the scene. TearDown puts it back to 0, because a static outlives the fixture and
        // would carry over into later tests.
        TestDrive::VehicleOnShow = 1;
        h = std::make_unique<Harness>("TestDrive", ARDUN_TEST_DATA);
        ASSERT_TRUE(h->ok()) << h->error();
        h->seconds(1);  // settled on its thrusters
        auto* td = h->runtime().scene().findObjectOfType<TestDrive>();
        ASSERT_NE(td, nullptr);
        craft = td->craft();
        ASSERT_NE(craft, nullptr);
        hull = h->object("Vehicle1")->findChild("Body/Hull")->getComponent<MeshFilter>();
        ASSERT_NE(hull, nullptr);
    }
    void TearDown() override { TestDrive::VehicleOnShow = 0; }

    // A hit on the craft's left flank at `speed` m/s, the contact at the hull's left face.
    Collision sideHit(float speed, Vec3 normal = {1, 0, 0}) const {
        // The hit is built in the hull's own frame and turned into world space, so it lands on the
        // same flank however the craft has settled. The default normal points along the hull's +x,
        // inward from the left face.
        const Transform& t = hull->transform();
        Collision c;
        c.relativeVelocity = t.right() * -speed;
        const Vec3 leftFace = t.transformPoint({-1.3f, 0, 0});
        c.contacts.push_back({leftFace, t.rotation() * normal});
        return c;
    }

    // The largest distance any hull vertex lies from `rest`, and how many moved at all.
    std::pair<float, int> offsets(const std::vector<Vec3>& rest) const {
        // Vertices are paired by index, so `rest` must come from the same mesh with the same
        // vertex count. Shifts up to 1e-5 count as rounding, not as movement.
        const std::vector<Vec3> now = hull->vertices();
        float most = 0;
        int moved = 0;
        for (std::size_t k = 0; k < now.size(); ++k) {
            const float d = distance(now[k], rest[k]);
            most = std::max(most, d);
            moved += d > 1e-5f;
        }
        return {most, moved};
    }

    std::unique_ptr<Harness> h;
    // Both pointers below are borrowed from the scene that the harness runs; they hold only while
    // that scene is loaded.
    OrvaHovercraftController1* craft = nullptr;
    MeshFilter* hull = nullptr;
};

TEST_F(TestDriveScene, HardHitsDentUpToTheLimitSoftOnesAndTopHitsDoNot) {
    const std::vector<Vec3> rest = hull->vertices();
    ASSERT_GT(rest.size(), 100u) << "the hull is cut into cells fine enough to dent";
    struct Case {
        const char* what;
        float speed;
        Vec3 normal;
        float multiplier;
        bool dents;
    };
    const Case cases[] = {
        {"below the felt impact", 2.4f, {1, 0, 0}, 1, false},
        {"straight down onto the top", 30, {0, 1, 0}, 1, false},
        {"a hard side hit", 20, {1, 0, 0}, 1, true},
        {"far past the depth limit", 40, {1, 0, 0}, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts every case from the undented shape, so that dents don't add up from one case to
        // the next.
        hull->setVertices(rest);
        craft->damageMultiplier = c.multiplier;
        // The handler is called directly and no frame runs before the vertices are read, so the
        // whole dent has to be made within this call and the physics has no part in it.
        craft->OnCollisionEnter(sideHit(c.speed, c.normal));
        const auto [most, moved] = offsets(rest);
        if (!c.dents) {
            EXPECT_EQ(moved, 0);
            continue;
        }
        EXPECT_GT(moved, 0);
        EXPECT_GT(most, 0.05f);
        EXPECT_LE(most, craft->maximumDamage + 1e-4f);
        // Only vertices near the contact move.
        const std::vector<Vec3> now = hull->vertices();
        // The contact goes back into hull space, where the vertices are kept. The case's normal
        // can be left out because it doesn't affect the contact point.
        const Vec3 contact =
            hull->transform().inverseTransformPoint(sideHit(c.speed).contacts.front().point);
        for (std::size_t k = 0; k < now.size(); ++k)
            if (distance(rest[k], contact) >= craft->damageRadius)
                EXPECT_LT(distance(now[k], rest[k]), 1e-5f) << "vertex " << k;
    }
}

TEST_F(TestDriveScene, ADentStaysOnItsOwnCopyAndRepairBringsItBack) {
    // Another object drawing the same model as the hull before the hit.
    const auto model = std::make_shared<const Mesh>(*hull->sharedMesh());
    // The hull and the twin now hold the very same mesh object, so a dent written into the shared
    // model instead of a copy would show up in both the twin and `model`.
    hull->setSharedMesh(model);
    SceneObject& twin = h->runtime().scene().createObject("Twin");
    auto& twinFilter = twin.addComponent<MeshFilter>();
    twinFilter.setSharedMesh(model);
    const std::vector<Vec3> rest = model->positions();

    craft->OnCollisionEnter(sideHit(25));
    EXPECT_GT(offsets(rest).first, 0.05f);
    EXPECT_EQ(twinFilter.vertices(), rest) << "the other user of the model is untouched";
    EXPECT_EQ(model->positions(), rest);
    // A hit clears `sleep`; it is set again once the repair has finished, when `repairNow` drops
    // as well.
    EXPECT_FALSE(craft->sleep);

    h->seconds(1);
    EXPECT_GT(offsets(rest).first, 0.05f) << "dents stay until a repair is asked for";
    craft->repairNow = true;
    h->seconds(5);
    // Repair may stop just short of the exact rest shape, so a small remainder is accepted.
    EXPECT_LT(offsets(rest).first, 0.0021f);
    EXPECT_FALSE(craft->repairNow);
    EXPECT_TRUE(craft->sleep);
}

TEST_F(TestDriveScene, TheHeadlightKeyWorksOnlyWhileTheCraftTakesCommands) {
    auto lightsOn = [&] {
        int on = 0;
        // Empty light slots are skipped, and each enabled light adds one.
        for (auto& l : craft->headLights) on += l && l->enabled();
        return on;
    };
    ASSERT_EQ(craft->headLights.size(), 2u);
    ASSERT_EQ(lightsOn(), 0);
    // The key stays down for two frames: a toggle that fired on every held frame would cancel
    // itself out. The two frames after the release let the next tap count as a new press.
    auto tapL = [&] {
        h->input().pressKey(Key::L);
        h->frames(2);
        h->input().releaseKey(Key::L);
        h->frames(2);
    };
    craft->canControl = false;
    tapL();
    EXPECT_EQ(lightsOn(), 0);
    craft->canControl = true;
    tapL();
    EXPECT_EQ(lightsOn(), 2);
    tapL();
    EXPECT_EQ(lightsOn(), 0);
}

TEST_F(TestDriveScene, EscapeGoesBackToTheVehicleSelection) {
    h->input().pressKey(Key::Escape);
    h->frames(3);
    EXPECT_EQ(h->scene(), "VehicleSel");
}

// The garage's TEST DRIVE takes the craft on show, bought or not, and leaves the career's
// choice alone.
TEST(TestDriveFromTheGarage, DrivesTheCraftOnShow) {
    Harness h("VehicleSel", ARDUN_TEST_DATA);
    ASSERT_TRUE(h.ok()) << h.error();
    h.seconds(0.5);
    // Two steps to the right bring vehicle 3 on show, which is the number checked after the scene
    // change.
    ASSERT_TRUE(h.call("VehicleSel", "VehSelFunction", "Right"));
    ASSERT_TRUE(h.call("VehicleSel", "VehSelFunction", "Right"));
    h.seconds(0.5);
    ASSERT_TRUE(h.press("TestDrive"));
    h.frames(3);
    ASSERT_EQ(h.scene(), "TestDrive");
    auto* td = h.runtime().scene().findObjectOfType<TestDrive>();
    ASSERT_NE(td, nullptr);
    EXPECT_EQ(td->vehicleNo(), 3);
    EXPECT_TRUE(h.object("Vehicle3")->activeInHierarchy());
    EXPECT_NE(h.object("Vehicle3")->getComponent<OrvaHovercraftController1>(), nullptr);
    EXPECT_EQ(h.object("Vehicle3")->getComponent<OrvaHovercraftController>(), nullptr)
        << "the race controller stays behind";
    EXPECT_NE(h.prefInt("SelectedVehicleNo"), 3);
    // This test doesn't use the fixture, so it clears the static itself.
    TestDrive::VehicleOnShow = 0;
}

TEST(SisterEngineTone, SettlesWhereThrottleAndSpeedSay) {
    struct Case {
        float gas, speed, volume, pitch;
    };
    // At rest with no throttle, at full throttle at rest, and flat out at top speed.
    const Case cases[] = {{0, 0, 0.3f, 0.45f}, {1, 0, 1, 1}, {1, 250, 1, 1.25f}};
    for (const Case& c : cases) {
        // Each call takes the previous tone and moves it on by one frame. Starting from 0.8 for
        // both values, 600 frames of 1/60 s give ten seconds, enough to settle within 0.001 of the
        // target.
        OrvaHovercraftController1::Tone t{0.8f, 0.8f};
        for (int i = 0; i < 600; ++i)
            t = OrvaHovercraftController1::engineTone(t, c.gas, c.speed, 250, true, 1.0f / 60);
        EXPECT_NEAR(t.volume, c.volume, 1e-3f) << c.gas << " " << c.speed;
        EXPECT_NEAR(t.pitch, c.pitch, 1e-3f) << c.gas << " " << c.speed;
    }
}

// The race craft keep the race controller and get their note from EnginePitch: it climbs as
// the craft gathers speed after the start.
TEST(RaceEngineNote, PitchRisesWithSpeed) {
    AppOptions o;
    o.autopilot = o.autopilotMenus = true;
    Harness h("Level1", ARDUN_TEST_DATA, o);
    ASSERT_TRUE(h.ok()) << h.error();
    SceneObject* player = nullptr;
    // The player is looked up again on each try, and the wait ends only when it is active, so the
    // components fetched below belong to the craft that races.
    ASSERT_TRUE(h.until(
        [&] {
            player = h.object("Vehicle1");
            return player && player->activeInHierarchy();
        },
        10));
    auto* engine = player->getComponent<AudioSourceComponent>();
    auto* race = player->getComponent<OrvaHovercraftController>();
    ASSERT_NE(player->getComponent<EnginePitch>(), nullptr);
    ASSERT_TRUE(h.until([&] { return race->canControl; }, 10));
    h.seconds(0.5);
    // The baseline is taken half a second after control is handed over, while the craft is still
    // slow.
    const float early = engine->pitch, earlySpeed = race->currentSpeed();
    h.seconds(5);
    // Shows first that the craft did speed up, since the rise in pitch means nothing otherwise.
    EXPECT_GT(race->currentSpeed(), earlySpeed + 40);
    EXPECT_GT(engine->pitch, early + 0.15f);
    EXPECT_LE(engine->pitch, 1.7f);
}

}  // namespace
}  // namespace ardun
