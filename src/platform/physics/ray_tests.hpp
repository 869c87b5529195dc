// Ray tests against one shape or one collision object, and the callback that turns Bullet's
// hits into the world's: the nearest hit, a collider the ray starts inside passed over,
// trigger volumes left out when the ray asks so. Boxes are tested here exactly; every other
// shape goes through Bullet. Private to src/platform/physics.
#pragma once

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/physics/lazy_mesh_shape.hpp"
#include "platform/physics/physics_internal.hpp"

namespace ardun {

// What a collision object stands for: a body (with all its colliders) or one collider.
struct PartyInfo {
    BodyEntry* body = nullptr;
    bool trigger = false;
    bool dynamic = false;
};

inline PartyInfo infoOf(const btCollisionObject* o) {
    PartyInfo p;
    if (o->getUserIndex() == kBodyObject) {
        p.body = static_cast<BodyEntry*>(o->getUserPointer());
        p.dynamic = !p.body->kinematic;
    } else if (o->getUserIndex() == kColliderObject) {
        auto* ce = static_cast<ColliderEntry*>(o->getUserPointer());
        p.body = ce->body;
        p.trigger = ce->trigger;
    }
    return p;
}

// The collider a hit or contact on a collision object names: a body's compound child by
// its index (the first child when the index is out of range), else the object's collider.
inline ColliderEntry* resolve(const btCollisionObject* o, int index) {
    if (o->getUserIndex() == kColliderObject)
        return static_cast<ColliderEntry*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    auto* be = static_cast<BodyEntry*>(o->getUserPointer());
    btCompoundShape& cs = *be->compound;
    if (cs.getNumChildShapes() == 0) return nullptr;
    if (index < 0 || index >= cs.getNumChildShapes()) index = 0;
    return static_cast<ColliderEntry*>(cs.getChildShape(index)->getUserPointer());
}

// Where a collider's shape is in the world, on the collision object `o` it belongs to.
inline btTransform shapeTransform(const btCollisionObject* o, const ColliderEntry& ce) {
    if (ce.object) return ce.object->getWorldTransform();
    auto* be = static_cast<const BodyEntry*>(o->getUserPointer());
    return be->body->getWorldTransform() * be->compound->getChildTransform(ce.childIndex);
}

// Whether a world point lies strictly inside a convex collider shape.
inline bool containsPoint(const btCollisionShape& s, const btTransform& t, const btVector3& world) {
    btVector3 p = t.invXform(world);
    switch (s.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
            return std::fabs(p.x()) < h.x() && std::fabs(p.y()) < h.y() && std::fabs(p.z()) < h.z();
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            float r = static_cast<const btSphereShape&>(s).getRadius();
            return p.length2() < r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto& c = static_cast<const btCapsuleShape&>(s);
            int axis = c.getUpAxis();
            btVector3 q = p;
            q[axis] = std::clamp(q[axis], -c.getHalfHeight(), c.getHalfHeight());
            return (p - q).length2() < c.getRadius() * c.getRadius();
        }
        default:
            return false;
    }
}

// What a ray hit, before it is spelled out for callers: small, so that an answer cast on
// another thread fits one cache line.
struct RayResult {
    const ColliderEntry* entry = nullptr;  // null: nothing hit
    float distance = 0;
    Vec3 normal;
};

// The nearest hit that counts: a collider whose shape holds the ray's start is passed over,
// and with `hitTriggers` false so are trigger volumes. Triangles are hit from the front only.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    btVector3 from;
    bool hitTriggers;
    ColliderEntry* best = nullptr;
    btVector3 normal;

    RayCallback(const btVector3& f, bool triggers) : from(f), hitTriggers(triggers) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (hitTriggers) return true;
        return !infoOf(static_cast<btCollisionObject*>(proxy->m_clientObject)).trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        return take(r, normalInWorld);
    }
    // A hit found here rather than by Bullet, named by the compound child when child >= 0.
    void report(const btCollisionObject* co, const btVector3& hitNormal, float fraction,
                int child) {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        btCollisionWorld::LocalRayResult r(co, child >= 0 ? &info : nullptr, hitNormal, fraction);
        take(r, true);
    }

  private:
    // In the casts' loops, for every box and triangle hit: kept inline there.
    [[gnu::always_inline]] btScalar take(btCollisionWorld::LocalRayResult& r, bool normalInWorld) {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderEntry* ce = resolve(r.m_collisionObject, index);
        if (!ce || (!hitTriggers && ce->trigger)) return m_closestHitFraction;
        if (containsPoint(*ce->shape, shapeTransform(r.m_collisionObject, *ce), from))
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = ce;
        normal = normalInWorld
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// A box laid out for ray tests: centre, the box's axes in world space, half sizes.
struct RayBox {
    float centre[3], axis[3][3], half[3];
    ColliderEntry* entry;
};

inline RayBox rayBoxOf(const btBoxShape& box, const btTransform& t, ColliderEntry* entry) {
    const btVector3 h = box.getHalfExtentsWithMargin();
    RayBox rb{};
    for (int i = 0; i < 3; ++i) {
        rb.centre[i] = t.getOrigin()[i];
        rb.half[i] = h[i];
        for (int j = 0; j < 3; ++j) rb.axis[i][j] = t.getBasis()[j][i];
    }
    rb.entry = entry;
    return rb;
}

// Exact ray test against a box (Bullet's general convex cast iterates and costs several
// times more). A ray that starts inside the box does not hit it.
inline bool rayBoxTest(const RayBox& box, const btVector3& from, const btVector3& to,
                       float& fraction, btVector3& normal) {
    const float r[3] = {float(from.x()) - box.centre[0], float(from.y()) - box.centre[1],
                        float(from.z()) - box.centre[2]};
    // Where the ray starts, along the box's axes. A ray from inside (a craft's own rays from
    // within its box, the commonest case) misses without a division.
    float at[3];
    for (int i = 0; i < 3; ++i) {
        const float* ax = box.axis[i];
        at[i] = ax[0] * r[0] + ax[1] * r[1] + ax[2] * r[2];
    }
    if (std::fabs(at[0]) < box.half[0] && std::fabs(at[1]) < box.half[1] &&
        std::fabs(at[2]) < box.half[2])
        return false;
    const float e[3] = {float(to.x() - from.x()), float(to.y() - from.y()),
                        float(to.z() - from.z())};
    float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
        const float* ax = box.axis[i];
        const float a = at[i];
        const float d = ax[0] * e[0] + ax[1] * e[1] + ax[2] * e[2];
        const float h = box.half[i];
        if (std::fabs(d) < 1e-12f) {
            if (a < -h || a > h) return false;
            continue;
        }
        const float inv = 1.0f / d;
        float tn = (-h - a) * inv, tf = (h - a) * inv;
        float s = -1;  // moving up the axis, the ray enters through the lower face
        if (tn > tf) {
            std::swap(tn, tf);
            s = 1;
        }
        if (tn > enter) {
            enter = tn;
            axis = i;
            side = s;
        }
        leave = std::min(leave, tf);
        if (enter > leave) return false;
    }
    if (axis < 0 || enter < 0 || enter > 1) return false;
    fraction = enter;
    normal.setValue(box.axis[axis][0] * side, box.axis[axis][1] * side, box.axis[axis][2] * side);
    return true;
}

// Hands a compound child's hit on with the child's index, so the hit names its collider.
struct ChildHit : btCollisionWorld::RayResultCallback {
    btCollisionWorld::RayResultCallback& outer;
    int child;
    ChildHit(btCollisionWorld::RayResultCallback& o, int i) : outer(o), child(i) {
        m_closestHitFraction = o.m_closestHitFraction;
        m_flags = o.m_flags;
        m_collisionFilterGroup = o.m_collisionFilterGroup;
        m_collisionFilterMask = o.m_collisionFilterMask;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        r.m_localShapeInfo = &info;
        btScalar f = outer.addSingleResult(r, normalInWorld);
        m_closestHitFraction = outer.m_closestHitFraction;
        r.m_localShapeInfo = nullptr;
        return f;
    }
};

// One shape of a collision object at `world`: boxes here, everything else through Bullet.
inline void rayShape(const btTransform& fromT, const btTransform& toT, const btCollisionObject* co,
                     const btCollisionShape* shape, const btTransform& world,
                     btCollisionWorld::RayResultCallback& result, int child) {
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        float f;
        btVector3 n;
        if (!rayBoxTest(rayBoxOf(*static_cast<const btBoxShape*>(shape), world, nullptr),
                        fromT.getOrigin(), toT.getOrigin(), f, n) ||
            f >= result.m_closestHitFraction)
            return;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        btCollisionWorld::LocalRayResult r(co, child >= 0 ? &info : nullptr, n, f);
        result.addSingleResult(r, true);
        return;
    }
    if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        static_cast<const LazyMeshShape*>(shape)->ensureTree();
    if (child >= 0) {
        ChildHit forward(result, child);
        btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(co), shape,
                                        world, forward);
        return;
    }
    btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(co), shape, world,
                                    result);
}

// Every shape of a collision object: a body's compound child by child, else its one shape.
inline void rayObject(const btTransform& fromT, const btTransform& toT, const btCollisionObject* co,
                      btCollisionWorld::RayResultCallback& result) {
    const btCollisionShape* shape = co->getCollisionShape();
    const btTransform& world = co->getWorldTransform();
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        auto* cs = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < cs->getNumChildShapes(); ++i)
            rayShape(fromT, toT, co, cs->getChildShape(i), world * cs->getChildTransform(i), result,
                     i);
        return;
    }
    rayShape(fromT, toT, co, shape, world, result, -1);
}

}  // namespace ardun
