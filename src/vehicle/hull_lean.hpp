// Leans a vehicle's hull into its turns: the animation that plays the Animator's "steer"
// parameter (fed by OrvaHovercraftAnimator), the hull child rolling and yawing a little with
// it, eased so it never snaps.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace ardun {

class Animator;

class HullLean : public Component {
  public:
    Ref<Transform> hull;  // the body that leans (a child of the vehicle)
    float maxRoll = 14;   // degrees at full steering
    float maxYaw = 4;     // degrees the nose swings into the turn
    float response = 6;   // how fast the lean follows, per second

    static void describe(TypeBuilder<HullLean>& t);
    void Start() override;
    void Update() override;

  private:
    Ref<Animator> animator_;
    float lean_ = 0;
    Quat rest_;
};

}  // namespace ardun
