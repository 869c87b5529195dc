// The computer drivers on small fixture scenes: a kinematic probe vehicle moved by hand over
// a flat "Ground" box, so each rule can be watched step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/ai.hpp"
#include "ai_fixture.hpp"
#include "platform/core/box_faces.hpp"
#include "platform/core/debug_draw.hpp"
#include "platform/core/log.hpp"
#include "platform/physics/physics.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::aitest {
namespace {

// The box is 1 thick and centred at y = -0.5, so its top lies at y = 0. It reaches 100 units each
// way, which is why a waypoint at x = 500 counts as off the mesh below.
constexpr const char* kGround =
    R"({"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
        "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]})";

// std::to_string writes six decimals, plenty for the distances compared here.
std::string vec(Vec3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           "]";
}

// Children are named from WP1 while the driver counts its waypoints from 0, so index 1 is "WP2" in
// a log line. The id is what a driver's "@wps" link refers to.
std::string waypoints(const std::vector<Vec3>& points, const std::string& id = "wps") {
    std::string s = R"({"id": ")" + id + R"(", "name": "WayPoints", "children": [)";
    for (size_t i = 0; i < points.size(); ++i)
        s += (i ? ", " : "") + std::string(R"({"name": "WP)") + std::to_string(i + 1) +
             R"(", "position": )" + vec(points[i]) + "}";
    // Closes the list of children and then the object itself.
    return s + "]}";
}

// A kinematic probe vehicle facing +z with a driver; `driverFields` are extra JSON fields.
std::string probe(const std::string& name, Vec3 at, const std::string& driver,
                  const std::string& driverFields) {
    // The name doubles as the id, so that "@Probe/Centre" finds the child made at the end. The
    // driver's fields are spliced in after its type with a comma added here, so they must be bare
    // "key": value pairs with no comma in front. Being kinematic and without gravity, the probe
    // stays where a test puts it and the driver's outputs can be read without the craft moving.
    return R"({"id": ")" + name + R"(", "name": ")" + name + R"(", "position": )" + vec(at) +
           R"(, "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                               {"type": "BoxCollider", "size": [2, 0.6, 4]},
                               {"type": ")" +
           driver + R"(")" + (driverFields.empty() ? "" : ", " + driverFields) +
           R"(}], "children": [{"name": "Centre"}]})";
}

// Joins finished JSON objects into a scene; each entry must be one complete object without a
// trailing comma.
std::string scene(const std::vector<std::string>& objects) {
    std::string s = R"({"objects": [)";
    for (size_t i = 0; i < objects.size(); ++i) s += (i ? ", " : "") + objects[i];
    return s + "]}";
}

// Fits only a probe named "Probe" and a waypoint list with the default id; tests with other names
// write their own links.
const std::string kLinks = R"("WayPointsParent": "@wps", "CenterObj": "@Probe/Centre")";

TEST(AiDriver, SteeringIsTwoAndAHalfTimesTheSidewaysDesiredVelocityClampedAtOneAndAHalf) {
    struct Case {
        float lateral;  // sideways part of the unit desired velocity
        float steering;
    };
    for (const Case& c : {Case{0.8f, 1.5f}, Case{0.6f, 1.5f}, Case{0.4f, 1.0f}, Case{0.2f, 0.5f},
                          Case{0.0f, 0.0f}, Case{-0.3f, -0.75f}, Case{-0.8f, -1.5f}}) {
        SCOPED_TRACE("lateral " + std::to_string(c.lateral));
        // Completes a vector of length 1, so that the sideways part of the direction to the
        // waypoint is exactly `lateral`: 0.6 goes with 0.8 forward. The waypoint is then set 40
        // units out along it.
        const float forward = std::sqrt(1 - c.lateral * c.lateral);
        AiApp app("AiTest");
        app.loadText(scene({kGround, waypoints({Vec3{c.lateral, 0, forward} * 40 + Vec3{0, 1, 0}}),
                            probe("Probe", {0, 1.5f, 0}, "AiController", kLinks)}));
        app.stepFrames(3);
        EXPECT_NEAR(app.object("Probe").getComponent<AiController>()->navigatorInput, c.steering,
                    0.02f);
    }
}

// Three waypoints are in reach from the start, yet the count may rise by only one a step: 1, 2, 3,
// and then it stays at 3 because the fourth is 60 units away.
TEST(AiDriver, WaypointsPassOnePerStepInOrderIgnoringHeightAndWrap) {
    AiApp app("AiTest");
    // Three waypoints within the pass radius at once (one high above, one below, one beside),
    // then one far ahead.
    app.loadText(scene({kGround, waypoints({{0, 40, 0}, {0.5f, -20, 0}, {0, 1, 0.9f}, {0, 1, 60}}),
                        probe("Probe", {0, 1.5f, 0}, "AiController", kLinks)}));
    auto& ai = *app.object("Probe").getComponent<AiController>();
    for (int step = 1; step <= 5; ++step) {
        app.stepFrames(1);
        EXPECT_EQ(ai.totalWaypointPassed, std::min(step, 3)) << "step " << step;
        EXPECT_EQ(ai.currentWaypoint, std::min(step, 3));
    }
    // Index 3 of 4 waypoints is 75 percent. The index wraps to 0 after the last one, so a full lap
    // reads 0.
    EXPECT_FLOAT_EQ(ai.CurrentPercent, 75.0f);  // the last index, never 100

    // Just outside the radius, measured horizontally, the far waypoint stays the target.
    Transform& t = app.object("Probe").transform();
    // The far waypoint is at z = 60, so this is 1.01 units short of it and the next position 0.99
    // units. Together they pin the pass radius at 1.
    t.setPosition({0, 1.5f, 58.99f});
    app.stepFrames(2);
    EXPECT_EQ(ai.currentWaypoint, 3);
    // The probe is also 8 units above the waypoint here; a distance that took in height would not
    // let it pass.
    t.setPosition({0, 9, 59.01f});
    app.stepFrames(1);
    // The index wraps to the first waypoint while the total goes on counting to 4.
    EXPECT_EQ(ai.currentWaypoint, 0);
    EXPECT_EQ(ai.totalWaypointPassed, 4);
    // The percentage is read one step after the wrap, so the test does not depend on whether a
    // step works it out before or after it moves the index. Waypoint 0 is about 59 units away by
    // now, so the index stays put.
    app.stepFrames(1);
    EXPECT_FLOAT_EQ(ai.CurrentPercent, 0.0f);
}

// The marker's own x at the start is the left end of the bar. Index 2 of 4 is 50 percent, half of
// 560 is 280, and 100 + 280 puts the marker at x = 380, while its height of 7 is left alone.
TEST(AiDriver, ProgressMarkerSlidesAlongTheBarWithTheWaypointIndex) {
    AiApp app("AiTest");
    // Four waypoints: two under the probe, passed at once, then two far away.
    app.loadText(scene({kGround, waypoints({{0, 1, 0}, {0, 1, 0.5f}, {0, 1, 60}, {0, 1, 80}}),
                        R"({"id": "marker", "name": "Marker", "position": [100, 7, 0],
                            "components": [{"type": "Image"}]})",
                        probe("Probe", {0, 1.5f, 0}, "AiController",
                              kLinks + R"(, "EnemyLevel": true, "PlayerImage": "@marker")")}));
    auto& ai = *app.object("Probe").getComponent<AiController>();
    // Two steps pass the two near waypoints; the others let the marker catch up with the index.
    app.stepFrames(4);
    ASSERT_EQ(ai.currentWaypoint, 2);
    EXPECT_FLOAT_EQ(ai.InitialValue, 100.0f);
    EXPECT_FLOAT_EQ(ai.CurrentPercent, 50.0f);
    EXPECT_FLOAT_EQ(ai.ValueToAdd, 280.0f);  // half of the 560-unit bar
    const Vec3 p = app.object("Marker").transform().localPosition();
    EXPECT_FLOAT_EQ(p.x, 380.0f);
    EXPECT_FLOAT_EQ(p.y, 7.0f);
}

// The wall between the probe and its waypoint keeps the road ahead blocked, both from the zone and
// from the starting point, so the effect of the zone can be told apart from the return to
// SpeedValue on open road.
TEST(AiDriver, BrakeZoneThrottlesToAFifthAndLeavingGivesExactlyOneUntilOpenRoad) {
    AiApp app("AiTest");
    app.loadText(scene({kGround, waypoints({{0, 1, 90}}),
                        R"({"name": "Wall", "position": [0, 1.5, 30],
             "components": [{"type": "BoxCollider", "size": [40, 4, 1]}]})",
                        R"({"name": "Zone", "position": [0, 1.5, -50],
             "components": [{"type": "BoxCollider", "size": [10, 6, 10], "isTrigger": true},
                            {"type": "BrakeZone"}]})",
                        probe("Probe", {0, 1.5f, 0}, "AiController",
                              kLinks + R"(, "SpeedValue": 0.6, "SpeedOfAiVehicle": 0.6)")}));
    auto& ai = *app.object("Probe").getComponent<AiController>();
    Transform& t = app.object("Probe").transform();
    app.stepFrames(2);
    EXPECT_FLOAT_EQ(ai.SpeedOfAiVehicle, 0.6f);

    // Moves the probe into the middle of the trigger, which is 10 units long.
    t.setPosition({0, 1.5f, -50});
    app.stepFrames(1);
    EXPECT_FLOAT_EQ(ai.SpeedOfAiVehicle, 0.2f);
    app.stepFrames(5);  // both front rays meet the wall: the brake value holds
    EXPECT_FLOAT_EQ(ai.SpeedOfAiVehicle, 0.2f);

    // Outside the zone but still facing the wall, 30 units ahead: the throttle becomes 1, not the
    // 0.6 of SpeedValue, and stays there while the rays are blocked.
    t.setPosition({0, 1.5f, 0});
    app.stepFrames(1);
    EXPECT_EQ(ai.SpeedOfAiVehicle, 1.0f);
    app.stepFrames(5);
    EXPECT_EQ(ai.SpeedOfAiVehicle, 1.0f);

    // With the wall gone the front rays run clear, and that is what brings SpeedValue back.
    app.object("Wall").setActive(false);
    app.stepFrames(1);
    EXPECT_FLOAT_EQ(ai.SpeedOfAiVehicle, 0.6f);
}

// As the cases show, a front ray switches the box and mesh colliders of an "Obstacle" off, and
// only with AiLevel on. The ray straight back switches them on again for obstacles and untagged
// objects, whatever AiLevel says, but not for "Ground". The rays back to the side do so for
// obstacles only.
TEST(AiDriver, RaysSwitchBoxAndMeshCollidersByTagAndDirection) {
    enum Where { Ahead, Behind, BehindSide };
    // One object in one place. `startOn` and `endOn` are the state of its box and mesh before and
    // after; where they are equal, the rays must leave the object alone.
    struct Case {
        const char* name;
        Where where;
        const char* tag;
        // A switched-off collider cannot be hit by a ray. Objects that start off therefore carry a
        // sphere as well, or the driver would never find them to switch them on.
        bool box, mesh, sphere;  // colliders the object has (a sphere catches the ray)
        bool startOn;            // box and mesh enabled at the start
        bool aiLevel;
        bool endOn;
    };
    const Case cases[] = {
        {"obstacle ahead, box only", Ahead, "Obstacle", true, false, false, true, true, false},
        {"obstacle ahead, mesh only", Ahead, "Obstacle", false, true, false, true, true, false},
        {"obstacle ahead, both", Ahead, "Obstacle", true, true, false, true, true, false},
        {"obstacle ahead, AiLevel off", Ahead, "Obstacle", true, true, false, true, false, true},
        {"untagged ahead", Ahead, "Untagged", true, true, false, true, true, true},
        {"untagged behind, box", Behind, "Untagged", true, false, true, false, false, true},
        {"untagged behind, mesh", Behind, "Untagged", false, true, true, false, false, true},
        {"ground behind", Behind, "Ground", true, true, true, false, true, false},
        {"obstacle behind, AiLevel off", Behind, "Obstacle", true, true, true, false, false, true},
        {"obstacle behind to the side", BehindSide, "Obstacle", true, true, true, false, true,
         true},
        {"untagged behind to the side", BehindSide, "Untagged", true, true, true, false, true,
         false},
        {"ground behind to the side", BehindSide, "Ground", true, true, true, false, true, false},
    };
    // 70 degrees in radians, measured from straight back toward the probe's left. At 10 units that
    // is about x = -9.4, z = -3.4.
    const float side = 70 * std::numbers::pi_v<float> / 180;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 at = c.where == Ahead ? Vec3{0, 1.5f, 15}
                        : c.where == Behind
                            ? Vec3{0, 1.5f, -10}
                            : Vec3{-std::sin(side), 0, -std::cos(side)} * 10 + Vec3{0, 1.5f, 0};
        AiApp app("AiTest");
        app.loadText(scene(
            {kGround, waypoints({{0, 1, 60}}),
             R"({"name": "Target", "tag": ")" + std::string(c.tag) + R"(", "position": )" +
                 vec(at) + "}",
             probe("Probe", {0, 1.5f, 0}, "AiController",
                   kLinks + std::string(R"(, "AiLevel": )") + (c.aiLevel ? "true" : "false"))}));
        // The target is loaded bare and gets its colliders here, since the mesh needs triangles
        // built in code. Their starting state must be set before the first step, because the rays
        // act from then on.
        SceneObject& target = app.object("Target");
        const Vec3 size{4, 2, 2};
        BoxCollider* box = nullptr;
        MeshCollider* mesh = nullptr;
        if (c.box) {
            box = &target.addComponent<BoxCollider>();
            box->size = size;
            box->setEnabled(c.startOn);
        }
        if (c.mesh) {
            mesh = &target.addComponent<MeshCollider>();
            std::vector<Vec3> v;
            std::vector<int> i;
            // Takes half the size, so the mesh covers the same space as the box and both stand
            // equally in the ray's way.
            appendBoxTriangles({}, size * 0.5f, v, i);
            mesh->setTriangles(v, i);
            mesh->setEnabled(c.startOn);
        }
        if (c.sphere) target.addComponent<SphereCollider>().radius = 1.5f;
        app.stepFrames(3);
        // The pointers stay null for the kinds this case does not have.
        if (box) {
            EXPECT_EQ(box->enabled(), c.endOn) << "box collider";
        }
        if (mesh) {
            EXPECT_EQ(mesh->enabled(), c.endOn) << "mesh collider";
        }
        // Only box and mesh colliders are switched; the sphere must come through untouched.
        if (auto* s = target.getComponent<SphereCollider>()) {
            EXPECT_TRUE(s->enabled());
        }
    }
}

// Each case leaves out or spoils one thing the driver needs. The driver must say so in a single
// line even though it runs for 20 steps, and keep both outputs at 0.
TEST(AiDriver, BadSetupLogsOnceNamingTheVehicleAndHoldsStill) {
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        const char* fields;
        const char* logged;
    };
    // The same box as kGround but without the tag, so nothing in the scene counts as ground to
    // build a navigation mesh from.
    const std::string untaggedGround =
        R"({"name": "Floor", "position": [0, -0.5, 0],
            "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]})";
    const Case cases[] = {
        {"no WayPointsParent", {kGround}, R"("CenterObj": "@Probe/Centre")", "no WayPointsParent"},
        {"no waypoints",
         {kGround, R"({"id": "wps", "name": "WayPoints"})"},
         kLinks.c_str(),
         "has no waypoints"},
        {"no CenterObj",
         {kGround, waypoints({{0, 1, 60}})},
         R"("WayPointsParent": "@wps")",
         "no CenterObj"},
        {"no walkable geometry",
         {untaggedGround, waypoints({{0, 1, 60}})},
         kLinks.c_str(),
         "no navigation mesh"},
        {"waypoint off the mesh",
         {kGround, waypoints({{0, 1, 40}, {500, 1, 0}})},
         kLinks.c_str(),
         "\"WayPoints/WP2\" is off the navigation mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiApp app("AiTest");
        // Capture starts after the app has opened its own scene and the lines are cleared, so what
        // is counted below comes from the inline scene.
        debuglog::setCapture(true, false);
        debuglog::clear();
        // The cases are const, so the probe is added to a copy. It starts with a throttle of 0.5;
        // finding 0 at the end proves that the driver wrote it.
        auto objects = c.objects;
        objects.push_back(probe("Probe", {0, 1.5f, 0}, "AiController",
                                std::string(c.fields) +
                                    R"(, "SpeedValue": 0.7, "SpeedOfAiVehicle": 0.5,
                                        "nextWaypointPassRadius": 45, "AiLevel": true)"));
        app.loadText(scene(objects));
        auto& ai = *app.object("Probe").getComponent<AiController>();
        // Many steps, to catch a message repeated on every one of them.
        app.stepFrames(20);
        int lines = 0;
        for (const auto& l : debuglog::lines())
            if (l.find("AiController on \"Probe\"") != std::string::npos) {
                ++lines;
                EXPECT_NE(l.find(c.logged), std::string::npos) << l;
            }
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(ai.SpeedOfAiVehicle, 0.0f);
        EXPECT_EQ(ai.navigatorInput, 0.0f);
        EXPECT_FALSE(ai.problem().empty());
        // The capture setting is shared by the whole program, so it is put back after each case.
        debuglog::setCapture(false, true);
    }
}

// The outputs are static, so two drivers write the same pair and the one that runs last in a step
// wins. They also belong to no single app, which is why the test steps the scene before reading
// them.
TEST(AiDriver1, OutputsAreClassWideLastWriterWinsAndRaysAreDrawn) {
    AiApp app("AiTest");
    auto fields = [](const char* centre, float speed) {
        return std::string(R"("WayPointsParent": "@wps", "CenterObj": ")") + centre +
               R"(", "SpeedValue": )" + std::to_string(speed);
    };
    // The left probe's waypoint lies to its left, the right probe's to its right.
    app.loadText(
        scene({kGround, waypoints({{-60, 1, 30}}, "wps"),
               R"({"id": "wpsR", "name": "WayPointsR", "children": [
                              {"name": "WP1", "position": [60, 1, 30]}]})",
               probe("Left", {-20, 1.5f, 0}, "AiController1", fields("@Left/Centre", 0.3f)),
               probe("Right", {20, 1.5f, 0}, "AiController1",
                     R"("WayPointsParent": "@wpsR", "CenterObj": "@Right/Centre",
                                 "SpeedValue": 0.7)")}));
    // Each waypoint is 40 to the side and 30 ahead of its probe, a sideways part of 0.8, so
    // steering is at its limit: -1.5 for the left probe and 1.5 for the right. The right probe
    // comes later in the scene, and its values are the ones found.
    app.stepFrames(3);
    EXPECT_FLOAT_EQ(AiController1::navigatorInput, 1.5f);
    EXPECT_FLOAT_EQ(AiController1::SpeedOfAiVehicle, 0.7f);
    auto lines = debugdraw::lastFrame();
    EXPECT_EQ(lines.size(), 16u);  // eight white lines each, no valid hit

    // With the right driver off, the left one is the only writer and its values show through.
    app.object("Right").getComponent<AiController1>()->setEnabled(false);
    app.stepFrames(1);
    EXPECT_FLOAT_EQ(AiController1::navigatorInput, -1.5f);
    EXPECT_FLOAT_EQ(AiController1::SpeedOfAiVehicle, 0.3f);

    // A wall ahead of the left probe: two red lines, and the wall stays solid.
    SceneObject& wall = app.scene().createObject("Wall");
    // The wall is 20 wide and centred on x = -20, so it covers the left probe's front rays, 20
    // units ahead.
    wall.transform().setPosition({-20, 1.5f, 20});
    auto& box = wall.addComponent<BoxCollider>();
    box.size = {20, 4, 1};
    // The wall is made while the scene is running, not loaded with it, so it has to be started by
    // hand before the steps below.
    app.runtime().bringToLife(wall);
    app.stepFrames(2);
    // Only the left driver still draws: its usual eight white lines, and a red one for each of the
    // two rays that meet the wall.
    int red = 0, white = 0;
    for (const auto& l : debugdraw::lastFrame()) {
        if (l.color == Colour::white()) ++white;
        if (l.color == Colour(1, 0, 0, 1)) {
            ++red;
            // A red line keeps the full length of 100 and is not cut short at the wall 20 units
            // away.
            EXPECT_NEAR(l.vector.length(), 100.0f, 1e-3f);
        }
    }
    EXPECT_EQ(white, 8);
    EXPECT_EQ(red, 2);
    EXPECT_TRUE(box.enabled());
}

// AiController1 steers and throttles only through its static outputs, and the craft must not take
// them as its own. With no player input, the craft stays where it is although the outputs ask for
// full throttle.
TEST(AiDriver1, AVehicleWithOnlyAiController1IsDrivenAsThePlayers) {
    AiApp app("AiTest");
    app.loadText(scene({kGround, waypoints({{40, 1, 40}}),
                        R"({"prefab": "Hovercraft", "id": "car", "name": "Car",
                            "position": [0, 1.5, 0],
                            "overrides": [{"path": "", "components": [
                              {"type": "OrvaHovercraftController", "canControl": true},
                              {"type": "AiController1", "WayPointsParent": "@wps",
                               "CenterObj": "@car/COM", "SpeedValue": 1}]}]})"}));
    SceneObject& car = app.object("Car");
    auto& hover = *car.getComponent<OrvaHovercraftController>();
    // Three seconds of game time, long enough for a driven craft to have left its place.
    app.stepFrames(150);
    EXPECT_FALSE(hover.isAI);
    EXPECT_EQ(AiController1::SpeedOfAiVehicle, 1.0f);
    EXPECT_GT(std::abs(AiController1::navigatorInput), 0.1f);
    EXPECT_EQ(hover.gasInput, 0.0f);
    EXPECT_EQ(hover.steerInput, 0.0f);
    // Height is left out, since the craft may rise or settle as it hovers.
    const Vec3 p = car.transform().position();
    EXPECT_LT(Vec3(p.x, 0, p.z).length(), 1.0f);
}

}  // namespace
}  // namespace ardun::aitest
