// What a component learns when its object begins a collision. Filled by the physics module.
#pragma once

#include <vector>

#include "platform/core/math.hpp"

namespace ardun {

class Collider;
class Rigidbody;
class SceneObject;
class Transform;

struct ContactPoint {
    Vec3 point;
    Vec3 normal;  // points from the other collider toward this object
};

struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other body, if any
    SceneObject* gameObject = nullptr;
    Transform* transform = nullptr;
    Vec3 relativeVelocity;
    std::vector<ContactPoint> contacts;
};

}  // namespace ardun
