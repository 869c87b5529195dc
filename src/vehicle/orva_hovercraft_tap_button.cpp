/*
 * Turns the flag set by OnPress into a ramp that Update moves by frame time and holds between 0
 * and 1.
 */
#include "vehicle/orva_hovercraft_tap_button.hpp"

#include <algorithm>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void OrvaHovercraftTapButton::describe(TypeBuilder<OrvaHovercraftTapButton>& t) {
    t.field("input", &OrvaHovercraftTapButton::input)
        .field("sensitivity", &OrvaHovercraftTapButton::sensitivity);
}

void OrvaHovercraftTapButton::Update() {
    float dt = Runtime::get().time().deltaTime;
    // At sensitivity 3 a full press takes a third of a second, and so does the release.
    input += pressing ? dt * sensitivity : -dt * sensitivity;
    input = std::clamp(input, 0.0f, 1.0f);
}

void OrvaHovercraftTapButton::OnPress(bool isPressed) { pressing = isPressed; }

}  // namespace ardun
