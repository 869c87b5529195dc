// The Bullet shape a collider becomes, and where it sits: shapes follow the object's scale, a
// mesh on a moving body collides as its convex hull, and a shape's pose is kept in its body's
// unscaled frame, or in the world for a static collider. Private to src/platform/physics.
#pragma once

#include <vector>

#include "platform/physics/physics_internal.hpp"

namespace ardun {

// The numbers the collider's shape is built from, its kind first: equal signatures, equal
// shapes.
std::vector<float> signatureOf(const Collider& c, const BodyEntry* body);
// Builds ce's shape from its signature, replacing what it had.
void buildShape(ColliderEntry& ce);

// The shape's world pose: the object's pose with the collider's scaled centre offset.
void shapeWorldPose(const Collider& c, Vec3& pos, Quat& rot);
// The shape's pose in its body object's unscaled frame.
void poseInBody(const Collider& c, const Rigidbody& rb, Vec3& pos, Quat& rot);

}  // namespace ardun
