// The menu screens from the game's own scene files, run headless: open a screen with a given
// career in the store, press keys and pad buttons, tap with the pointer, and read texts,
// objects and the focus.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/harness.hpp"
#include "platform/input/keys.hpp"

namespace ardun::test {

using Career = std::map<std::string, int>;  // saved keys written before the screen starts

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts `scene` ("" for start-up's) with `career` in a fresh store and `options` for the
    // run (from the game's own data unless they name a folder); the screen's start-up has run
    // when this returns.
    void open(const std::string& scene, const Career& career = {}, AppOptions options = {});

    Harness& h() { return *harness_; }
    Runtime& rt() { return harness_->runtime(); }
    Input& input() { return harness_->input(); }
    std::string scene() { return harness_->scene(); }
    int pref(const std::string& key) { return harness_->prefInt(key); }
    bool has(const std::string& key);

    // Objects by name or path ("Canvas/Panel/Next"), inactive ones included.
    SceneObject* obj(const std::string& path);
    bool shown(const std::string& path);  // active in the hierarchy
    std::string text(const std::string& path);
    // The name of the focused item of the screen's active focus group ("" without one).
    std::string focused();
    bool focusRingDrawn();

    // A press and release a frame each, as a player's.
    void tapKey(Key key);
    void tapPad(PadButton button);
    // A pointer tap (press, release) at a screen point, pixels from the top left.
    void tapAt(Vec2 pixel);
    // Where a world-space object shows on the screen, through the scene's camera.
    Vec2 onScreen(const std::string& object);

    // Steps until the scene is `name` (within `seconds` of game time); false if it never was.
    bool reach(const std::string& name, double seconds);

  private:
    std::unique_ptr<Harness> harness_;
};

}  // namespace ardun::test
