// Drives the player's car through the ordinary controls: it closes the objective panel with
// its button, then holds the "Vertical" and "Horizontal" axes as a player would, steering
// toward a point ahead on the track's centreline and easing off before sharp bends. It steers
// through the pickups ahead and, on a boss race, rams the boss (tag "Enemy"), dropping back a
// little after each hit so that the next one counts. In touch
// mode, where the craft reads the on-screen buttons, it touches those buttons instead. It
// never adds a computer driver to the player's car.
#pragma once

#include <vector>

#include "platform/core/runtime.hpp"
#include "vehicle/player_lookup.hpp"

namespace ardun {

class Input;
class OrvaHovercraftController;
class TrackBuilder;
namespace trackgen {
struct TrackBuild;
}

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
    // What the track holds for this scene: its pickups, and the boss if there is one.
    void findTargets(Scene& scene, const TrackBuilder& builder);
    // The sideways offset to aim for instead of `lateral`, for a pickup or the boss ahead, and
    // in `gap` how far ahead along the track that is (unchanged when there is nothing).
    float chase(const trackgen::TrackBuild& track, float d, float lateral, double now, float& gap);
    const Scene* targetsOf_ = nullptr;
    // A pickup and where along the track it stands, worked out again only when it moves
    // (pickups stand still, and the nearest-point search runs over the whole track).
    struct Pickup {
        Ref<SceneObject> object;
        Vec3 at;
        float along = -1;
    };
    std::vector<Pickup> pickups_;
    Ref<SceneObject> boss_;
    int bossHealth_ = 0;
    double lastRam_ = -100;
    bool waitForBoss_ = false;  // ahead of the boss: easing off to let it by
    Ref<SceneObject> objectiveClose_;
    const Scene* objectiveCloseScene_ = nullptr;
    int objectiveCloseWait_ = 0;
};

}  // namespace ardun
