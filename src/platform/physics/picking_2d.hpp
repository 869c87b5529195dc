// Picking in the screen / interface plane: which 2D box a point or a ray in the x/y plane
// meets. Private to src/platform/physics.
#pragma once

#include <vector>

#include "platform/core/math.hpp"

namespace ardun {

class BoxCollider2D;

// The first active box along the ray from `origin` (a zero direction tests the origin only);
// of boxes met as early, the highest z, then the last in the list.
BoxCollider2D* pick2D(const std::vector<BoxCollider2D*>& boxes, Vec2 origin, Vec2 direction,
                      float maxDistance);

}  // namespace ardun
