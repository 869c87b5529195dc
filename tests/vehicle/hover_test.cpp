// The hover vehicle in its test scene: hovering, thrust, top speed, steering, reverse, the
// hover force of one thruster, the space key and the published speed.
#include <cmath>

#include "ai/ai_controller.hpp"
#include "hover_fixture.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/present/camera_component.hpp"

namespace ardun::test {
namespace {

// The throttle axis is held at full for the whole run, so a drift beyond 0.5 m along z would mean
// that input reaches the thrust although canControl is false.
TEST(HoverVehicle, SettlesNearOneAndAHalfMetresWithoutControl) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.controller().canControl = false;
    s.input().setAxisOverride("Vertical", 1);
    s.seconds(10);
    Vec3 p = s.vehicle().transform().position();
    EXPECT_NEAR(p.y, 1.5f, 0.5f);
    // A low speed after ten seconds shows the vehicle has come to rest at this height and is not
    // just passing through it while still bobbing.
    EXPECT_LT(s.body().velocity().length(), 0.5f);
    EXPECT_NEAR(p.z, 0.0f, 0.5f) << "no thrust while canControl is false";
    // The y part of the up axis is the cosine of the tilt, so 0.99 allows a lean of about 8
    // degrees.
    EXPECT_GT(s.vehicle().transform().up().y, 0.99f);
}

TEST(HoverVehicle, FullThrottleTopsOutBetween150And200) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.input().setAxisOverride("Vertical", 1);
    float top = 0;
    // 160 samples of a quarter second make 40 s. Keeping the peak, not the last reading, lets the
    // upper limits below catch a short overshoot as well.
    for (int i = 0; i < 40 * 4; ++i) {
        s.seconds(0.25);
        top = std::max(top, s.kmh());
    }
    EXPECT_GE(top, 150.0f);
    EXPECT_LE(top, 200.0f);
    EXPECT_LE(top, s.controller().maximumSpeed * 1.02f);
    EXPECT_NEAR(s.vehicle().transform().position().y, 1.5f, 0.5f) << "still hovering";
    // The published speed is a static of the class, so it is compared with this controller's live
    // speed put through the same rounding.
    EXPECT_EQ(OrvaHovercraftController::PresentSpeed,
              OrvaHovercraftController::roundHalfToEven(s.controller().currentSpeed()));

    // The camera trails behind and above, its view widened by the speed.
    Transform& cam = s.object("MainCamera")->transform();
    // Vehicle minus camera, so a positive z means the camera is behind. This holds because the run
    // goes straight along +z, with no steering.
    Vec3 back = s.vehicle().transform().position() - cam.position();
    EXPECT_GT(back.z, 4.0f);
    EXPECT_GT(cam.position().y, s.vehicle().transform().position().y + 1.0f);
    EXPECT_GT(s.object("MainCamera")->getComponent<CameraComponent>()->fieldOfView, 75.0f);
}

TEST(HoverVehicle, PositiveSteeringTurnsTheNoseRight) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.input().setAxisOverride("Vertical", 0.5f);
    s.input().setAxisOverride("Horizontal", 1);
    s.seconds(2);
    Vec3 f = s.vehicle().transform().forward();
    // For a level nose, x is the sine of the yaw: 0.3 means a turn of at least about 17 degrees
    // within two seconds.
    EXPECT_GT(f.x, 0.3f) << "nose swung toward +x (right)";
    EXPECT_GT(s.vehicle().transform().position().x, 0.5f);
    // Banks into the turn: the right side drops.
    EXPECT_LT(s.vehicle().transform().right().y, 0.0f);
}

TEST(HoverVehicle, FullReversePushesWithAQuarter) {
    // Each call builds its own scene, so both runs start from rest and last equally long, which
    // makes their speeds comparable.
    auto speedAfter = [](float throttle) {
        HoverScene s;
        s.input().setAxisOverride("Vertical", throttle);
        s.seconds(1.0);
        return s.forwardSpeed();
    };
    float forward = speedAfter(1);
    float reverse = speedAfter(-1);
    // The assertion stops the test before the division below if the vehicle hardly moved, since a
    // ratio of tiny speeds would say nothing.
    ASSERT_GT(forward, 1.0f);
    EXPECT_LT(reverse, 0.0f);
    // With a forward speed of 8, for example, the reverse speed has to lie between -1.6 and -2.4.
    EXPECT_NEAR(-reverse / forward, 0.25f, 0.05f);
}

TEST(HoverVehicle, SpaceHeldCutsForwardThrustAndFreezesKeyboardCommands) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.input().setAxisOverride("Vertical", 1);
    s.seconds(1);
    float gas = s.controller().gasInput;
    ASSERT_GT(gas, 0.9f);
    float before = s.forwardSpeed();
    // Space goes down before the axis drops, with no step in between. In the other order with a
    // step between, the controller could read the 0 and gasInput would change before the freeze.
    s.input().pressKey(Key::Space);
    s.input().setAxisOverride("Vertical", 0);
    s.seconds(1);
    EXPECT_TRUE(s.controller().NitroBool);
    EXPECT_FLOAT_EQ(s.controller().gasInput, gas) << "keyboard not read while space is held";
    EXPECT_LT(s.forwardSpeed(), before) << "only drag acts on the speed";
    s.input().releaseKey(Key::Space);
    s.seconds(0.1);
    EXPECT_FALSE(s.controller().NitroBool);
    EXPECT_LT(s.controller().gasInput, 0.9f);
}

TEST(HoverVehicle, ComputerDriverFeedsTheCommandsAndIgnoresThePlayersControls) {
    // The scene is built in touch mode, where a player's controller becomes a MobileUIController,
    // so the type check below proves that the computer driver prevents the switch.
    HoverScene s(true);
    ASSERT_TRUE(s.started);
    // The driver is held still so the test sets its outputs.
    auto& ai = s.vehicle().addComponent<AiController>();
    ai.setEnabled(false);
    ai.SpeedOfAiVehicle = 1;
    ai.navigatorInput = 0.5f;
    // This plants a marker in the static. Had this controller published its speed, two seconds of
    // driving would have overwritten the -1.
    OrvaHovercraftController::PresentSpeed = -1;
    // The player's axis asks for full reverse, so a gasInput of 1 can only have come from the
    // driver's output.
    s.input().setAxisOverride("Vertical", -1);
    s.seconds(2);
    auto& c = s.controller();
    EXPECT_TRUE(c.isAI);
    EXPECT_EQ(c._controllerType, OrvaHovercraftController::ControllerType::KeyboardController)
        << "a computer car keeps its scene type";
    EXPECT_FLOAT_EQ(c.gasInput, 1);
    EXPECT_FLOAT_EQ(c.steerInput, 0.5f);
    EXPECT_GT(s.forwardSpeed(), 5.0f);
    EXPECT_EQ(OrvaHovercraftController::PresentSpeed, -1) << "only the player publishes";

    ai.SpeedOfAiVehicle = 1.6f;  // above 1: full thrust, larger pitch torque
    s.seconds(0.1);
    EXPECT_FLOAT_EQ(c.gasInput, 1.6f);

    // Space held is the player's key alone: a computer car keeps its thrust.
    s.input().pressKey(Key::Space);
    s.seconds(1);
    EXPECT_FALSE(c.NitroBool);
    EXPECT_FLOAT_EQ(c.gasInput, 1.6f);

    // They follow the boost key without getting the boost thrust.
    keys::UsingBooster.set(1);
    s.seconds(0.2);
    EXPECT_TRUE(c.TempBool);
    EXPECT_EQ(c.NitroPercent, 0);
}

TEST(HoverVehicle, PresentSpeedRoundsHalvesToEven) {
    // The ties tell the rounding rules apart: 100.5 gives 100 and 2.5 gives 2, where rounding
    // halves up would give 101 and 3. All four halves are exact in a float, so they are true ties.
    struct Case {
        float speed, shown;
    } cases[] = {{99.5f, 100}, {100.5f, 100}, {2.5f, 2}, {3.5f, 4}, {0.49f, 0}, {151.7f, 152}};
    for (auto c : cases)
        EXPECT_EQ(OrvaHovercraftController::roundHalfToEven(c.speed), c.shown) << c.speed;
}

TEST(HoverVehicle, HoverRayIsDoubledInMenuLikeScenes) {
    for (const char* scene :
         {"Menu", "VehicleSel", "LevelComplete", "LevelFailed", "Settings", "Store"})
        EXPECT_FLOAT_EQ(OrvaHovercraftController::hoverRayLength(3, scene), 6) << scene;
    // Near misses belong here too: "menu" shows that case matters, and "LevelSelection" that a
    // similar name is not enough.
    for (const char* scene : {"Level1", "HoverTest", "LevelSelection", "Loading", "menu"})
        EXPECT_FLOAT_EQ(OrvaHovercraftController::hoverRayLength(3, scene), 3) << scene;
}

// One thruster 1.5 m above a static ground under a weightless 1 kg body: its force, and so
// the body's upward acceleration, is k × stabilizerTorque.
float oneThrusterLift(const char* sceneName) {
    HoverScene s;
    // The ground box is 1 m thick and centred at -0.5, so its top lies at y = 0 and the thruster
    // starts exactly 1.5 m above it.
    const char* text = R"({"objects": [
      {"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
      {"id": "v", "name": "Probe", "position": [0, 1.5, 0],
       "components": [
         {"type": "Rigidbody", "mass": 1, "drag": 0, "angularDrag": 0, "useGravity": false},
         {"type": "SphereCollider", "radius": 0.2},
         {"type": "OrvaHovercraftController", "COM": "@com", "canControl": false,
          "stabilizerThrusters": ["@t"], "stabilizerTorque": 10, "stableHeight": 3,
          "engineTorqueCurve": [[0, 1, 0, 0]]}],
       "children": [{"id": "com", "name": "COM"},
                    {"id": "t", "name": "Thruster", "rotation": [90, 0, 0]}]}
    ]})";
    std::vector<SceneLoadError> errors;
    auto scene = s.app().loader().loadText(text, "probe", sceneName, errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].text());
    // A failed load yields 0, which also fails the callers' checks against 5 and 7.5.
    if (!scene) return 0;
    s.app().runtime().setScene(std::move(scene));
    // The start time is read after the scene swap, so the quotient covers the probe's own steps
    // and none of the fixture's.
    double t0 = s.app().runtime().time().fixedTime;
    // The run is short because the force fades as the probe climbs: at 5 m/s², 0.1 s lifts it by
    // 2.5 cm, which hardly changes the factor.
    s.app().stepFrames(6);
    SceneObject* probe = s.app().runtime().scene().find("Probe");
    double elapsed = s.app().runtime().time().fixedTime - t0;
    EXPECT_GT(elapsed, 0.0);
    return probe->getComponent<Rigidbody>()->velocity().y / static_cast<float>(elapsed);
}

TEST(HoverVehicle, HalfHeightThrusterPushesWithHalfInARaceAndThreeQuartersInAMenu) {
    // The numbers fit 1 - height / ray: 1 - 1.5/3 = 0.5, times the torque of 10 gives 5. The
    // menu's ray of 6 gives 1 - 1.5/6 = 0.75, hence 7.5.
    EXPECT_NEAR(oneThrusterLift("Level1"), 5.0f, 0.15f);
    EXPECT_NEAR(oneThrusterLift("Menu"), 7.5f, 0.15f);
    EXPECT_FLOAT_EQ(OrvaHovercraftController::hoverFactor(1.5f, 3), 0.5f);
    EXPECT_FLOAT_EQ(OrvaHovercraftController::hoverFactor(1.5f, 6), 0.75f);
}

}  // namespace
}  // namespace ardun::test
