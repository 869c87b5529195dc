// Bullet-side state of the physics module. Private to src/platform/physics: nothing outside
// this folder includes it, so Bullet stays out of every public header.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/physics/collider.hpp"

namespace ardun {

class Rigidbody;

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform makeTransform(Vec3 p, Quat q) { return btTransform(toBt(q), toBt(p)); }

// Collision object user index: what the user pointer points to.
enum : int { kBodyObject = 1, kColliderObject = 2 };

struct BodyEntry {
    Rigidbody* rb = nullptr;
    std::uint64_t serial = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    bool dirty = true;  // compound children or mass properties need rebuilding
    bool inWorld = false;
    // Values last given to Bullet.
    float mass = 0;
    bool kinematic = false;
    bool gravity = true;
    float drag = -1, angularDrag = -1, dampDt = -1;
    Vec3 gravityValue{};
    Vec3 com{};  // centre of mass in the object's unscaled frame
    // Object pose last written or read; a different pose means game code moved it.
    Vec3 lastPos{};
    Quat lastRot{};
    bool poseKnown = false;
    // Velocities at the start of the step, for the relative velocity of new contacts.
    Vec3 preVel{}, preAngVel{}, preCom{};
};

struct ColliderEntry {
    Collider* col = nullptr;
    std::uint64_t serial = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::vector<float> signature;  // shape parameters the shape was built from
    BodyEntry* body = nullptr;     // the body it moves with
    bool trigger = false;
    bool built = false;
    bool inCompound = false;
    int childIndex = -1;
    // Own collision object: static colliders and every trigger.
    std::unique_ptr<btCollisionObject> object;
    // Pose in the body object's unscaled frame (attached) or in the world (static).
    Vec3 posePos{};
    Quat poseRot{};
    // Changes whenever the shape is rebuilt or a static collider moves, so the ray-query copy
    // of static meshes knows when it is out of date.
    std::uint64_t shapeVersion = 0;
    // Its place among the static meshes rays are cast against, or -1.
    int rayMesh = -1;
    // What the collider looked like at the last sync, to pass over unchanged ones.
    std::uint64_t seenStamp = 0;
    Collider::ShapeKey seenKey;
    Vec3 seenCenter{};
};

// Party: a body with all its colliders, or a collider without a body.
inline std::uint64_t partyOf(const ColliderEntry& c) { return c.body ? c.body->serial : c.serial; }

}  // namespace ardun
