// Drives the player's car through the ordinary controls: it closes the objective panel with
// its button, then holds the "Vertical" and "Horizontal" axes as a player would, steering
// toward a point ahead on the track's centreline and easing off before sharp bends. In touch
// mode, where the craft reads the on-screen buttons, it touches those buttons instead. It
// never adds a computer driver to the player's car.
#pragma once

#include <vector>

#include "platform/core/runtime.hpp"
#include "vehicle/player_lookup.hpp"

namespace ardun {

class Input;
class OrvaHovercraftController;

class Autopilot : public RuntimeSystem {
  public:
    explicit Autopilot(Input& input) : input_(input) {}

    // Throttle never above this (1 = full); a lower cap makes a deliberately slow driver.
    void setThrottleCap(float cap) { throttleCap_ = cap; }

    void endFrame(Runtime& rt) override;
    void sceneLoaded(Runtime& rt) override;

  private:
    void pressObjectiveClose(Scene& scene);
    void release();
    // Holds or lets go of the four on-screen driving buttons for these commands.
    void touchButtons(Scene& scene, float throttle, float steer);

    // The touches held on the accelerate, reverse, left and right buttons, and where.
    struct HeldTouch {
        bool down = false;
        Vec2 at{};
    };
    HeldTouch touches_[4];
    Input& input_;
    float throttleCap_ = 1.0f;
    double stuckSince_ = -1;
    double reverseUntil_ = -1;
    bool holding_ = false;
    float lastDistance_ = -1;               // along the track, last frame
    std::vector<float> obstacleDistances_;  // of the current track's props
    const void* obstaclesOf_ = nullptr;
    PlayerLookup player_;
    Ref<SceneObject> objectiveClose_;
    const Scene* objectiveCloseScene_ = nullptr;
    int objectiveCloseWait_ = 0;
};

}  // namespace ardun
