/*
 * Eases a lean value toward the Animator's "steer" parameter and poses the hull child from it.
 * Start finds or adds the Animator and records the hull's resting rotation; Update then builds
 * each pose from that rest, so the lean never accumulates in the transform.
 */
#include "vehicle/hull_lean.hpp"

#include <cmath>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/present/animator.hpp"

namespace ardun {

void HullLean::describe(TypeBuilder<HullLean>& t) {
    t.field("hull", &HullLean::hull)
        .field("maxRoll", &HullLean::maxRoll)
        .field("maxYaw", &HullLean::maxYaw)
        .field("response", &HullLean::response);
}

void HullLean::Start() {
    animator_.reset(gameObject().getComponent<Animator>());
    if (!animator_) animator_.reset(&gameObject().addComponent<Animator>());
    if (Transform* h = hull.get()) rest_ = h->localRotation();
}

void HullLean::Update() {
    Animator* a = animator_.get();
    if (!a) return;
    // The limit of 1.5 lets the hull pass its nominal angles: with maxRoll 14 the roll can reach
    // 21 degrees.
    float steer = std::clamp(a->getFloat("steer"), -1.5f, 1.5f);
    // Frame-rate independent easing toward the command; stands still while the game is paused.
    float dt = Runtime::get().time().deltaTime;
    // With response 6 and a 0.02 s frame, about 11% of the remaining gap closes; a dt of 0 gives a
    // factor of 0.
    lean_ += (steer - lean_) * (1.0f - std::exp(-response * dt));
    if (Transform* h = hull.get())
        h->setLocalRotation(rest_ * Quat::euler(0, lean_ * maxYaw, -lean_ * maxRoll));
}

}  // namespace ardun
