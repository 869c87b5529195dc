// Feeds a vehicle's steering command to its animation: the Animator's "steer" parameter,
// which the hull's lean plays.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class Animator;
class OrvaHovercraftController;
class OrvaHovercraftController1;

class OrvaHovercraftAnimator : public Component {
  public:
    Ref<OrvaHovercraftController> hoverController;
    Ref<Animator> animator;

    void Awake() override;
    void Update() override;

    static void describe(TypeBuilder<OrvaHovercraftAnimator>& t);

  private:
    // A test-drive craft carries the sister controller instead of the race one.
    Ref<OrvaHovercraftController1> sisterController_;
};

}  // namespace ardun
