// Runs one of the race test scenes headless and reaches into it by object name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ai/ai.hpp"
#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/ui/ui.hpp"
#include "race/race.hpp"
#include "vehicle/vehicle.hpp"

namespace ardun::test {

class RaceFixture : public ::testing::Test {
  protected:
    void TearDown() override { debuglog::setCapture(false, true); }

    // Loads `scene`; `prepare` runs before the first frame (keys, fields, time scale).
    template <class F>
    void load(const std::string& scene, F prepare, float frameRate = 60.0f) {
        registerPhysicsComponents();
        ui::registerUiComponents();
        registerVehicleComponents();
        registerAiComponents();
        registerRaceComponents();
        AppOptions o;
        o.headless = true;
        o.scene = scene;
        o.prefsPath = ":memory:";
        o.dataDir = RACE_TEST_DATA;
        o.frameRate = frameRate;
        app = std::make_unique<GameApp>(o);
        std::string err;
        ASSERT_TRUE(app->start(err)) << err;
        debuglog::setCapture(true, false);
        debuglog::clear();
        prepare();
        app->stepFrames(1);
    }
    void load(const std::string& scene) {
        load(scene, [] {});
    }

    Runtime& rt() { return app->runtime(); }
    std::string sceneName() { return rt().activeSceneName(); }
    SceneObject* obj(const std::string& name) { return rt().scene().findIncludingInactive(name); }
    template <class T>
    T* comp(const std::string& name) {
        SceneObject* o = obj(name);
        return o ? o->getComponent<T>() : nullptr;
    }
    Collider& trigger(const std::string& name) {
        SceneObject* o = obj(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->getComponent<Collider>();
    }
    static bool logged(const std::string& line) {
        auto& l = debuglog::lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    static long countLogged(const std::string& line) {
        auto& l = debuglog::lines();
        return std::count(l.begin(), l.end(), line);
    }
    // Steps frames until `seconds` of game time have passed since the scene was loaded.
    void stepUntil(double seconds) {
        for (long guard = 0; rt().time().timeSinceLevelLoad < seconds - 1e-9; ++guard) {
            ASSERT_LT(guard, 100000) << "game time stands still";
            app->stepFrames(1);
        }
    }

    std::unique_ptr<GameApp> app;
};

}  // namespace ardun::test
