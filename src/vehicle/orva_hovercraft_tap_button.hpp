// An alternative driving button pressed by a press message (OnPress(true/false)); the same
// ramp as the interface button, three times as fast by default.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class OrvaHovercraftTapButton : public Component {
  public:
    float input = 0;
    float sensitivity = 3;

    static void describe(TypeBuilder<OrvaHovercraftTapButton>& t);

    void Update() override;
    void OnPress(bool isPressed);

  private:
    bool pressing = false;
};

}  // namespace ardun
