// Rays a component tells the physics world about before it casts them, so that the world can
// cast them ahead of time (see PhysicsWorld::addRayPlanner).
#pragma once

#include <vector>

#include "platform/core/math.hpp"

namespace ardun {

// A ray a component will cast in its coming FixedUpdate, told to the world beforehand.
struct PlannedRay {
    Vec3 origin, direction;
    float maxDistance = 0;
    bool hitTriggers = true;
};

// A component that knows before the fixed update which rays it will cast (a craft's
// thrusters, a driver's feelers). The world casts all such rays at once, spread over the
// worker threads, and answers the same ray asked for during the fixed update from that
// work. Answers are always those of the world at the moment of asking: once anything that
// rays see has changed, or for a ray nobody planned, the ray is cast as it is asked for. A
// planner's rays are taken to follow its object: one moved by game code after planning is
// asked again.
class RayPlanner {
  public:
    virtual void planRays(std::vector<PlannedRay>& rays) = 0;

  protected:
    ~RayPlanner() = default;
};

}  // namespace ardun
