#include "vehicle/input_hint.hpp"

#include "platform/input/input.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

void InputHint::describe(TypeBuilder<InputHint>& t) {
    t.field("Label", &InputHint::Label)
        .field("KeyboardText", &InputHint::KeyboardText)
        .field("GamepadText", &InputHint::GamepadText);
}

void InputHint::Awake() {
    if (!Input::current().isDevelopmentBuild()) gameObject().setActive(false);
}

void InputHint::Update() {
    if (!Label) return;
    // A controller plugged in (or out) during the race changes the hint.
    const std::string& wanted = Input::current().connectedPads() > 0 ? GamepadText : KeyboardText;
    if (Label->text != wanted) Label->text = wanted;
}

}  // namespace ardun
