// Marks a trigger volume in which computer drivers throttle down.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class BrakeZone final : public Component {
  public:
    static void describe(TypeBuilder<BrakeZone>& t);
};

}  // namespace ardun
