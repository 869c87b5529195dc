// Rigid-body physics on Bullet: world, bodies, colliders, events and ray casts.
#pragma once

#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ardun {

// Makes Rigidbody and the collider types known to scene files (safe to call again).
void registerPhysicsComponents();

}  // namespace ardun
