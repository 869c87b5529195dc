// Runs the HoverTest scene headless with the vehicle components registered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/harness.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"

namespace ardun::test {

// Owns a harness and looks objects up afresh on each call, so the accessors follow a scene change.
// The vehicle accessors need an object named Vehicle1 in the current scene.
class HoverScene {
  public:
    explicit HoverScene(bool touch = false, const std::string& scene = "HoverTest") {
        AppOptions o;
        o.touch = touch;
        harness = std::make_unique<Harness>(scene, ARDUN_TEST_DATA, o);
        // A constructor can't use the ASSERT macros, so a failed start is only recorded here;
        // tests check `started` before they touch the scene.
        started = harness->ok();
        EXPECT_TRUE(started) << harness->error();
    }

    GameApp& app() { return harness->app(); }
    SceneObject* object(const char* name) { return harness->runtime().scene().find(name); }
    SceneObject& vehicle() { return *object("Vehicle1"); }
    OrvaHovercraftController& controller() {
        return *vehicle().getComponent<OrvaHovercraftController>();
    }
    Rigidbody& body() { return *vehicle().getComponent<Rigidbody>(); }
    Input& input() { return harness->input(); }
    float kmh() { return body().velocity().length() * 3.6f; }
    // Signed speed in m/s along the craft's nose, negative in reverse, whereas kmh() is the size
    // of the whole velocity.
    float forwardSpeed() {
        return vehicle().transform().inverseTransformDirection(body().velocity()).z;
    }
    void seconds(double s) { harness->seconds(s); }

    std::unique_ptr<Harness> harness;
    bool started = false;
};

}  // namespace ardun::test
