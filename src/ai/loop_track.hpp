// A flat closed loop for trying out computer drivers: an egg-shaped ring whose east end is
// its tightest bend. Built from its fields while the scene file loads, as children the scene
// can refer to: "Ground" (a mesh collider tagged "Ground"), "WayPointsParent" with the AI
// waypoints "WP1" … "WPn" in driving order, and "BrakeZone", a trigger over the east bend.
//
// The centreline runs x = r cos t, z = sideRadius sin t, with r = eastRadius where cos t ≥ 0
// and westRadius elsewhere; driving goes the way t grows (counter-clockwise seen from above),
// starting on the south side at t = -90°.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class LoopTrack final : public Component {
  public:
    float eastRadius = 80;
    float westRadius = 55;
    float sideRadius = 45;
    float width = 24;
    int segments = 128;
    int waypointCount = 16;
    float waypointHeight = 1;
    float brakeZoneLength = 40;

    static void describe(TypeBuilder<LoopTrack>& t);
    std::string OnFieldsRead() override;

    // Centreline point and driving direction at angle t (radians), in the track's local space.
    Vec3 centreAt(float t) const;
    Vec3 directionAt(float t) const;
    // Track angle of the centreline point nearest to a local point (by sampling).
    float nearestAngle(Vec3 local) const;
    // Horizontal distance from a local point to the centreline.
    float distanceFromCentre(Vec3 local) const;
};

}  // namespace ardun
