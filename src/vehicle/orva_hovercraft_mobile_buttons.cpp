/*
 * Registers the four button references with the type builder under their own names; the component
 * has no per-frame work and only holds those references.
 */
#include "vehicle/orva_hovercraft_mobile_buttons.hpp"

#include "platform/core/types.hpp"

namespace ardun {

void OrvaHovercraftMobileButtons::describe(TypeBuilder<OrvaHovercraftMobileButtons>& t) {
    t.field("accelerateButton", &OrvaHovercraftMobileButtons::accelerateButton)
        .field("reverseButton", &OrvaHovercraftMobileButtons::reverseButton)
        .field("leftButton", &OrvaHovercraftMobileButtons::leftButton)
        .field("rightButton", &OrvaHovercraftMobileButtons::rightButton);
}

}  // namespace ardun
