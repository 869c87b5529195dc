// The controls hint on the race screen, for the way the player is driving: the keyboard's
// keys, or the game controller's buttons once one is connected. Touch play has its buttons
// on screen and shows no hint.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types.hpp"

namespace ardun {

namespace ui {
class Text;
}  // namespace ui

class InputHint : public Component {
  public:
    Ref<ui::Text> Label;
    std::string KeyboardText;
    std::string GamepadText;

    static void describe(TypeBuilder<InputHint>& t);
    void Awake() override;
    void Update() override;
};

}  // namespace ardun
