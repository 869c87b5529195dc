// Marks an object whose box or mesh collider belongs to the navigation mesh even though it is
// not tagged "Ground" (a ramp, a bridge deck).
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class NavWalkable final : public Component {
  public:
    static void describe(TypeBuilder<NavWalkable>&) {}
};

}  // namespace ardun
