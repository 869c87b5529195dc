// Runs one of the race test scenes headless and reaches into it by object name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/physics/collider.hpp"

namespace ardun::test {

class RaceFixture : public ::testing::Test {
  protected:
    // Loads `scene`; `prepare` runs before the first frame (keys, fields, time scale).
    template <class F>
    void load(const std::string& scene, F prepare, float frameRate = 60.0f) {
        AppOptions o;
        o.frameRate = frameRate;
        harness = std::make_unique<Harness>(scene, RACE_TEST_DATA, o);
        ASSERT_TRUE(harness->ok()) << harness->error();
        debuglog::clear();  // what the tests look for is logged from the first frame on
        prepare();
        app().stepFrames(1);
    }
    void load(const std::string& scene) {
        load(scene, [] {});
    }

    GameApp& app() { return harness->app(); }
    Runtime& rt() { return harness->runtime(); }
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
            app().stepFrames(1);
        }
    }

    std::unique_ptr<Harness> harness;
};

}  // namespace ardun::test
