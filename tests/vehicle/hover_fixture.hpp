// Runs the HoverTest scene headless with the vehicle components registered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"
#include "platform/present/present.hpp"
#include "platform/ui/ui.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"
#include "vehicle/vehicle.hpp"

namespace ardun::test {

class HoverScene {
  public:
    explicit HoverScene(bool touch = false, std::string scene = "HoverTest") {
        registerPhysicsComponents();
        registerPresentComponents();
        ui::registerUiComponents();
        registerVehicleComponents();
        AppOptions o;
        o.headless = true;
        o.scene = std::move(scene);
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        o.touch = touch;
        app = std::make_unique<GameApp>(o);
        std::string err;
        started = app->start(err);
        EXPECT_TRUE(started) << err;
    }

    SceneObject* object(const char* name) { return app->runtime().scene().find(name); }
    SceneObject& vehicle() { return *object("Vehicle1"); }
    OrvaHovercraftController& controller() {
        return *vehicle().getComponent<OrvaHovercraftController>();
    }
    Rigidbody& body() { return *vehicle().getComponent<Rigidbody>(); }
    Input& input() { return app->input(); }
    float kmh() { return body().velocity().length() * 3.6f; }
    float forwardSpeed() {
        return vehicle().transform().inverseTransformDirection(body().velocity()).z;
    }
    void seconds(double s) { app->stepSeconds(s); }

    std::unique_ptr<GameApp> app;
    bool started = false;
};

}  // namespace ardun::test
