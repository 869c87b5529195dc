#include "vehicle/touch_only.hpp"

#include "platform/core/types.hpp"
#include "platform/input/input.hpp"

namespace ardun {

void TouchOnly::Awake() {
    if (Input::current().isDevelopmentBuild()) gameObject().setActive(false);
}

}  // namespace ardun
