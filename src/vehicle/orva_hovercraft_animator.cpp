/*
 * Copies steerInput from whichever hover controller sits on the same object into the Animator's
 * "steer" parameter every frame. Awake looks up the controllers once, and the race controller wins
 * if both are present.
 */
#include "vehicle/orva_hovercraft_animator.hpp"

#include "platform/core/types.hpp"
#include "platform/present/animator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_controller1.hpp"

namespace ardun {

void OrvaHovercraftAnimator::describe(TypeBuilder<OrvaHovercraftAnimator>&) {}

void OrvaHovercraftAnimator::Awake() {
    hoverController = getComponent<OrvaHovercraftController>();
    if (!hoverController) sisterController_ = getComponent<OrvaHovercraftController1>();
    animator = getComponent<Animator>();
}

// Only the Animator is looked up again here; a controller added after Awake is not noticed.
// Without a controller, "steer" keeps its last value.
void OrvaHovercraftAnimator::Update() {
    // An Animator added after this woke (by the hull's lean, say) is picked up.
    if (!animator) animator = getComponent<Animator>();
    Animator* a = animator.get();
    if (!a) return;
    if (OrvaHovercraftController* c = hoverController.get())
        a->setFloat("steer", c->steerInput);
    else if (OrvaHovercraftController1* s = sisterController_.get())
        a->setFloat("steer", s->steerInput);
}

}  // namespace ardun
