/*
 * Switches its object off in Awake unless desktopOnly matches the build kind, where a development
 * build counts as desktop.
 */
#include "vehicle/touch_only.hpp"

#include "platform/core/types.hpp"
#include "platform/input/input.hpp"

namespace ardun {

void TouchOnly::describe(TypeBuilder<TouchOnly>& t) {
    t.field("desktopOnly", &TouchOnly::desktopOnly);
}

void TouchOnly::Awake() {
    const bool desktop = Input::current().isDevelopmentBuild();
    if (desktop != desktopOnly) gameObject().setActive(false);
}

}  // namespace ardun
