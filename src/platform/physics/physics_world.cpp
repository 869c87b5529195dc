#include "platform/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/physics/collider_shapes.hpp"
#include "platform/physics/lazy_mesh_shape.hpp"
#include "platform/physics/physics_events.hpp"
#include "platform/physics/physics_internal.hpp"
#include "platform/physics/picking_2d.hpp"
#include "platform/physics/planned_rays.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/physics/step_ahead.hpp"

namespace ardun {

namespace {

constexpr float kPoseTolerance = 1.0e-5f;

bool nearlyEqual(Vec3 a, Vec3 b) {
    return (a - b).lengthSquared() <= kPoseTolerance * kPoseTolerance;
}
bool nearlyEqual(Quat a, Quat b) {
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return d >= 1.0f - 1.0e-9f;
}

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

// A collider whose shape, body or trigger flag changed: its shape built anew when that
// changed, and put back into its body's compound (at the next compound rebuild) or into the
// world as an object of its own.
void rebuildCollider(Simulation& s, ColliderEntry& ce, BodyEntry* body, std::vector<float> sig,
                     std::uint64_t version) {
    const Collider& c = *ce.col;
    detachCollider(s.world, ce);
    s.rays.markDirty();
    ce.shapeVersion = version;
    if (!ce.built || sig != ce.signature) {
        ce.signature = std::move(sig);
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
    if (body && !ce.trigger) return;
    ce.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *ce.object;
    o.setCollisionShape(ce.shape.get());
    o.setUserPointer(&ce);
    o.setUserIndex(kColliderObject);
    int flags = body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (ce.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    // A static collider sleeps: Bullet then leaves its box alone every step (it is updated at
    // a sync when game code moves it) and it still meets every moving body.
    o.setActivationState(body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (!body) o.setWorldTransform(makeTransform(ce.posePos, ce.poseRot));
    s.world.addCollisionObject(&o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// A body's compound made again from its solid colliders, with its centre of mass (the one
// game code set, scaled, else the middle of the colliders) and mass properties.
void rebuildCompound(Simulation& s, BodyEntry& be, const std::optional<Vec3>& setCom,
                     Vec3 gravity) {
    btCompoundShape& cs = *be.compound;
    while (cs.getNumChildShapes() > 0) cs.removeChildShapeByIndex(cs.getNumChildShapes() - 1);
    std::vector<ColliderEntry*> solids;
    for (auto& cp : s.colliders)
        if (cp->body == &be && !cp->trigger && cp->built) solids.push_back(cp.get());
    Vec3 com{};
    if (setCom) {
        com = *setCom;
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
    b.setGravity(be.gravity ? toBt(gravity) : btVector3(0, 0, 0));
    b.updateInertiaTensor();
    be.poseKnown = false;  // the centre moved: place the body again
    s.world.updateSingleAabb(&b);
}

// A trigger riding on a body, placed where the body now is.
void placeFollower(Simulation& s, ColliderEntry& ce) {
    const BodyEntry& be = *ce.body;
    btTransform rel = makeTransform(ce.posePos - be.com, ce.poseRot);
    ce.object->setWorldTransform(be.body->getWorldTransform() * rel);
    s.world.updateSingleAabb(ce.object.get());
}

void placeFollowers(Simulation& s) {
    for (auto& cp : s.colliders)
        if (cp->body && cp->object) placeFollower(s, *cp);
}

// Each body's damping for this step, and its velocities as the step starts (for the relative
// velocity of new contacts).
void prepareBodies(Simulation& s, float dt) {
    for (auto& bp : s.bodies) {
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
}

// The moving bodies' poses written back to their objects, their spin held to its limit.
void readBackBodies(Simulation& s) {
    for (auto& bp : s.bodies) {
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
}

// The hit as callers see it, for a ray cast with these arguments.
inline void fillHit(const RayResult& r, Vec3 origin, Vec3 direction, RaycastHit& hit) {
    Collider* c = r.entry->col;
    hit.collider = c;
    hit.rigidbody = r.entry->body ? r.entry->body->rb : nullptr;
    hit.object = &c->gameObject();
    hit.transform = &c->transform();
    hit.distance = r.distance;
    hit.point = origin + direction.normalized() * r.distance;
    hit.normal = r.normal;
}

}  // namespace

struct PhysicsWorld::Impl {
    explicit Impl(const PhysicsTuning& tuning) : ahead(tuning, plan) {}

    PlannedRays plan;
    StepAhead ahead;  // holds the simulation
    PhysicsEvents events;
    std::vector<BoxCollider2D*> boxes2D;
    std::uint64_t nextSerial = 1;
    bool structureDirty = true;
    std::uint64_t watchedSeen = 0;  // the last watched change the static colliders were checked for
    // Counts changes to what rays see: each sync and each simulation step. Everything else
    // that changes it marks the structure dirty first.
    std::uint64_t epoch = 0;
    bool syncChanged = true;  // the last sync moved, added or rebuilt something
};

void PhysicsWorld::setCollisionCacheDir(std::optional<std::string> dir) {
    LazyMeshShape::setCollisionCacheDir(std::move(dir));
}

int PhysicsWorld::treesReadFromCache() { return LazyMeshShape::treesRead(); }
int PhysicsWorld::rayGridsReadFromCache() { return MeshRays::gridsRead(); }

PhysicsWorld::PhysicsWorld(Scene& scene) : PhysicsWorld(scene, PhysicsTuning{}) {}

PhysicsWorld::PhysicsWorld(Scene& scene, const PhysicsTuning& tuning)
    : scene_(scene), tuning_(tuning), impl_(std::make_unique<Impl>(tuning)) {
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
    Simulation& s = impl_->ahead.edit();
    for (auto& ce : s.colliders) {
        if (ce->object) s.world.removeCollisionObject(ce->object.get());
        ce->col->world_ = nullptr;
        ce->col->entry_ = nullptr;
    }
    for (auto& be : s.bodies) {
        if (be->inWorld) s.world.removeRigidBody(be->body.get());
        be->rb->world_ = nullptr;
        be->rb->entry_ = nullptr;
    }
    for (auto* b : impl_->boxes2D) b->world_ = nullptr;
    s.colliders.clear();
    s.bodies.clear();
}

void PhysicsWorld::setGravity(Vec3 g) { gravity_ = g; }

size_t PhysicsWorld::bodyCount() const { return impl_->ahead.edit().bodies.size(); }
size_t PhysicsWorld::colliderCount() const { return impl_->ahead.edit().colliders.size(); }

PhysicsWorld::PlannedRayCounts PhysicsWorld::plannedRayCounts() const {
    return {impl_->plan.answered(), impl_->plan.missed()};
}

// ---- registration ----

void PhysicsWorld::addCollider(Collider& c) {
    Simulation& s = impl_->ahead.edit();
    if (c.world_ == this) return;
    auto ce = std::make_unique<ColliderEntry>();
    ce->col = &c;
    ce->serial = impl_->nextSerial++;
    c.world_ = this;
    c.entry_ = ce.get();
    s.colliders.push_back(std::move(ce));
    impl_->structureDirty = true;
}

void PhysicsWorld::removeCollider(Collider& c, bool silent) {
    Simulation& s = impl_->ahead.edit();
    ColliderEntry* ce = c.entry_;
    c.world_ = nullptr;
    c.entry_ = nullptr;
    if (!ce) return;
    detachCollider(s.world, *ce);
    impl_->events.forget(ce->serial, &c, silent);
    std::erase_if(s.colliders, [ce](auto& p) { return p.get() == ce; });
    impl_->structureDirty = true;
}

void PhysicsWorld::flushExitsOf(Collider& c) { impl_->events.flushExitsOf(c); }

BodyEntry* PhysicsWorld::addBody(Rigidbody& rb) {
    Simulation& s = impl_->ahead.edit();
    if (rb.world_ == this) return rb.entry_;
    auto be = std::make_unique<BodyEntry>();
    be->rb = &rb;
    be->serial = impl_->nextSerial++;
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
    s.world.addRigidBody(&b);
    be->inWorld = true;
    rb.world_ = this;
    rb.entry_ = be.get();
    BodyEntry* out = be.get();
    s.bodies.push_back(std::move(be));
    impl_->structureDirty = true;
    return out;
}

void PhysicsWorld::removeBody(Rigidbody& rb, bool silent) {
    Simulation& s = impl_->ahead.edit();
    BodyEntry* be = rb.entry_;
    rb.world_ = nullptr;
    rb.entry_ = nullptr;
    rb.pendingVelocity_ = {};
    rb.pendingAngularVelocity_ = {};
    if (!be) return;
    // Its colliders fall back to the next body up, or become static, at the next sync.
    for (auto& ce : s.colliders)
        if (ce->body == be) {
            detachCollider(s.world, *ce);
            ce->body = nullptr;
            ce->built = false;
        }
    if (be->inWorld) s.world.removeRigidBody(be->body.get());
    impl_->events.forget(be->serial, nullptr, silent);
    std::erase_if(s.bodies, [be](auto& p) { return p.get() == be; });
    impl_->structureDirty = true;
}

void PhysicsWorld::markChanged() { impl_->structureDirty = true; }

void PhysicsWorld::add2D(BoxCollider2D& c) {
    if (c.world_ == this) return;
    c.world_ = this;
    c.serial_ = impl_->nextSerial++;
    impl_->boxes2D.push_back(&c);
}

void PhysicsWorld::remove2D(BoxCollider2D& c) {
    std::erase(impl_->boxes2D, &c);
    c.world_ = nullptr;
}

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

void PhysicsWorld::sync() {
    Impl& m = *impl_;
    Simulation& s = m.ahead.edit();
    ++m.epoch;
    syncBodySettings(s);
    const bool rescan = m.structureDirty;
    if (rescan) s.rays.markDirty();
    const bool collidersMoved = syncColliders(s, rescan);
    const bool compoundsRebuilt = rebuildCompounds(s);
    const bool bodiesMoved = syncBodyPoses(s);
    // Contacts found ahead were found where things stood before this: when anything moved,
    // came or was rebuilt here, the step finds them again. Bullet drops the contact points
    // that no longer hold. Something moved now is likely moved again at the next step too:
    // until a sync changes nothing, the steps find their contacts themselves.
    m.syncChanged = rescan || collidersMoved || compoundsRebuilt || bodiesMoved;
    if (m.syncChanged) s.world.detected = false;
    m.watchedSeen = Transform::lastWatchedChange();
    m.structureDirty = false;
}

// Kinematic or not, mass and gravity, as game code set them.
void PhysicsWorld::syncBodySettings(Simulation& s) {
    for (auto& bp : s.bodies) {
        BodyEntry& be = *bp;
        Rigidbody& rb = *be.rb;
        float mass = std::max(rb.mass, 1.0e-6f);
        if (rb.isKinematic != be.kinematic) {
            s.world.removeRigidBody(be.body.get());
            be.kinematic = rb.isKinematic;
            int flags = be.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
            if (be.kinematic) {
                flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
                be.body->setLinearVelocity(btVector3(0, 0, 0));
                be.body->setAngularVelocity(btVector3(0, 0, 0));
            }
            be.body->setCollisionFlags(flags);
            s.world.addRigidBody(be.body.get());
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
}

// Colliders: shape, owner and pose. True when a static collider moved.
bool PhysicsWorld::syncColliders(Simulation& s, bool rescan) {
    // Static colliders watch their transforms and those above them: while none of those
    // changed, their poses need no look up the hierarchy.
    const bool staticsStill = !rescan && Transform::lastWatchedChange() <= impl_->watchedSeen;
    bool moved = false;
    for (auto& cp : s.colliders) {
        ColliderEntry& ce = *cp;
        const Collider& c = *ce.col;
        // One that nothing touched since the last look (its transforms up the hierarchy, its
        // shape fields, no body or collider come or gone) is passed over.
        const bool still = staticsStill && ce.built && !ce.body;
        const std::uint64_t stamp = still ? ce.seenStamp : c.transform().hierarchyStamp();
        const Collider::ShapeKey key = c.shapeKey();
        if (!rescan && ce.built && stamp == ce.seenStamp && key == ce.seenKey &&
            c.center == ce.seenCenter && c.isTrigger == ce.trigger)
            continue;
        ce.seenStamp = stamp;
        ce.seenKey = key;
        ce.seenCenter = c.center;
        if (syncCollider(s, ce)) moved = true;
    }
    return moved;
}

// One collider something touched: its body, shape and pose. True when it is static and moved.
bool PhysicsWorld::syncCollider(Simulation& s, ColliderEntry& ce) {
    Collider& c = *ce.col;
    BodyEntry* body = bodyFor(c);
    if (!body)
        for (Transform* t = &c.transform(); t; t = t->parent()) t->watch();
    auto sig = signatureOf(c, body);
    if (!ce.built || sig != ce.signature || body != ce.body || c.isTrigger != ce.trigger) {
        rebuildCollider(s, ce, body, std::move(sig), impl_->nextSerial++);
        return false;
    }
    Vec3 p;
    Quat q;
    if (body) {
        poseInBody(c, *body->rb, p, q);
        if (!nearlyEqual(p, ce.posePos) || !nearlyEqual(q, ce.poseRot)) {
            ce.posePos = p;
            ce.poseRot = q;
            if (!ce.trigger) body->dirty = true;
        }
        return false;
    }
    shapeWorldPose(c, p, q);
    if (p == ce.posePos && q == ce.poseRot) return false;
    ce.posePos = p;
    ce.poseRot = q;
    ce.object->setWorldTransform(makeTransform(p, q));
    s.rays.markDirty();
    ce.shapeVersion = impl_->nextSerial++;
    s.world.updateSingleAabb(ce.object.get());
    return true;
}

// Compounds and mass properties of the bodies whose colliders changed. True when any was
// rebuilt.
bool PhysicsWorld::rebuildCompounds(Simulation& s) {
    bool rebuilt = false;
    for (auto& bp : s.bodies) {
        BodyEntry& be = *bp;
        if (!be.dirty) continue;
        be.dirty = false;
        const Rigidbody& rb = *be.rb;
        std::optional<Vec3> setCom;
        if (rb.comSet_) setCom = scale(rb.transform().lossyScale(), rb.com_);
        rebuildCompound(s, be, setCom, gravity_);
        rebuilt = true;
    }
    return rebuilt;
}

// Game-code moves of bodies, then the triggers that ride on them. True when a body moved.
bool PhysicsWorld::syncBodyPoses(Simulation& s) {
    bool moved = false;
    for (auto& bp : s.bodies) {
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
        s.world.updateSingleAabb(be.body.get());
    }
    placeFollowers(s);
    return moved;
}

// ---- stepping ----

void PhysicsWorld::fixedStep(float dt) {
    Impl& m = *impl_;
    sync();
    if (dt <= 0) return;
    Simulation& s = m.ahead.edit();
    prepareBodies(s, dt);
    {
        IdleMeshPairs::Stepping stepping(s.idle);
        if (!s.world.detected) s.idle.newRound(nextDetectionRound());
        s.world.stepSimulation(dt, 0, dt);
    }
    ++m.epoch;
    readBackBodies(s);
    placeFollowers(s);
    m.events.collect(s.dispatcher);
    m.ahead.start(!m.syncChanged, m.epoch);
}

void PhysicsWorld::beforeFixedUpdate() {
    Impl& m = *impl_;
    // The rays planned as the last step ended are being answered, unless game code has moved
    // a planner since.
    const bool moved = m.plan.plannersMoved();
    if (m.ahead.pending() && !moved) return;
    if (m.plan.holds(m.epoch, m.structureDirty) && !moved) return;
    m.plan.drop();
    // A dirty structure is brought over at the first ray, after whatever the fixed update
    // changes before it: nothing can be cast ahead of that.
    if (!m.plan.hasPlanners() || m.structureDirty) return;
    m.ahead.castPlanned(m.epoch);
}

void PhysicsWorld::deliverEvents() { impl_->events.deliver(); }

// ---- ray casts ----

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                           bool hitTriggers) {
    Impl& m = *impl_;
    if (m.plan.holds(m.epoch, m.structureDirty)) {
        if (const int i = m.plan.find(origin, direction, maxDistance, hitTriggers); i >= 0) {
            const RayAnswer& a = m.ahead.answer(i);
            if (!a.result.entry) return false;
            fillHit(a.result, origin, direction, hit);
            return true;
        }
    }
    // Cast here and now: what the worker threads are doing ahead is finished first.
    Simulation& s = m.ahead.edit();
    if (m.structureDirty) sync();
    s.rays.prepare(s.bodies, s.colliders);
    RayResult r;
    if (!s.rays.cast(origin, direction, maxDistance, r, hitTriggers, RayIndex::scratch(), false))
        return false;
    fillHit(r, origin, direction, hit);
    return true;
}

void PhysicsWorld::addRayPlanner(Component& planner) { impl_->plan.addPlanner(planner); }

SceneObject* PhysicsWorld::raycast2D(Vec2 point) const { return raycast2D(point, Vec2{}, 0); }

SceneObject* PhysicsWorld::raycast2D(Vec2 origin, Vec2 direction, float maxDistance) const {
    BoxCollider2D* b = pick2D(impl_->boxes2D, origin, direction, maxDistance);
    return b ? &b->gameObject() : nullptr;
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
