// A headless game for the driver tests: scenes from files or from inline text, one physics
// step per frame, navigation bakes cached in the test's temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/harness.hpp"
#include "platform/core/math.hpp"

namespace ardun::aitest {

class AiApp {
  public:
    // Starts on `scene` (a file under scenes/), at 50 frames per second of game time.
    explicit AiApp(const std::string& scene = "AiTest");
    // Replaces the scene with one read from JSON text; fails the test on load errors.
    void loadText(const std::string& json);
    void stepFrames(long n) { game_->frames(n); }
    Runtime& runtime() { return game_->runtime(); }
    Scene& scene() { return game_->runtime().scene(); }
    SceneObject& object(const std::string& path);
    GameApp& app() { return game_->app(); }

  private:
    std::unique_ptr<Harness> game_;
};

}  // namespace ardun::aitest
