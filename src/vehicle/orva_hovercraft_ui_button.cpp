/*
 * Pointer events only flip a flag; Update turns that flag into a value that climbs or falls with
 * frame time.
 */
#include "vehicle/orva_hovercraft_ui_button.hpp"

#include <algorithm>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void OrvaHovercraftUIButton::describe(TypeBuilder<OrvaHovercraftUIButton>& t) {
    t.field("input", &OrvaHovercraftUIButton::input)
        .field("sensitivity", &OrvaHovercraftUIButton::sensitivity);
}

void OrvaHovercraftUIButton::Update() {
    float dt = Runtime::get().time().deltaTime;
    input += pressing ? dt * sensitivity : -dt * sensitivity;
    // Without the clamp a long hold would pile up excess that a release must first drain.
    input = std::clamp(input, 0.0f, 1.0f);
}

void OrvaHovercraftUIButton::OnPointerDown() { pressing = true; }

void OrvaHovercraftUIButton::OnPointerUp() { pressing = false; }

}  // namespace ardun
