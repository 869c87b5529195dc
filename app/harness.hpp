// The headless game for tests: load a scene file, step frames or game seconds, press buttons
// and call handlers by name, hold keys, and read the log, the preferences and any component
// field through its registered field list.
//
//   Harness h("Level1");
//   h.press("ObjectiveClose");
//   h.seconds(4);
//   EXPECT_EQ(h.field("Vehicle1", "OrvaHovercraftController", "canControl"), true);
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "app/game_app.hpp"

namespace ardun {

class Input;

class Harness {
  public:
    // Starts `scene` from the game's own data (or `dataDir`) with an in-memory store.
    explicit Harness(const std::string& scene, const std::string& dataDir = {},
                     AppOptions options = {});
    ~Harness();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    void frames(long n) { app_->stepFrames(n); }
    void seconds(double gameSeconds) { app_->stepSeconds(gameSeconds); }
    // Steps until `done` holds or `limit` game seconds pass; false on the limit.
    bool until(const std::function<bool()>& done, double limitSeconds);

    // Clicks the active, interactable button with that name; false when there is none.
    bool press(const std::string& button);
    // Calls a registered string handler on the first component of `object` that has it.
    bool call(const std::string& object, const std::string& handler, const std::string& arg);

    Input& input() { return app_->input(); }
    const std::vector<std::string>& log() const;
    bool logged(const std::string& line) const;
    int prefInt(const std::string& key) const;
    float prefFloat(const std::string& key) const;

    // A component field as its scene-file JSON (null when there is no such field).
    nlohmann::json field(const std::string& object, const std::string& component,
                         const std::string& field) const;
    SceneObject* object(const std::string& name) const;  // active or not
    std::string scene() const { return app_->runtime().activeSceneName(); }

    GameApp& app() { return *app_; }
    Runtime& runtime() { return app_->runtime(); }

  private:
    std::unique_ptr<GameApp> app_;
    std::string error_;
};

}  // namespace ardun
