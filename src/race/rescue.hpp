// Puts a craft that cannot go on back on the road: one that lies upside down, has left the
// track, or has not moved 3 m in 4 s while the race runs and it may drive. After a short fade
// of its own the craft stands on the centreline by the last waypoint it passed, facing the
// driving direction, at rest. The player sees "RESCUE" meanwhile; every rescue is one log line.
// A rescue counts no waypoint and no lap: the craft is set down clear of the waypoint's trigger.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types.hpp"

namespace ardun {

class Car;
class OrvaHovercraftController;
class Rigidbody;

class Rescue : public Component {
  public:
    // Shown on the player's screen while the player's craft is being rescued (optional).
    Ref<SceneObject> RescueSign;
    float stuckSeconds = 4;  // this long without moving stuckMetres is stuck
    float stuckMetres = 3;
    float lostSeconds = 1;  // upside down or off the track this long
    // This long without getting further round the track than before while it may drive is
    // stuck too (0: never). For computer cars: one that bounces about in front of something
    // solid, or turns back, moves but gets nowhere.
    float noProgressSeconds = 0;
    float fadeSeconds = 0.6f;  // from the decision to the craft standing on the road
    float signSeconds = 1.5f;  // how long the sign stays after the craft is back
    int rescues = 0;

    // Every rescue in the running game, for the run's report.
    static inline int total = 0;

    static void describe(TypeBuilder<Rescue>& t);

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    // Why the craft needs a rescue now, or null.
    const char* trouble();
    bool rescuing() const { return fadeLeft_ > 0; }

  private:
    bool mayDrive() const;
    void begin(const char* why);
    void putBack();

    Ref<Car> car_;
    Ref<OrvaHovercraftController> controller_;
    Ref<Rigidbody> body_;
    Vec3 anchor_{};           // where the craft was when the stuck clock started
    double anchorTime_ = -1;  // game time of that; -1: not watching
    double lostSince_ = -1;   // upside down or off the track since then
    float furthest_ = 0;      // the car's best distance measure since the progress clock started
    double progressSince_ = -1;
    float along_ = -1;  // the craft's distance along the track a step ago; -1: unknown
    float fadeLeft_ = 0;
    float signLeft_ = 0;
};

}  // namespace ardun
