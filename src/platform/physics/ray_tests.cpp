/*
 * Casts one ray against one collision object, shape by shape, and passes hits to the caller's
 * callback. rayObject splits a compound into children and gives each to rayShape with its world
 * transform and index; rayShape tests boxes itself and leaves other shapes to Bullet. The
 * callback's closest fraction is shared by the whole walk, so a hit accepted on one child shortens
 * the ray for the next.
 */
#include "platform/physics/ray_tests.hpp"

#include "platform/physics/lazy_mesh_shape.hpp"

namespace ardun {

namespace {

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
        // The outer callback may refuse the hit, so the fraction comes from it and not from r: a
        // refused hit must not shorten the ray.
        m_closestHitFraction = outer.m_closestHitFraction;
        // info dies with this call, so r must not keep pointing at it.
        r.m_localShapeInfo = nullptr;
        return f;
    }
};

}  // namespace

void rayShape(const btTransform& fromT, const btTransform& toT, const btCollisionObject* co,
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
    // Bullet's ray test of a triangle mesh walks its tree, so this comes before the cast.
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

void rayObject(const btTransform& fromT, const btTransform& toT, const btCollisionObject* co,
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
    // Index -1 means no compound child, so no child index is attached to the hit.
    rayShape(fromT, toT, co, shape, world, result, -1);
}

}  // namespace ardun
