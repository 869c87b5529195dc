#include "platform/physics/physics_world.hpp"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <mutex>

#include "platform/core/log.hpp"
#include "platform/core/worker_pool.hpp"
#include "platform/physics/lazy_mesh_shape.hpp"
#include "platform/physics/pair_dispatcher.hpp"
#include "platform/physics/physics_internal.hpp"

namespace ardun {

namespace {

constexpr float kFarRay = 1.0e5f;     // rays of unlimited length stop here
constexpr float kTouching = 1.0e-3f;  // a contact closer than this begins a collision
constexpr float kPoseTolerance = 1.0e-5f;
constexpr float kBoxColumn = 16.0f;      // column width for static boxes in ray queries
constexpr float kIdleMeshReach = 0.25f;  // a mesh this far from a craft's box cannot touch it
constexpr float kMoverBoxPad = 0.01f;

Vec3 absVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float maxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

bool nearlyEqual(Vec3 a, Vec3 b) {
    return (a - b).lengthSquared() <= kPoseTolerance * kPoseTolerance;
}
bool nearlyEqual(Quat a, Quat b) {
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return d >= 1.0f - 1.0e-9f;
}

btTransform makeTransform(Vec3 p, Quat q) { return btTransform(toBt(q), toBt(p)); }

// Shape world pose: the object's pose with the collider's scaled centre offset.
void shapeWorldPose(const Collider& c, Vec3& pos, Quat& rot) {
    const Transform& t = c.transform();
    pos = t.transformPoint(c.center);
    rot = t.rotation();
}

struct PartyInfo {
    BodyEntry* body = nullptr;
    bool trigger = false;
    bool dynamic = false;
};

PartyInfo infoOf(const btCollisionObject* o) {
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

// Which broadphase pairs are worth a narrow-phase test.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        PartyInfo a = infoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        PartyInfo b = infoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (a.body && a.body == b.body) return false;
        if (a.trigger || b.trigger) return a.body || b.body;
        return a.dynamic || b.dynamic;
    }
};

ColliderEntry* resolve(const btCollisionObject* o, int index) {
    if (o->getUserIndex() == kColliderObject)
        return static_cast<ColliderEntry*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    auto* be = static_cast<BodyEntry*>(o->getUserPointer());
    btCompoundShape& cs = *be->compound;
    if (cs.getNumChildShapes() == 0) return nullptr;
    if (index < 0 || index >= cs.getNumChildShapes()) index = 0;
    return static_cast<ColliderEntry*>(cs.getChildShape(index)->getUserPointer());
}

btTransform shapeTransform(const btCollisionObject* o, const ColliderEntry& ce) {
    if (ce.object) return ce.object->getWorldTransform();
    auto* be = static_cast<const BodyEntry*>(o->getUserPointer());
    return be->body->getWorldTransform() * be->compound->getChildTransform(ce.childIndex);
}

// Whether a world point lies strictly inside a convex collider shape.
bool containsPoint(const btCollisionShape& s, const btTransform& t, const btVector3& world) {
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

struct RayCallback : btCollisionWorld::RayResultCallback {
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

RayBox rayBoxOf(const btBoxShape& box, const btTransform& t, ColliderEntry* entry) {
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
bool rayBoxTest(const RayBox& box, const btVector3& from, const btVector3& to, float& fraction,
                btVector3& normal) {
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

// One shape of a collision object: boxes here, everything else through Bullet.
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
    rayShape(fromT, toT, co, shape, world, result, -1);
}

// Receivers of an event on one side: the collider's object and its body's object.
void sendToSide(Collider* c, Rigidbody* rb, const std::function<void(Component&)>& fn) {
    std::vector<Ref<Component>> receivers;
    SceneObject* objs[2] = {c ? &c->gameObject() : nullptr, rb ? &rb->gameObject() : nullptr};
    if (objs[1] == objs[0]) objs[1] = nullptr;
    for (SceneObject* o : objs)
        if (o && o->activeInHierarchy() && !o->destroyPending())
            for (Component* comp : o->getComponents<Component>()) receivers.emplace_back(comp);
    for (auto& ref : receivers) {
        Component* comp = ref.get();
        if (comp && comp->isActiveAndEnabled() && !comp->gameObject().destroyPending()) fn(*comp);
    }
}

// Bullet's world, with the collision detection of a step done ahead of time when it can be:
// contacts depend only on where things are, and that is known as soon as the step before
// ends, so the detection for the coming step runs then, beside the game's own work.
struct DetectAheadWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool detected = false;  // the coming step's collision detection is done
    void performDiscreteCollisionDetection() override {
        if (detected) {
            detected = false;
            return;
        }
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    }
    // Without continuous collision Bullet works out each body's next pose here only to throw
    // it away: what is left is what it does to the bodies' hit fractions.
    void createPredictiveContacts(btScalar timeStep) override {
        if (getDispatchInfo().m_useContinuous) {
            btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
            return;
        }
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            m_nonStaticRigidBodies[i]->setHitFraction(1.f);
    }
    // Bullet's island pass writes every collision object's island tag, companion and hit
    // fraction each step, though for the static colliders (all but the bodies here) they come
    // out the same every time: tag -1, companion -2, fraction 1. Nothing else writes them:
    // the solver marks only the bodies it solves. Touching every collider each step was the
    // dearest part of a step, the worker threads reading the same colliders as they find
    // pairs. So after objects come or go (and while there are constraints or predictive
    // contacts, which Bullet's pass also unites) Bullet's own pass runs; otherwise the same
    // pass runs over the bodies alone, numbered in the order of the collision objects as
    // Bullet numbers them.
    static inline std::atomic<bool> bodyIslandPass{true};
    bool islandsFull = true;
    std::vector<btRigidBody*> islandBodies;
    void addCollisionObject(btCollisionObject* o, int group, int mask) override {
        islandsFull = true;
        btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    }
    void removeCollisionObject(btCollisionObject* o) override {
        islandsFull = true;
        btDiscreteDynamicsWorld::removeCollisionObject(o);
    }
    void addRigidBody(btRigidBody* body) override {
        islandsFull = true;
        btDiscreteDynamicsWorld::addRigidBody(body);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        islandsFull = true;
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    }
    void removeRigidBody(btRigidBody* body) override {
        islandsFull = true;
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }
    void calculateSimulationIslands() override {
        if (islandsFull || m_constraints.size() > 0 || m_predictiveManifolds.size() > 0 ||
            !bodyIslandPass.load(std::memory_order_relaxed)) {
            btDiscreteDynamicsWorld::calculateSimulationIslands();
            // Only rigid bodies may move: every other object keeps what Bullet gave it.
            islandsFull = false;
            for (int i = 0; i < m_collisionObjects.size(); ++i)
                if (!btRigidBody::upcast(m_collisionObjects[i]) &&
                    !m_collisionObjects[i]->isStaticOrKinematicObject())
                    islandsFull = true;
            return;
        }
        btSimulationIslandManager& islands = *getSimulationIslandManager();
        islandBodies.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            islandBodies.push_back(m_nonStaticRigidBodies[i]);
        std::sort(islandBodies.begin(), islandBodies.end(),
                  [](const btRigidBody* a, const btRigidBody* b) {
                      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
                  });
        int index = 0;
        for (btRigidBody* b : islandBodies) {
            if (!b->isStaticOrKinematicObject()) b->setIslandTag(index++);
            b->setCompanionId(-1);
            b->setHitFraction(1.f);
        }
        islands.initUnionFind(index);
        islands.findUnions(getDispatcher(), this);
        index = 0;
        for (btRigidBody* b : islandBodies) {
            if (!b->isStaticOrKinematicObject()) {
                b->setIslandTag(islands.getUnionFind().find(index));
                islands.getUnionFind().getElement(index).m_sz = b->getWorldArrayIndex();
                b->setCompanionId(-1);
                ++index;
            } else {
                b->setIslandTag(-1);
                b->setCompanionId(-2);
            }
        }
    }
    // Bullet looks through every collision object for the kinematic bodies; they are all
    // among the moving ones.
    void saveKinematicState(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->saveKinematicState(timeStep);
        }
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    // The world's dispatcher: what the narrow phase notes about its pairs while a batch of
    // them runs is kept when the batch ends.
    struct WorldDispatcher : PairDispatcher {
        using PairDispatcher::PairDispatcher;
        Impl* world = nullptr;
        void batchEnded() override { world->enterNewRevisions(); }
    };
    // Bullet's pools of contact manifolds and pair algorithms: a race has a few dozen of each
    // at a time, and Bullet takes more from the heap if ever the pools run out. Its default
    // pools of 4096 each are 4 MB, every page of which is touched as they are set up.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }
    btDefaultCollisionConfiguration config{poolSizes()};
    WorldDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DetectAheadWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;

    std::vector<std::unique_ptr<BodyEntry>> bodies;         // registration order
    std::vector<std::unique_ptr<ColliderEntry>> colliders;  // registration order
    std::vector<BoxCollider2D*> boxes2D;
    std::uint64_t nextSerial = 1;
    bool structureDirty = true;
    std::uint64_t watchedSeen = 0;  // the last watched change the static colliders were checked for

    std::map<std::pair<std::uint64_t, std::uint64_t>, TriggerPair> triggerPairs;
    std::map<std::pair<std::uint64_t, std::uint64_t>, ContactPair> contactPairs;
    std::vector<TriggerEvent> queuedExits;  // from colliders and bodies that left the world
    std::vector<TriggerEvent> stepTriggers;
    std::vector<CollisionEvent> stepCollisions;

    // What rays are cast against, sorted once whenever colliders come, go or move: the
    // moving objects (bodies and the triggers riding on them) one by one, static boxes by
    // column, static triangle meshes through their own columns, other static shapes singly.
    // Solid boxes and trigger boxes are kept apart, so that rays passing through triggers
    // never look at them.
    struct BoxSet {
        std::vector<RayBox> boxes;
        std::vector<ColumnGrid::Box> bounds;
        ColumnGrid grid;
    };
    // A moving object with its boxes laid out for ray tests, kept while its pose and its
    // compound's children stay the same (the few rays of one step share them).
    struct RayMover {
        explicit RayMover(btCollisionObject* o) : object(o) {}
        btCollisionObject* object;
        const btCollisionShape* shape = nullptr;
        btTransform seen;
        int revision = -1;
        bool known = false, boxesOnly = false;
        std::vector<std::pair<RayBox, int>> boxes;  // with the compound child index, or -1
        btVector3 lo, hi;  // around the boxes, when it is made of boxes only
    };
    bool raysDirty = true;
    BoxSet solidBoxes, triggerBoxes;
    std::vector<RayMover> rayMovers;
    std::vector<ColliderEntry*> rayMeshes, rayOthers;
    std::vector<ColumnGrid::Box> meshBounds;  // of rayMeshes, in the world
    MeshRays meshRays;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> meshRaysOf;  // serial, shape version
    bool meshRaysStale = true;

    void sortRayTargets() {
        rayMovers.clear();
        rayMeshes.clear();
        rayOthers.clear();
        for (BoxSet* set : {&solidBoxes, &triggerBoxes}) {
            set->boxes.clear();
            set->bounds.clear();
        }
        for (auto& be : bodies)
            if (be->inWorld) rayMovers.emplace_back(be->body.get());
        for (auto& cp : colliders) {
            ColliderEntry& ce = *cp;
            if (!ce.object) continue;  // a child of its body's compound
            if (ce.body) {
                rayMovers.emplace_back(ce.object.get());
                continue;
            }
            switch (ce.shape->getShapeType()) {
                case TRIANGLE_MESH_SHAPE_PROXYTYPE:
                    rayMeshes.push_back(&ce);
                    break;
                case BOX_SHAPE_PROXYTYPE: {
                    BoxSet& set = ce.trigger ? triggerBoxes : solidBoxes;
                    const btTransform& t = ce.object->getWorldTransform();
                    ColumnGrid::Box b;
                    ce.shape->getAabb(t, b.min, b.max);
                    set.bounds.push_back(b);
                    set.boxes.push_back(
                        rayBoxOf(static_cast<const btBoxShape&>(*ce.shape), t, &ce));
                    break;
                }
                case EMPTY_SHAPE_PROXYTYPE:
                    break;
                default:
                    rayOthers.push_back(&ce);
            }
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> meshes;
        for (auto* ce : rayMeshes) meshes.emplace_back(ce->serial, ce->shapeVersion);
        if (meshes != meshRaysOf) {
            meshRaysOf = std::move(meshes);
            meshRaysStale = true;
        }
        for (BoxSet* set : {&solidBoxes, &triggerBoxes}) set->grid.build(set->bounds, kBoxColumn);
        // Each static mesh's place among them and its box as Bullet works it out, for the
        // narrow phase's look at craft near the meshes.
        for (auto& cp : colliders) cp->rayMesh = -1;
        meshBounds.resize(rayMeshes.size());
        for (size_t i = 0; i < rayMeshes.size(); ++i) {
            ColliderEntry& ce = *rayMeshes[i];
            ce.rayMesh = int(i);
            ce.shape->getAabb(ce.object->getWorldTransform(), meshBounds[i].min, meshBounds[i].max);
        }
        raysDirty = false;
    }

    // The static meshes' triangles are sorted at the first ray after they changed.
    // Meanwhile the worker threads build the meshes' collision trees (or read them back from
    // the cache), smallest first, which the first steps' contacts would otherwise wait for; a
    // tree not begun by the time the columns are done is left for when something first
    // touches its mesh.
    void refreshMeshRays() {
        if (!meshRaysStale) return;
        std::vector<MeshRays::Mesh> list;
        for (auto* ce : rayMeshes)
            list.push_back({&ce->meshVertices, &ce->meshIndices, ce->object->getWorldTransform()});
        std::vector<ColliderEntry*> bySize = rayMeshes;
        std::stable_sort(bySize.begin(), bySize.end(), [](auto* a, auto* b) {
            return a->meshIndices.size() < b->meshIndices.size();
        });
        {
            WorkerPool::Spare trees(WorkerPool::shared(), int(bySize.size()), [&bySize](int i) {
                static_cast<const LazyMeshShape*>(bySize[i]->shape.get())->ensureTree();
            });
            meshRays.buildOrRead(list, LazyMeshShape::collisionCacheDir());
        }
        meshRaysStale = false;
    }

    // True when the mover is made of boxes only; its boxes are then up to date.
    static bool moverBoxes(RayMover& mv) {
        const btCollisionShape* shape = mv.object->getCollisionShape();
        const btTransform& world = mv.object->getWorldTransform();
        const auto* compound = shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE
                                   ? static_cast<const btCompoundShape*>(shape)
                                   : nullptr;
        const int revision = compound ? compound->getUpdateRevision() : 0;
        if (mv.known && shape == mv.shape && revision == mv.revision && world == mv.seen)
            return mv.boxesOnly;
        mv.known = true;
        mv.shape = shape;
        mv.revision = revision;
        mv.seen = world;
        mv.boxes.clear();
        mv.boxesOnly = true;
        auto add = [&](const btCollisionShape* part, const btTransform& t, int child) {
            if (part->getShapeType() != BOX_SHAPE_PROXYTYPE) {
                mv.boxesOnly = false;
                return;
            }
            mv.boxes.emplace_back(rayBoxOf(*static_cast<const btBoxShape*>(part), t, nullptr),
                                  child);
        };
        if (compound) {
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                add(compound->getChildShape(i), world * compound->getChildTransform(i), i);
        } else {
            add(shape, world, -1);
        }
        // The rays' own box around the boxes, a centimetre wider so that a ray grazing a box
        // never misses this one: Bullet's box of the object is rebuilt by the collision
        // detection, which may be running on another thread while rays are cast.
        mv.lo.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        mv.hi = -mv.lo;
        for (const auto& [b, child] : mv.boxes)
            for (int j = 0; j < 3; ++j) {
                float r = kMoverBoxPad;
                for (int i = 0; i < 3; ++i) r += std::fabs(b.axis[i][j]) * b.half[i];
                mv.lo[j] = std::min(float(mv.lo[j]), b.centre[j] - r);
                mv.hi[j] = std::max(float(mv.hi[j]), b.centre[j] + r);
            }
        return mv.boxesOnly;
    }

    // Which boxes and triangles the ray in hand has tested, one set per thread.
    struct RayScratch {
        QueryMarks solid, trigger, mesh;
    };
    static RayScratch& scratch() {
        static thread_local RayScratch s;
        return s;
    }

    // Counts changes to what rays see: each sync and each simulation step. Everything else
    // that changes it marks the structure dirty first.
    std::uint64_t epoch = 0;

    // The rays planned for the coming FixedUpdate with their answers, good while the epoch
    // is the one they were cast in and the structure is clean. A ray, its answer and where
    // it is with it fill one cache line, which one thread writes and the game thread reads.
    struct alignas(64) Answer {
        Vec3 origin, direction;
        float maxDistance = 0;
        std::atomic<int> state{0};  // 0 unclaimed, 1 being cast, 2 answered
        RayResult result;
        bool hitTriggers = true;
    };
    static_assert(sizeof(Answer) == 64);
    std::vector<std::pair<Ref<Component>, RayPlanner*>> planners;
    std::vector<PlannedRay> planned;
    std::unique_ptr<Answer[]> answers;
    int answerCount = 0, answerCapacity = 0;
    std::vector<int> answerTable;  // open addressing by rayHash: an index into answers, or -1
    std::uint64_t answersEpoch = 0;
    bool answersReady = false;

    static bool sameRay(const Answer& a, Vec3 origin, Vec3 direction, float maxDistance,
                        bool hitTriggers) {
        auto same = [](float x, float y) {
            return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
        };
        return same(a.origin.x, origin.x) && same(a.origin.y, origin.y) &&
               same(a.origin.z, origin.z) && same(a.direction.x, direction.x) &&
               same(a.direction.y, direction.y) && same(a.direction.z, direction.z) &&
               same(a.maxDistance, maxDistance) && a.hitTriggers == hitTriggers;
    }
    static std::uint32_t rayHash(Vec3 origin, Vec3 direction, float maxDistance) {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (float f :
             {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z, maxDistance})
            h = (h ^ std::bit_cast<std::uint32_t>(f)) * 0x100000001b3ull;
        return std::uint32_t(h ^ (h >> 29));
    }
    const Answer* answerFor(Vec3 origin, Vec3 direction, float maxDistance, bool hitTriggers) {
        if (!answersReady || structureDirty || epoch != answersEpoch) return nullptr;
        const std::uint32_t mask = std::uint32_t(answerTable.size() - 1);
        for (std::uint32_t i = rayHash(origin, direction, maxDistance) & mask;;
             i = (i + 1) & mask) {
            const int a = answerTable[i];
            if (a < 0) return nullptr;
            if (sameRay(answers[a], origin, direction, maxDistance, hitTriggers))
                return &answerAhead(a);
        }
    }

    // Work started as a step ends, for the coming step, run by the worker threads while the
    // game goes on: the planned rays and the collision detection. Anything that changes the
    // world first finishes it (finishAhead).
    struct Ahead {
        int rays = 0;
        std::atomic<int> next{0};  // the next ray to claim
        std::atomic<int> raysDone{0};
        // The first worker thread to start takes the detection. A ray is claimed by whoever
        // gets to it first: another worker thread, or the game thread when it asks for a ray
        // nobody has taken up yet.
        std::atomic<bool> detectionClaimed{false}, detectionDone{false};
        // The detection's narrow phase is shared out pair by pair, once its pairs are found;
        // whoever finishes the last pair ends the detection.
        int pairs = 0;
        std::atomic<bool> pairsOpen{false};
        // The rays are planned while the detection runs: `rays` and the answers are set
        // when this is.
        std::atomic<bool> raysOpen{false};
        std::atomic<int> nextPair{0}, pairsDone{0};
        bool backward = false;  // the worker threads take the rays last first
        bool offered = false;   // the worker threads have it
        bool pending = false;   // some of it may be unclaimed or running
    } ahead;
    bool syncChanged = true;  // the last sync moved, added or rebuilt something

    // The coming step's collision detection: its pairs found here, their narrow phase shared
    // out (runPairs).
    void detect() {
        Impl* saved = stepping;
        stepping = this;
        world.updateAabbs();
        world.computeOverlappingPairs();
        stepping = saved;
        btOverlappingPairCache* cache = world.getPairCache();
        // A mesh's tree is built when first needed: for pairs on several threads, now.
        auto growTrees = [](const btCollisionShape* shape) {
            if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
                static_cast<const LazyMeshShape*>(shape)->ensureTree();
        };
        for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
            const btBroadphasePair& pair = cache->getOverlappingPairArrayPtr()[i];
            for (const btBroadphaseProxy* proxy : {pair.m_pProxy0, pair.m_pProxy1}) {
                const btCollisionShape* shape =
                    static_cast<const btCollisionObject*>(proxy->m_clientObject)
                        ->getCollisionShape();
                growTrees(shape);
                if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
                    auto* compound = static_cast<const btCompoundShape*>(shape);
                    for (int c = 0; c < compound->getNumChildShapes(); ++c)
                        growTrees(compound->getChildShape(c));
                }
            }
        }
        dispatcher.begin(cache, world.getDispatchInfo());
        ahead.pairs = dispatcher.size();
        ahead.nextPair.store(0, std::memory_order_relaxed);
        ahead.pairsDone.store(0, std::memory_order_relaxed);
        if (ahead.pairs == 0) {
            endDetection();
            return;
        }
        ahead.pairsOpen.store(true, std::memory_order_release);
        runPairs();
    }
    void endDetection() {
        dispatcher.end();
        ahead.detectionDone.store(true, std::memory_order_release);
    }
    void runPairs() {
        Impl* saved = stepping;
        stepping = this;
        for (int i = ahead.nextPair.fetch_add(1); i < ahead.pairs;
             i = ahead.nextPair.fetch_add(1)) {
            dispatcher.runPair(i);
            if (ahead.pairsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == ahead.pairs)
                endDetection();
        }
        stepping = saved;
    }
    void claimDetection() {
        if (ahead.detectionClaimed.load() || ahead.detectionClaimed.exchange(true)) return;
        detect();
    }
    // Takes pairs of the detection another thread has claimed, once it has found them.
    void helpDetection() {
        for (WorkerPool::Backoff b; !ahead.pairsOpen.load(std::memory_order_acquire);) {
            if (ahead.detectionDone.load(std::memory_order_acquire)) return;
            b.wait();
        }
        runPairs();
    }
    void castAhead(int i) {
        castAnswer(i);
        ahead.raysDone.fetch_add(1, std::memory_order_release);
    }
    bool claimRay(int i) {
        int expected = 0;
        return answers[i].state.load(std::memory_order_relaxed) == 0 &&
               answers[i].state.compare_exchange_strong(expected, 1);
    }
    // The game thread asks for the rays from the first on. With two or more threads free for
    // rays they keep ahead of it in the same order; one thread alone would keep the game
    // thread waiting for each ray it has just begun, so it takes them from the last one
    // back and the two meet once.
    void claimRays() {
        for (int k = ahead.next.fetch_add(1); k < ahead.rays; k = ahead.next.fetch_add(1)) {
            const int i = ahead.backward ? ahead.rays - 1 - k : k;
            if (claimRay(i)) castAhead(i);
        }
    }
    // The answer to planned ray i, cast here if no worker thread has taken it up yet.
    const Answer& answerAhead(int i) {
        if (ahead.pending && answers[i].state.load(std::memory_order_acquire) != 2) {
            if (claimRay(i)) castAhead(i);
            for (WorkerPool::Backoff b; answers[i].state.load(std::memory_order_acquire) != 2;)
                b.wait();
        }
        return answers[i];
    }
    static void aheadTask(void* ctx) {
        Impl& m = *static_cast<Impl*>(ctx);
        m.claimDetection();
        for (WorkerPool::Backoff b; !m.ahead.raysOpen.load(std::memory_order_acquire);) b.wait();
        m.claimRays();
        m.helpDetection();
    }
    void finishAhead() {
        if (!ahead.pending) return;
        claimRays();
        claimDetection();
        helpDetection();
        for (WorkerPool::Backoff b; ahead.raysDone.load(std::memory_order_acquire) < ahead.rays ||
                                    !ahead.detectionDone.load(std::memory_order_acquire);)
            b.wait();
        if (ahead.offered) WorkerPool::shared().settle();
        ahead.offered = ahead.pending = false;
    }

    // Brings what rays see up to date and takes the planners' rays for the coming fixed
    // update, their answers still to be cast. None while something rays may hit is neither a
    // box nor a static mesh: a ray at it reads Bullet's own structures, which the collision
    // detection may be changing on another thread.
    int planAnswers() {
        prepareRayTargets();
        return planRays();
    }
    void prepareRayTargets() {
        if (raysDirty) sortRayTargets();
        refreshMeshRays();
    }
    // The planning alone, with the ray targets up to date. It runs beside a collision
    // detection ahead, which reads the targets but not the planned rays.
    int planRays() {
        answersReady = false;
        planned.clear();
        std::erase_if(planners, [](const auto& e) { return !e.first; });
        bool plain = rayOthers.empty();
        for (RayMover& mv : rayMovers) plain = moverBoxes(mv) && plain;
        if (plain)
            for (auto& [c, p] : planners)
                if (c && c->isActiveAndEnabled()) p->planRays(planned);
        const int n = int(planned.size());
        if (n > answerCapacity) {
            answerCapacity = std::max(n, 2 * answerCapacity);
            answers = std::make_unique<Answer[]>(answerCapacity);
        }
        answerCount = n;
        for (int i = 0; i < n; ++i) {
            Answer& a = answers[i];
            a.origin = planned[i].origin;
            a.direction = planned[i].direction;
            a.maxDistance = planned[i].maxDistance;
            a.hitTriggers = planned[i].hitTriggers;
            a.state.store(0, std::memory_order_relaxed);
        }
        indexAnswers();
        answersEpoch = epoch;
        answersReady = true;
        return n;
    }
    void castAnswer(int i) {
        Answer& a = answers[i];
        castRay(a.origin, a.direction, a.maxDistance, a.result, a.hitTriggers, scratch(), true);
        a.state.store(2, std::memory_order_release);
    }
    void indexAnswers() {
        size_t size = 16;
        while (size < 2 * size_t(answerCount)) size *= 2;
        answerTable.assign(size, -1);
        const std::uint32_t mask = std::uint32_t(size - 1);
        for (int i = 0; i < answerCount; ++i) {
            const Answer& r = answers[i];
            std::uint32_t at = rayHash(r.origin, r.direction, r.maxDistance) & mask;
            while (answerTable[at] >= 0) at = (at + 1) & mask;
            answerTable[at] = int(i);
        }
    }

    // The nearest hit of a ray against the world as it stands; the world must be in sync and
    // its ray targets sorted. With `moversFresh` every mover is known to be boxes only and
    // laid out for its pose, and there are no other shapes: the cast then only reads the
    // world, and threads may cast side by side.
    bool castRay(Vec3 origin, Vec3 direction, float maxDistance, RayResult& result,
                 bool hitTriggers, RayScratch& scratch, bool moversFresh);
    // The hit as callers see it, for a ray cast with these arguments.
    static void fillHit(const RayResult& r, Vec3 origin, Vec3 direction, RaycastHit& hit) {
        Collider* c = r.entry->col;
        hit.collider = c;
        hit.rigidbody = r.entry->body ? r.entry->body->rb : nullptr;
        hit.object = &c->gameObject();
        hit.transform = &c->transform();
        hit.distance = r.distance;
        hit.point = origin + direction.normalized() * r.distance;
        hit.normal = r.normal;
    }

    // A craft and a static mesh with nothing of the mesh near the craft: Bullet would walk the
    // mesh's tree, find nothing and change nothing, so the pair is passed over. Only while
    // the pair's one contact manifold is empty, its compound is as it was when the pair last
    // ran, and the craft's box is inside the mesh's bounds (else Bullet would drop the pair's
    // child algorithm): then skipping it leaves Bullet exactly where running it would.
    static thread_local Impl* stepping;  // the world Bullet is stepping
    std::vector<std::pair<const btCollisionAlgorithm*, int>> pairRevisions;
    // Pairs that ran for the first time in a batch, entered when it ends, in pair order.
    struct NewRevision {
        int pair;
        const btCollisionAlgorithm* algorithm;
        int revision;
    };
    std::mutex newRevisionsLock;
    std::vector<NewRevision> newRevisions;
    // Each collision detection is a round; the meshes near each craft are looked up once a
    // round for all of the craft's pairs, by each thread that runs them.
    std::uint64_t detectionRound = 0;
    static std::uint64_t nextRound() {
        static std::atomic<std::uint64_t> rounds{0};
        return ++rounds;
    }

    // The mesh and the one-box compound of a pair, when it is such a pair.
    static bool meshAndCraft(const btBroadphasePair& pair, const btCollisionObject*& mesh,
                             const btCollisionObject*& craft) {
        auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (a->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            mesh = a;
            craft = b;
        } else if (b->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            mesh = b;
            craft = a;
        } else {
            return false;
        }
        const btCollisionShape* s = craft->getCollisionShape();
        if (s->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
        auto* compound = static_cast<const btCompoundShape*>(s);
        return compound->getNumChildShapes() == 1 &&
               compound->getChildShape(0)->getShapeType() == BOX_SHAPE_PROXYTYPE;
    }

    int* revisionOf(const btCollisionAlgorithm* algorithm) {
        for (auto& [a, r] : pairRevisions)
            if (a == algorithm) return &r;
        return nullptr;
    }

    bool idleMeshPair(btBroadphasePair& pair, const btCollisionObject* mesh,
                      const btCollisionObject* craft) {
        if (!pair.m_algorithm || raysDirty || meshRaysStale) return false;
        if (mesh->getUserIndex() != kColliderObject) return false;
        const int index = static_cast<const ColliderEntry*>(mesh->getUserPointer())->rayMesh;
        if (index < 0 || index >= 63) return false;
        auto* compound = static_cast<const btCompoundShape*>(craft->getCollisionShape());
        const int* seen = revisionOf(pair.m_algorithm);
        if (!seen || *seen != compound->getUpdateRevision()) return false;
        static thread_local btManifoldArray manifoldScratch;
        manifoldScratch.resize(0);
        pair.m_algorithm->getAllContactManifolds(manifoldScratch);
        if (manifoldScratch.size() != 1 || manifoldScratch[0]->getNumContacts() != 0) return false;
        // Each craft's box, and the meshes near it, are worked out once a round by each thread
        // that runs the craft's pairs: a craft is in a pair with every mesh.
        struct Craft {
            const btCollisionObject* object;
            btVector3 lo, hi;
            std::uint64_t near;
        };
        struct Known {
            std::uint64_t round = 0;
            std::vector<Craft> crafts;
        };
        static thread_local Known known;
        if (known.round != detectionRound) {
            known.round = detectionRound;
            known.crafts.clear();
        }
        auto it = std::find_if(known.crafts.begin(), known.crafts.end(),
                               [craft](const Craft& c) { return c.object == craft; });
        if (it == known.crafts.end()) {
            Craft c{craft, {}, {}, 0};
            compound->getChildShape(0)->getAabb(
                craft->getWorldTransform() * compound->getChildTransform(0), c.lo, c.hi);
            // Well past Bullet's reach (the box's margin and contact threshold, centimetres).
            const btVector3 reach(kIdleMeshReach, kIdleMeshReach, kIdleMeshReach);
            c.near = meshRays.meshesNear(c.lo - reach, c.hi + reach);
            known.crafts.push_back(c);
            it = known.crafts.end() - 1;
        }
        const ColumnGrid::Box& bounds = meshBounds[size_t(index)];
        if (!TestAabbAgainstAabb2(it->lo, it->hi, bounds.min, bounds.max)) return false;
        return !(it->near & (std::uint64_t(1) << index));
    }

    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
        Impl* m = stepping;
        const btCollisionObject *mesh = nullptr, *craft = nullptr;
        const bool craftOnMesh = m && meshAndCraft(pair, mesh, craft);
        if (craftOnMesh && m->idleMeshPair(pair, mesh, craft)) return;
        LazyMeshShape::nearCallback(pair, dispatcher, info);
        if (!craftOnMesh || !pair.m_algorithm) return;
        const int revision =
            static_cast<const btCompoundShape*>(craft->getCollisionShape())->getUpdateRevision();
        // Each pair writes only its own entry; the list itself grows when the batch ends.
        if (int* r = m->revisionOf(pair.m_algorithm)) {
            *r = revision;
            return;
        }
        std::lock_guard<std::mutex> hold(m->newRevisionsLock);
        m->newRevisions.push_back({m->dispatcher.pairInHand(), pair.m_algorithm, revision});
    }
    void enterNewRevisions() {
        std::sort(newRevisions.begin(), newRevisions.end(),
                  [](const NewRevision& a, const NewRevision& b) { return a.pair < b.pair; });
        for (const NewRevision& n : newRevisions) {
            // Pairs come and go; a freed algorithm's place may be taken by a new one, whose
            // first run makes its entry right.
            if (pairRevisions.size() > 256) pairRevisions.clear();
            pairRevisions.emplace_back(n.algorithm, n.revision);
        }
        newRevisions.clear();
    }

    Impl() {
        dispatcher.world = this;
        world.getPairCache()->setOverlapFilterCallback(&filter);
        dispatcher.setNearCallback(&Impl::nearCallback);
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, 0, 0));
        // Boxes for pair finding from where things are, not swept toward where this step's
        // forces will take them: the pairs of a step are then known as the step before ends.
        world.getDispatchInfo().m_useContinuous = false;
    }
};

thread_local PhysicsWorld::Impl* PhysicsWorld::Impl::stepping = nullptr;

void PhysicsWorld::setCollisionCacheDir(std::optional<std::string> dir) {
    LazyMeshShape::setCollisionCacheDir(std::move(dir));
}

int PhysicsWorld::treesReadFromCache() { return LazyMeshShape::treesRead(); }
int PhysicsWorld::rayGridsReadFromCache() { return MeshRays::gridsRead(); }
void PhysicsWorld::setBodyIslandPass(bool on) { DetectAheadWorld::bodyIslandPass.store(on); }

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {
    // Objects that outlived an earlier scene are already active here: take them in.
    for (auto& o : scene_.objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        for (auto* rb : o->getComponents<Rigidbody>())
            if (rb->enabled() && !rb->world_) addBody(*rb);
        for (auto* c : o->getComponents<Collider>())
            if (c->enabled() && !c->world_) addCollider(*c);
        for (auto* b : o->getComponents<BoxCollider2D>())
            if (b->enabled() && !b->world_) add2D(*b);
    }
}

PhysicsWorld::~PhysicsWorld() {
    Impl& m = *impl_;
    m.finishAhead();
    for (auto& ce : m.colliders) {
        if (ce->object) m.world.removeCollisionObject(ce->object.get());
        ce->col->world_ = nullptr;
        ce->col->entry_ = nullptr;
    }
    for (auto& be : m.bodies) {
        if (be->inWorld) m.world.removeRigidBody(be->body.get());
        be->rb->world_ = nullptr;
        be->rb->entry_ = nullptr;
    }
    for (auto* b : m.boxes2D) b->world_ = nullptr;
    m.colliders.clear();
    m.bodies.clear();
}

void PhysicsWorld::setGravity(Vec3 g) { gravity_ = g; }

size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }

// ---- registration ----

void PhysicsWorld::addCollider(Collider& c) {
    impl_->finishAhead();
    if (c.world_ == this) return;
    auto ce = std::make_unique<ColliderEntry>();
    ce->col = &c;
    ce->serial = impl_->nextSerial++;
    c.world_ = this;
    c.entry_ = ce.get();
    impl_->colliders.push_back(std::move(ce));
    impl_->structureDirty = true;
}

namespace {

// Takes a collider out of its body's compound or out of the world.
void detachCollider(btDiscreteDynamicsWorld& world, ColliderEntry& ce) {
    if (ce.inCompound && ce.body) {
        ce.body->compound->removeChildShape(ce.shape.get());
        ce.body->dirty = true;
    }
    ce.inCompound = false;
    ce.childIndex = -1;
    if (ce.object) {
        world.removeCollisionObject(ce.object.get());
        ce.object.reset();
    }
}

TriggerEvent exitOf(const TriggerPair& p, std::pair<std::uint64_t, std::uint64_t> key) {
    return TriggerEvent{false, key, p.trigger, p.other, p.triggerBody, p.otherBody};
}

}  // namespace

void PhysicsWorld::removeCollider(Collider& c, bool silent) {
    impl_->finishAhead();
    Impl& m = *impl_;
    ColliderEntry* ce = c.entry_;
    c.world_ = nullptr;
    c.entry_ = nullptr;
    if (!ce) return;
    detachCollider(m.world, *ce);
    for (auto it = m.triggerPairs.begin(); it != m.triggerPairs.end();) {
        bool involved = it->first.first == ce->serial || it->first.second == ce->serial ||
                        it->second.other.ptrUnchecked() == &c;
        if (!involved) {
            ++it;
            continue;
        }
        if (!silent && it->second.delivered) m.queuedExits.push_back(exitOf(it->second, it->first));
        it = m.triggerPairs.erase(it);
    }
    for (auto it = m.contactPairs.begin(); it != m.contactPairs.end();)
        if (it->first.first == ce->serial || it->first.second == ce->serial)
            it = m.contactPairs.erase(it);
        else
            ++it;
    auto& list = m.colliders;
    list.erase(std::remove_if(list.begin(), list.end(), [ce](auto& p) { return p.get() == ce; }),
               list.end());
    m.structureDirty = true;
}

void PhysicsWorld::flushExitsOf(Collider& c) {
    Impl& m = *impl_;
    std::vector<TriggerEvent> now;
    auto& q = m.queuedExits;
    for (auto it = q.begin(); it != q.end();) {
        if (it->trigger.get() == &c || it->other.get() == &c) {
            now.push_back(std::move(*it));
            it = q.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& e : now) {
        Collider* trig = e.trigger.get();
        Collider* other = e.other.get();
        if (!trig || !other) continue;
        sendToSide(trig, e.triggerBody.get(), [other](Component& r) { r.OnTriggerExit(*other); });
        sendToSide(other, e.otherBody.get(), [trig](Component& r) { r.OnTriggerExit(*trig); });
    }
}

BodyEntry* PhysicsWorld::addBody(Rigidbody& rb) {
    impl_->finishAhead();
    if (rb.world_ == this) return rb.entry_;
    Impl& m = *impl_;
    auto be = std::make_unique<BodyEntry>();
    be->rb = &rb;
    be->serial = m.nextSerial++;
    be->compound = std::make_unique<btCompoundShape>();
    be->mass = std::max(rb.mass, 1.0e-6f);
    be->kinematic = rb.isKinematic;
    btRigidBody::btRigidBodyConstructionInfo info(be->kinematic ? 0 : be->mass, nullptr,
                                                  be->compound.get(), btVector3(1, 1, 1));
    be->body = std::make_unique<btRigidBody>(info);
    btRigidBody& b = *be->body;
    b.setUserPointer(be.get());
    b.setUserIndex(kBodyObject);
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    if (be->kinematic)
        b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setActivationState(DISABLE_DEACTIVATION);
    Vec3 p = rb.transform().position();
    Quat q = rb.transform().rotation();
    b.setWorldTransform(makeTransform(p, q));
    b.setInterpolationWorldTransform(b.getWorldTransform());
    be->lastPos = p;
    be->lastRot = q;
    be->poseKnown = true;
    if (!rb.everInWorld_ && !be->kinematic) {
        b.setLinearVelocity(toBt(rb.pendingVelocity_));
        b.setAngularVelocity(toBt(rb.pendingAngularVelocity_));
    }
    rb.everInWorld_ = true;
    rb.pendingVelocity_ = {};
    rb.pendingAngularVelocity_ = {};
    m.world.addRigidBody(&b);
    be->inWorld = true;
    rb.world_ = this;
    rb.entry_ = be.get();
    BodyEntry* out = be.get();
    m.bodies.push_back(std::move(be));
    m.structureDirty = true;
    return out;
}

void PhysicsWorld::removeBody(Rigidbody& rb, bool silent) {
    impl_->finishAhead();
    Impl& m = *impl_;
    BodyEntry* be = rb.entry_;
    rb.world_ = nullptr;
    rb.entry_ = nullptr;
    rb.pendingVelocity_ = {};
    rb.pendingAngularVelocity_ = {};
    if (!be) return;
    // Its colliders fall back to the next body up, or become static, at the next sync.
    for (auto& ce : m.colliders)
        if (ce->body == be) {
            detachCollider(m.world, *ce);
            ce->body = nullptr;
            ce->built = false;
        }
    if (be->inWorld) m.world.removeRigidBody(be->body.get());
    for (auto it = m.triggerPairs.begin(); it != m.triggerPairs.end();) {
        if (it->first.second != be->serial) {
            ++it;
            continue;
        }
        if (!silent && it->second.delivered) m.queuedExits.push_back(exitOf(it->second, it->first));
        it = m.triggerPairs.erase(it);
    }
    for (auto it = m.contactPairs.begin(); it != m.contactPairs.end();)
        if (it->first.first == be->serial || it->first.second == be->serial)
            it = m.contactPairs.erase(it);
        else
            ++it;
    auto& list = m.bodies;
    list.erase(std::remove_if(list.begin(), list.end(), [be](auto& p) { return p.get() == be; }),
               list.end());
    m.structureDirty = true;
}

void PhysicsWorld::markChanged() { impl_->structureDirty = true; }

void PhysicsWorld::add2D(BoxCollider2D& c) {
    if (c.world_ == this) return;
    c.world_ = this;
    c.serial_ = impl_->nextSerial++;
    impl_->boxes2D.push_back(&c);
}

void PhysicsWorld::remove2D(BoxCollider2D& c) {
    auto& v = impl_->boxes2D;
    v.erase(std::remove(v.begin(), v.end(), &c), v.end());
    c.world_ = nullptr;
}

// ---- shapes ----

namespace {

std::vector<float> signatureOf(const Collider& c, const BodyEntry* body) {
    Vec3 s = absVec(c.transform().lossyScale());
    const Collider::ShapeKey k = c.shapeKey();
    switch (k.kind) {
        case 0:
            return {0, std::fabs(k.v[0]) * s.x, std::fabs(k.v[1]) * s.y, std::fabs(k.v[2]) * s.z};
        case 1:
            return {1, std::fabs(k.v[0]) * maxAbs(s)};
        case 2:
            return {2, std::fabs(k.v[0]), std::fabs(k.v[1]), k.v[2], s.x, s.y, s.z};
        case 3: {
            bool hull = body && !body->kinematic;
            return {3, float(k.version), s.x, s.y, s.z, hull ? 1.0f : 0.0f};
        }
        default:
            return {-1};
    }
}

void buildShape(ColliderEntry& ce) {
    const Collider& c = *ce.col;
    Vec3 s = absVec(c.transform().lossyScale());
    ce.meshArray.reset();
    ce.meshVertices.clear();
    ce.meshIndices.clear();
    const auto& sig = ce.signature;
    if (sig[0] == 0) {
        btVector3 half(std::max(sig[1], 1e-4f) * 0.5f, std::max(sig[2], 1e-4f) * 0.5f,
                       std::max(sig[3], 1e-4f) * 0.5f);
        auto box = std::make_unique<btBoxShape>(half);
        // Keep the margin inside small boxes so the shape keeps its size.
        box->setMargin(std::min(0.04f, half.minAxis() * 0.5f));
        box->setImplicitShapeDimensions(
            half - btVector3(box->getMargin(), box->getMargin(), box->getMargin()));
        ce.shape = std::move(box);
    } else if (sig[0] == 1) {
        ce.shape = std::make_unique<btSphereShape>(std::max(sig[1], 1e-4f));
    } else if (sig[0] == 2) {
        auto& cp = static_cast<const CapsuleCollider&>(c);
        int axis = std::clamp(cp.direction, 0, 2);
        float along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
        float across = axis == 0   ? std::max(s.y, s.z)
                       : axis == 1 ? std::max(s.x, s.z)
                                   : std::max(s.x, s.y);
        float r = std::max(std::fabs(cp.radius) * across, 1e-4f);
        float h = std::max(std::fabs(cp.height) * along - 2 * r, 0.0f);
        if (axis == 0)
            ce.shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (axis == 1)
            ce.shape = std::make_unique<btCapsuleShape>(r, h);
        else
            ce.shape = std::make_unique<btCapsuleShapeZ>(r, h);
    } else if (sig[0] == 3) {
        auto& mc = static_cast<const MeshCollider&>(c);
        const auto& v = mc.vertices();
        const auto& idx = mc.indices();
        if (idx.empty()) {
            ce.shape = std::make_unique<btEmptyShape>();
        } else if (sig[5] != 0) {
            auto hull = std::make_unique<btConvexHullShape>();
            for (int i : idx) hull->addPoint(toBt(scale(v[i], s)), false);
            hull->recalcLocalAabb();
            ce.shape = std::move(hull);
        } else {
            ce.meshVertices.reserve(v.size() * 3);
            for (Vec3 p : v) {
                Vec3 q = scale(p, s);
                ce.meshVertices.insert(ce.meshVertices.end(), {q.x, q.y, q.z});
            }
            ce.meshIndices = idx;
            ce.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                int(idx.size() / 3), ce.meshIndices.data(), int(3 * sizeof(int)), int(v.size()),
                ce.meshVertices.data(), int(3 * sizeof(float)));
            ce.shape = std::make_unique<LazyMeshShape>(ce.meshArray.get());
        }
    } else {
        ce.shape = std::make_unique<btEmptyShape>();
    }
    ce.shape->setUserPointer(&ce);
}

// Pose of a collider's shape in its body object's unscaled frame.
void poseInBody(const Collider& c, const Rigidbody& rb, Vec3& pos, Quat& rot) {
    Vec3 wp;
    Quat wr;
    shapeWorldPose(c, wp, wr);
    Quat br = rb.transform().rotation();
    Quat inv = br.inverse();
    pos = inv * (wp - rb.transform().position());
    rot = (inv * wr).normalized();
}

}  // namespace

// ---- sync ----

// The nearest Rigidbody in this world on the collider's object or above it.
BodyEntry* PhysicsWorld::bodyFor(const Collider& c) const {
    for (const SceneObject* o = &c.gameObject(); o; o = o->parent()) {
        if (!o->getComponent<Rigidbody>()) continue;  // remembered per object: the usual case
        for (const auto& comp : o->components())
            if (auto* rb = dynamic_cast<const Rigidbody*>(comp.get()))
                if (rb->entry_ && rb->world_ == this) return rb->entry_;
    }
    return nullptr;
}

// NOLINTNEXTLINE(readability-function-size): temporary, while it is split into its phases.
void PhysicsWorld::sync() {
    Impl& m = *impl_;
    m.finishAhead();
    ++m.epoch;
    bool moved = false;
    // Body settings.
    for (auto& bp : m.bodies) {
        BodyEntry& be = *bp;
        Rigidbody& rb = *be.rb;
        float mass = std::max(rb.mass, 1.0e-6f);
        if (rb.isKinematic != be.kinematic) {
            m.world.removeRigidBody(be.body.get());
            be.kinematic = rb.isKinematic;
            int flags = be.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
            if (be.kinematic) {
                flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
                be.body->setLinearVelocity(btVector3(0, 0, 0));
                be.body->setAngularVelocity(btVector3(0, 0, 0));
            }
            be.body->setCollisionFlags(flags);
            m.world.addRigidBody(be.body.get());
            be.body->setActivationState(DISABLE_DEACTIVATION);
            be.dirty = true;
        }
        if (mass != be.mass) {
            be.mass = mass;
            be.dirty = true;
        }
        if (rb.useGravity != be.gravity || gravity_ != be.gravityValue) {
            be.gravity = rb.useGravity;
            be.gravityValue = gravity_;
            be.body->setGravity(be.gravity ? toBt(gravity_) : btVector3(0, 0, 0));
        }
    }
    // Colliders: shape, owner and pose. One that nothing touched since the last look (its
    // transforms up the hierarchy, its shape fields, no body or collider come or gone) is
    // passed over.
    const bool rescan = m.structureDirty;
    if (rescan) m.raysDirty = true;
    // Static colliders watch their transforms and those above them: while none of those
    // changed, their poses need no look up the hierarchy.
    const bool staticsStill = !rescan && Transform::lastWatchedChange() <= m.watchedSeen;
    for (auto& cp : m.colliders) {
        ColliderEntry& ce = *cp;
        Collider& c = *ce.col;
        const bool still = staticsStill && ce.built && !ce.body;
        const std::uint64_t stamp = still ? ce.seenStamp : c.transform().hierarchyStamp();
        const Collider::ShapeKey key = c.shapeKey();
        if (!rescan && ce.built && stamp == ce.seenStamp && key == ce.seenKey &&
            c.center == ce.seenCenter && c.isTrigger == ce.trigger)
            continue;
        ce.seenStamp = stamp;
        ce.seenKey = key;
        ce.seenCenter = c.center;
        BodyEntry* body = bodyFor(c);
        if (!body)
            for (Transform* t = &c.transform(); t; t = t->parent()) t->watch();
        auto sig = signatureOf(c, body);
        if (!ce.built || sig != ce.signature || body != ce.body || c.isTrigger != ce.trigger) {
            detachCollider(m.world, ce);
            m.raysDirty = true;
            ce.shapeVersion = m.nextSerial++;
            if (!ce.built || sig != ce.signature) {
                ce.signature = sig;
                buildShape(ce);
            }
            ce.body = body;
            ce.trigger = c.isTrigger;
            ce.built = true;
            if (body) {
                poseInBody(c, *body->rb, ce.posePos, ce.poseRot);
                if (!ce.trigger) body->dirty = true;
            } else {
                shapeWorldPose(c, ce.posePos, ce.poseRot);
            }
            if (!body || ce.trigger) {
                ce.object = std::make_unique<btCollisionObject>();
                btCollisionObject& o = *ce.object;
                o.setCollisionShape(ce.shape.get());
                o.setUserPointer(&ce);
                o.setUserIndex(kColliderObject);
                int flags = body ? btCollisionObject::CF_KINEMATIC_OBJECT
                                 : btCollisionObject::CF_STATIC_OBJECT;
                if (ce.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                o.setCollisionFlags(flags);
                // A static collider sleeps: Bullet then leaves its box alone every step (it is
                // updated here when game code moves it) and it still meets every moving body.
                o.setActivationState(body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
                if (!body) o.setWorldTransform(makeTransform(ce.posePos, ce.poseRot));
                m.world.addCollisionObject(&o, btBroadphaseProxy::DefaultFilter,
                                           btBroadphaseProxy::AllFilter);
            }
            continue;
        }
        if (body) {
            Vec3 p;
            Quat q;
            poseInBody(c, *body->rb, p, q);
            if (!nearlyEqual(p, ce.posePos) || !nearlyEqual(q, ce.poseRot)) {
                ce.posePos = p;
                ce.poseRot = q;
                if (!ce.trigger) body->dirty = true;
            }
        } else {
            Vec3 p;
            Quat q;
            shapeWorldPose(c, p, q);
            if (p != ce.posePos || !(q == ce.poseRot)) {
                ce.posePos = p;
                ce.poseRot = q;
                ce.object->setWorldTransform(makeTransform(p, q));
                moved = true;
                m.raysDirty = true;
                ce.shapeVersion = m.nextSerial++;
                m.world.updateSingleAabb(ce.object.get());
            }
        }
    }
    // Compounds and mass properties.
    for (auto& bp : m.bodies) {
        BodyEntry& be = *bp;
        if (!be.dirty) continue;
        be.dirty = false;
        Rigidbody& rb = *be.rb;
        btCompoundShape& cs = *be.compound;
        while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
        std::vector<ColliderEntry*> solids;
        for (auto& cp : m.colliders)
            if (cp->body == &be && !cp->trigger && cp->built) solids.push_back(cp.get());
        Vec3 com{};
        if (rb.comSet_) {
            com = scale(rb.transform().lossyScale(), rb.com_);
        } else if (!solids.empty()) {
            float total = 0;
            for (auto* ce : solids) {
                btVector3 lo, hi;
                ce->shape->getAabb(btTransform::getIdentity(), lo, hi);
                btVector3 d = hi - lo;
                float w = std::max(d.x() * d.y() * d.z(), 1.0e-9f);
                com += ce->posePos * w;
                total += w;
            }
            com = com / total;
        }
        be.com = com;
        for (auto* ce : solids) {
            ce->childIndex = cs.getNumChildShapes();
            cs.addChildShape(makeTransform(ce->posePos - com, ce->poseRot), ce->shape.get());
            ce->inCompound = true;
        }
        btVector3 inertia(1, 1, 1);
        if (solids.empty())
            inertia *= be.mass / 6.0f;
        else
            cs.calculateLocalInertia(be.mass, inertia);
        btRigidBody& b = *be.body;
        if (be.kinematic)
            b.setMassProps(0, btVector3(0, 0, 0));
        else
            b.setMassProps(be.mass, inertia);
        b.setGravity(be.gravity ? toBt(gravity_) : btVector3(0, 0, 0));
        b.updateInertiaTensor();
        be.poseKnown = false;  // the centre moved: place the body again below
        moved = true;
        m.world.updateSingleAabb(&b);
    }
    // Poses: game-code moves of bodies, then the triggers that ride on them.
    for (auto& bp : m.bodies) {
        BodyEntry& be = *bp;
        const Transform& t = be.rb->transform();
        Vec3 p = t.position();
        Quat q = t.rotation();
        if (be.poseKnown && p == be.lastPos && q == be.lastRot) continue;
        be.lastPos = p;
        be.lastRot = q;
        be.poseKnown = true;
        btTransform bt = makeTransform(p + q * be.com, q);
        be.body->setWorldTransform(bt);
        if (!be.kinematic) be.body->setInterpolationWorldTransform(bt);
        moved = true;
        m.world.updateSingleAabb(be.body.get());
    }
    for (auto& cp : m.colliders) {
        ColliderEntry& ce = *cp;
        if (!ce.body || !ce.object) continue;
        placeFollower(ce);
    }
    // Contacts found ahead were found where things stood before this: when anything moved,
    // came or was rebuilt here, the step finds them again. Bullet drops the contact points
    // that no longer hold. Something moved now is likely moved again at the next step too:
    // until a sync changes nothing, the steps find their contacts themselves.
    m.syncChanged = rescan || moved;
    if (m.syncChanged) m.world.detected = false;
    m.watchedSeen = Transform::lastWatchedChange();
    m.structureDirty = false;
}

void PhysicsWorld::placeFollower(ColliderEntry& ce) {
    const BodyEntry& be = *ce.body;
    btTransform rel = makeTransform(ce.posePos - be.com, ce.poseRot);
    ce.object->setWorldTransform(be.body->getWorldTransform() * rel);
    impl_->world.updateSingleAabb(ce.object.get());
}

// ---- stepping ----

void PhysicsWorld::fixedStep(float dt) {
    Impl& m = *impl_;
    sync();
    if (dt <= 0) return;
    for (auto& bp : m.bodies) {
        BodyEntry& be = *bp;
        Rigidbody& rb = *be.rb;
        if (rb.drag != be.drag || rb.angularDrag != be.angularDrag || dt != be.dampDt) {
            be.drag = rb.drag;
            be.angularDrag = rb.angularDrag;
            be.dampDt = dt;
            // Bullet damps by (1 - d)^dt per step; pick d so that equals 1 / (1 + dt * drag).
            auto damping = [dt](float drag) {
                return 1.0f - std::pow(1.0f / (1.0f + dt * std::max(drag, 0.0f)), 1.0f / dt);
            };
            be.body->setDamping(damping(be.drag), damping(be.angularDrag));
        }
        be.preVel = fromBt(be.body->getLinearVelocity());
        be.preAngVel = fromBt(be.body->getAngularVelocity());
        be.preCom = fromBt(be.body->getCenterOfMassPosition());
    }
    Impl::stepping = &m;
    if (!m.world.detected) m.detectionRound = Impl::nextRound();
    m.world.stepSimulation(dt, 0, dt);
    Impl::stepping = nullptr;
    ++m.epoch;
    for (auto& bp : m.bodies) {
        BodyEntry& be = *bp;
        if (be.kinematic) continue;
        Rigidbody& rb = *be.rb;
        btRigidBody& b = *be.body;
        float limit = std::max(rb.maxAngularVelocity, 0.0f);
        btVector3 w = b.getAngularVelocity();
        if (w.length2() > limit * limit) b.setAngularVelocity(w * (limit / w.length()));
        const btTransform& t = b.getWorldTransform();
        Quat q = fromBt(t.getRotation()).normalized();
        Vec3 p = fromBt(t.getOrigin()) - q * be.com;
        Transform& tr = rb.transform();
        tr.setRotation(q);
        tr.setPosition(p);
        be.lastPos = tr.position();
        be.lastRot = tr.rotation();
    }
    for (auto& cp : m.colliders)
        if (cp->body && cp->object) placeFollower(*cp);
    collectEvents();
    startAhead();
}

void PhysicsWorld::startAhead() {
    Impl& m = *impl_;
    // What rays see is brought up to date here, before the worker threads look.
    m.prepareRayTargets();
    m.world.detected = !m.syncChanged;
    if (m.world.detected) m.detectionRound = Impl::nextRound();
    m.ahead.rays = 0;
    m.ahead.backward = WorkerPool::shared().inUse() < 3;
    m.ahead.next.store(0);
    m.ahead.raysDone.store(0);
    m.ahead.raysOpen.store(false);
    m.ahead.detectionClaimed.store(!m.world.detected);
    m.ahead.detectionDone.store(!m.world.detected);
    m.ahead.pairsOpen.store(false);
    // The detection sets out before the rays are planned: on two cores the worker thread's
    // detection is what the game thread ends up waiting for, or casting rays for meanwhile.
    m.ahead.pending = m.world.detected;
    m.ahead.offered = m.ahead.pending && WorkerPool::shared().offer(&Impl::aheadTask, &m);
    const int n = m.planRays();
    m.ahead.rays = n;
    m.ahead.raysOpen.store(true, std::memory_order_release);
    m.ahead.pending = n > 0 || m.world.detected;
    if (!m.ahead.pending) return;
    if (!m.ahead.offered) m.ahead.offered = WorkerPool::shared().offer(&Impl::aheadTask, &m);
    if (!m.ahead.offered) m.finishAhead();
}

// NOLINTNEXTLINE(readability-function-size): temporary, the events move to a file of their own.
void PhysicsWorld::collectEvents() {
    Impl& m = *impl_;
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    struct TriggerSeen {
        ColliderEntry* trigger;
        ColliderEntry* other;
        float minDist;
    };
    struct ContactSeen {
        ColliderEntry* a;  // on the lower party
        ColliderEntry* b;
        float minDist;
        std::vector<ContactPoint> contacts;  // normals toward a
    };
    // A step has a handful of each: kept in plain lists, looked through, then put in key
    // order for the events.
    std::vector<std::pair<Key, TriggerSeen>> triggers;
    std::vector<std::pair<Key, ContactSeen>> contacts;
    auto entryFor = [](auto& list, const Key& k) {
        return std::find_if(list.begin(), list.end(), [&k](const auto& e) { return e.first == k; });
    };
    auto noteTrigger = [&](ColliderEntry* t, ColliderEntry* o, float d) {
        Key k{t->serial, partyOf(*o)};
        auto it = entryFor(triggers, k);
        if (it == triggers.end()) {
            triggers.push_back({k, TriggerSeen{t, o, d}});
            return;
        }
        it->second.minDist = std::min(it->second.minDist, d);
        if (o->serial < it->second.other->serial) it->second.other = o;
    };
    int n = m.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* pm = m.dispatcher.getManifoldByIndexInternal(i);
        int count = pm->getNumContacts();
        if (count == 0) continue;
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& pt = pm->getContactPoint(j);
            ColliderEntry* c0 = resolve(pm->getBody0(), pt.m_index0);
            ColliderEntry* c1 = resolve(pm->getBody1(), pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            float d = pt.getDistance();
            if (c0->trigger || c1->trigger) {
                if (c0->trigger) noteTrigger(c0, c1, d);
                if (c1->trigger) noteTrigger(c1, c0, d);
                continue;
            }
            std::uint64_t p0 = partyOf(*c0), p1 = partyOf(*c1);
            if (p0 == p1) continue;
            bool swap = p1 < p0;
            ColliderEntry* a = swap ? c1 : c0;
            ColliderEntry* b = swap ? c0 : c1;
            // Bullet's normal on B points from B toward A.
            Vec3 nrm = fromBt(pt.m_normalWorldOnB);
            if (swap) nrm = -nrm;
            Vec3 pos = fromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            Key k{std::min(p0, p1), std::max(p0, p1)};
            auto it = entryFor(contacts, k);
            if (it == contacts.end()) {
                contacts.push_back({k, ContactSeen{a, b, d, {}}});
                it = contacts.end() - 1;
            } else {
                ContactSeen& cs = it->second;
                cs.minDist = std::min(cs.minDist, d);
                if (a->serial < cs.a->serial) cs.a = a;
                if (b->serial < cs.b->serial) cs.b = b;
            }
            it->second.contacts.push_back(ContactPoint{pos, nrm});
        }
    }
    auto byKey = [](const auto& x, const auto& y) { return x.first < y.first; };
    std::sort(triggers.begin(), triggers.end(), byKey);
    std::sort(contacts.begin(), contacts.end(), byKey);

    // Triggers: new overlaps enter, vanished ones exit (only those whose enter went out).
    for (auto& [k, p] : m.triggerPairs) p.seen = false;
    for (auto& [k, s] : triggers) {
        auto it = m.triggerPairs.find(k);
        if (it != m.triggerPairs.end()) {
            it->second.seen = true;
            continue;
        }
        if (s.minDist > 0) continue;
        TriggerPair p;
        p.trigger.reset(s.trigger->col);
        p.other.reset(s.other->col);
        if (s.trigger->body) p.triggerBody.reset(s.trigger->body->rb);
        if (s.other->body) p.otherBody.reset(s.other->body->rb);
        p.seen = true;
        m.stepTriggers.push_back(
            TriggerEvent{true, k, p.trigger, p.other, p.triggerBody, p.otherBody});
        m.triggerPairs.emplace(k, std::move(p));
    }
    std::vector<TriggerEvent> exits;
    for (auto it = m.triggerPairs.begin(); it != m.triggerPairs.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        if (it->second.delivered) exits.push_back(exitOf(it->second, it->first));
        it = m.triggerPairs.erase(it);
    }
    m.stepTriggers.insert(m.stepTriggers.begin(), exits.begin(), exits.end());

    // Collisions: a pair that starts touching begins a collision.
    for (auto& [k, p] : m.contactPairs) p.seen = false;
    for (auto& [k, s] : contacts) {
        auto it = m.contactPairs.find(k);
        if (it != m.contactPairs.end()) {
            it->second.seen = true;
            continue;
        }
        if (s.minDist > kTouching) continue;
        m.contactPairs.emplace(k, ContactPair{true});
        CollisionEvent e;
        e.a.collider.reset(s.a->col);
        e.b.collider.reset(s.b->col);
        if (s.a->body) e.a.body.reset(s.a->body->rb);
        if (s.b->body) e.b.body.reset(s.b->body->rb);
        Vec3 at = s.contacts.front().point;
        auto velocityAt = [at](const BodyEntry* be) {
            if (!be) return Vec3{};
            return be->preVel + cross(be->preAngVel, at - be->preCom);
        };
        e.relativeVelocity = velocityAt(s.b->body) - velocityAt(s.a->body);
        e.contacts = std::move(s.contacts);
        m.stepCollisions.push_back(std::move(e));
    }
    for (auto it = m.contactPairs.begin(); it != m.contactPairs.end();)
        if (it->second.seen)
            ++it;
        else
            it = m.contactPairs.erase(it);
}

void PhysicsWorld::deliverEvents() {
    Impl& m = *impl_;
    std::vector<TriggerEvent> triggers = std::move(m.queuedExits);
    m.queuedExits.clear();
    triggers.insert(triggers.end(), std::make_move_iterator(m.stepTriggers.begin()),
                    std::make_move_iterator(m.stepTriggers.end()));
    m.stepTriggers.clear();
    std::vector<CollisionEvent> collisions = std::move(m.stepCollisions);
    m.stepCollisions.clear();

    for (auto& e : triggers) {
        Collider* trig = e.trigger.get();
        Collider* other = e.other.get();
        if (!trig || !other) continue;
        if (e.enter) {
            // Skip an enter whose pair left the world before its turn came.
            auto it = m.triggerPairs.find(e.key);
            if (it == m.triggerPairs.end() || it->second.delivered) continue;
            it->second.delivered = true;
            sendToSide(trig, e.triggerBody.get(),
                       [other](Component& r) { r.OnTriggerEnter(*other); });
            sendToSide(other, e.otherBody.get(), [trig](Component& r) { r.OnTriggerEnter(*trig); });
        } else {
            sendToSide(trig, e.triggerBody.get(),
                       [other](Component& r) { r.OnTriggerExit(*other); });
            sendToSide(other, e.otherBody.get(), [trig](Component& r) { r.OnTriggerExit(*trig); });
        }
    }
    for (auto& e : collisions) {
        Collider* ca = e.a.collider.get();
        Collider* cb = e.b.collider.get();
        if (!ca || !cb) continue;
        auto make = [](Collider* other, Rigidbody* otherBody, Vec3 rel,
                       const std::vector<ContactPoint>& pts, bool flip) {
            Collision c;
            c.collider = other;
            c.rigidbody = otherBody;
            c.gameObject = &other->gameObject();
            c.transform = &other->transform();
            c.relativeVelocity = rel;
            c.contacts = pts;
            if (flip)
                for (auto& p : c.contacts) p.normal = -p.normal;
            return c;
        };
        Collision forA = make(cb, e.b.body.get(), e.relativeVelocity, e.contacts, false);
        sendToSide(ca, e.a.body.get(), [&forA](Component& r) { r.OnCollisionEnter(forA); });
        if (!(ca = e.a.collider.get()) || !(cb = e.b.collider.get())) continue;
        Collision forB = make(ca, e.a.body.get(), -e.relativeVelocity, e.contacts, true);
        sendToSide(cb, e.b.body.get(), [&forB](Component& r) { r.OnCollisionEnter(forB); });
    }
}

// ---- ray casts ----

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                           bool hitTriggers) {
    Impl& m = *impl_;
    if (const Impl::Answer* a = m.answerFor(origin, direction, maxDistance, hitTriggers)) {
        if (!a->result.entry) return false;
        Impl::fillHit(a->result, origin, direction, hit);
        return true;
    }
    // Cast here and now: what the worker threads are doing ahead is finished first.
    m.finishAhead();
    if (m.structureDirty) sync();
    if (m.raysDirty) m.sortRayTargets();
    m.refreshMeshRays();
    RayResult r;
    if (!m.castRay(origin, direction, maxDistance, r, hitTriggers, Impl::scratch(), false))
        return false;
    Impl::fillHit(r, origin, direction, hit);
    return true;
}

bool PhysicsWorld::Impl::castRay(Vec3 origin, Vec3 direction, float maxDistance, RayResult& result,
                                 bool hitTriggers, RayScratch& scratch, bool moversFresh) {
    result.entry = nullptr;
    Vec3 dir = direction.normalized();
    if (dir.lengthSquared() == 0 || !(maxDistance > 0)) return false;
    float len = std::min(maxDistance, kFarRay);
    const btVector3 from = toBt(origin), unit = toBt(dir), to = from + unit * len;
    btTransform fromT = btTransform::getIdentity(), toT = btTransform::getIdentity();
    fromT.setOrigin(from);
    toT.setOrigin(to);
    RayCallback cb(from, hitTriggers);
    auto wanted = [hitTriggers](const ColliderEntry& ce) { return hitTriggers || !ce.trigger; };

    // What stands still first: its nearest hit shortens the ray before the moving things.
    auto castBoxes = [&](BoxSet& set, QueryMarks& marks) {
        marks.fit(set.boxes.size());
        marks.nextQuery();
        set.grid.walk(
            from, unit, 0, len,
            [&](const ColumnGrid::Entry* first, const ColumnGrid::Entry* last, float, float leave) {
                for (const ColumnGrid::Entry* it = first; it != last; ++it) {
                    if (!marks.firstVisit(it->item)) continue;
                    const RayBox& box = set.boxes[it->item];
                    float f;
                    btVector3 n;
                    if (rayBoxTest(box, from, to, f, n) && f < cb.m_closestHitFraction) {
                        btCollisionWorld::LocalRayResult r(box.entry->object.get(), nullptr, n, f);
                        cb.addSingleResult(r, true);
                    }
                }
                return cb.best && cb.m_closestHitFraction * len <= leave;
            });
    };
    castBoxes(solidBoxes, scratch.solid);
    if (hitTriggers) castBoxes(triggerBoxes, scratch.trigger);
    for (ColliderEntry* ce : rayOthers)
        if (wanted(*ce))
            rayShape(fromT, toT, ce->object.get(), ce->shape.get(), ce->object->getWorldTransform(),
                     cb, -1);
    float best = cb.m_closestHitFraction * len;
    int mesh = -1;
    btVector3 n;
    if (meshRays.cast(from, unit, best, mesh, n, scratch.mesh,
                      [&](int i) { return wanted(*rayMeshes[i]); })) {
        btCollisionWorld::LocalRayResult r(rayMeshes[mesh]->object.get(), nullptr, n, best / len);
        cb.addSingleResult(r, true);
    }
    // Movers whose boxes miss the box of what is left of the ray are passed over unseen.
    btVector3 segLo = from, segHi = from;
    const btVector3 end = from + unit * (len * cb.m_closestHitFraction);
    segLo.setMin(end);
    segHi.setMax(end);
    for (RayMover& mv : rayMovers) {
        btCollisionObject* co = mv.object;
        btBroadphaseProxy* h = co->getBroadphaseHandle();
        const bool boxes = moversFresh ? mv.boxesOnly : moverBoxes(mv);
        const btVector3& lo = boxes ? mv.lo : h->m_aabbMin;
        const btVector3& hi = boxes ? mv.hi : h->m_aabbMax;
        if (!TestAabbAgainstAabb2(segLo, segHi, lo, hi)) continue;
        if (!cb.needsCollision(h)) continue;
        btScalar param = cb.m_closestHitFraction;
        btVector3 hn;
        if (!btRayAabb(from, to, lo, hi, param, hn)) continue;
        if (!boxes) {
            rayObject(fromT, toT, co, cb);
            continue;
        }
        for (const auto& [box, child] : mv.boxes) {
            float f;
            if (!rayBoxTest(box, from, to, f, hn) || f >= cb.m_closestHitFraction) continue;
            btCollisionWorld::LocalShapeInfo info;
            info.m_shapePart = -1;
            info.m_triangleIndex = child;
            btCollisionWorld::LocalRayResult r(co, child >= 0 ? &info : nullptr, hn, f);
            cb.addSingleResult(r, true);
        }
    }
    if (!cb.best) return false;
    result.entry = cb.best;
    result.distance = cb.m_closestHitFraction * len;
    result.normal = fromBt(cb.normal.normalized());
    return true;
}

// ---- planned rays ----

void PhysicsWorld::addRayPlanner(Component& planner) {
    auto* p = dynamic_cast<RayPlanner*>(&planner);
    if (!p) return;
    for (auto& [c, known] : impl_->planners)
        if (known == p && c.get() == &planner) return;
    impl_->planners.emplace_back(&planner, p);
}

void PhysicsWorld::beforeFixedUpdate() {
    Impl& m = *impl_;
    // The rays planned as the last step ended are being answered.
    if (m.ahead.pending) return;
    if (m.answersReady && m.epoch == m.answersEpoch && !m.structureDirty) return;
    m.answersReady = false;
    // A dirty structure is brought over at the first ray, after whatever the fixed update
    // changes before it: nothing can be cast ahead of that.
    if (m.planners.empty() || m.structureDirty) return;
    WorkerPool::shared().run(m.planAnswers(), [&m](int i) { m.castAnswer(i); });
}

SceneObject* PhysicsWorld::raycast2D(Vec2 point) const { return raycast2D(point, Vec2{}, 0); }

SceneObject* PhysicsWorld::raycast2D(Vec2 origin, Vec2 direction, float maxDistance) const {
    float len = direction.length();
    Vec2 d = len > 1e-9f ? direction * (1.0f / len) : Vec2{};
    BoxCollider2D* best = nullptr;
    float bestT = 0, bestZ = 0;
    for (BoxCollider2D* b : impl_->boxes2D) {
        if (!b->isActiveAndEnabled()) continue;
        Vec2 lo = b->worldMin(), hi = b->worldMax();
        // Slab test along the ray; a zero direction tests the origin only.
        float t0 = 0, t1 = len > 1e-9f ? maxDistance : 0;
        bool miss = false;
        for (int axis = 0; axis < 2 && !miss; ++axis) {
            float o = axis == 0 ? origin.x : origin.y;
            float dd = axis == 0 ? d.x : d.y;
            float l = axis == 0 ? lo.x : lo.y, h = axis == 0 ? hi.x : hi.y;
            if (std::fabs(dd) < 1e-12f) {
                miss = o < l || o > h;
            } else {
                float a = (l - o) / dd, c = (h - o) / dd;
                if (a > c) std::swap(a, c);
                t0 = std::max(t0, a);
                t1 = std::min(t1, c);
                miss = t0 > t1;
            }
        }
        if (miss) continue;
        float z = b->transform().position().z;
        if (!best || t0 < bestT || (t0 == bestT && z >= bestZ)) {
            best = b;
            bestT = t0;
            bestZ = z;
        }
    }
    return best ? &best->gameObject() : nullptr;
}

// ---- free functions ----

namespace {
PhysicsWorld* currentWorld() {
    Runtime* rt = Runtime::current();
    return rt && rt->hasScene() ? &rt->scene().service<PhysicsWorld>() : nullptr;
}
}  // namespace

bool physicsRaycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                    bool hitTriggers) {
    PhysicsWorld* w = currentWorld();
    return w && w->raycast(origin, direction, maxDistance, hit, hitTriggers);
}

bool physicsRaycast(Vec3 origin, Vec3 direction, RaycastHit& hit, bool hitTriggers) {
    PhysicsWorld* w = currentWorld();
    return w && w->raycast(origin, direction, hit, hitTriggers);
}

SceneObject* physicsRaycast2D(Vec2 point) {
    PhysicsWorld* w = currentWorld();
    return w ? w->raycast2D(point) : nullptr;
}

SceneObject* physicsRaycast2D(Vec2 origin, Vec2 direction) {
    PhysicsWorld* w = currentWorld();
    return w ? w->raycast2D(origin, direction) : nullptr;
}

}  // namespace ardun
