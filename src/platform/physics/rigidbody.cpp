/*
 * Carries velocities, forces and mass between a component and its Bullet body. OnEnable asks the
 * scene's PhysicsWorld to add the body; OnDisable and the destructor ask for its removal. Pushes
 * and velocity changes go through dynamicBody, which turns away a missing or kinematic body,
 * brings a changed mass into effect and wakes the body. Without an entry the velocity getters
 * answer from the pending values, while forces are dropped.
 */
#include "platform/physics/rigidbody.hpp"

#include <algorithm>

#include "platform/core/types.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/physics_internal.hpp"

namespace ardun {

namespace {

// The Bullet body for pushing, with a mass changed since the last step already in effect
// (the shape is unchanged, so the inertia scales with the mass).
btRigidBody* dynamicBody(BodyEntry* e) {
    if (!e || e->kinematic) return nullptr;
    btRigidBody& b = *e->body;
    // Bullet treats mass 0 as a static body, so the mass is kept just above it.
    float mass = std::max(e->rb->mass, 1.0e-6f);
    if (mass != e->mass) {
        btVector3 inv = b.getInvInertiaDiagLocal();
        btVector3 inertia;
        // Bullet stores the inverse, so the old inertia is 1 / inv. Going from mass 2 to 6 with
        // inv 0.5 gives 6 / (2 * 0.5) = 6, three times the old 2. An axis with inverse 0 cannot
        // turn and stays so.
        for (int i = 0; i < 3; ++i) inertia[i] = inv[i] != 0 ? mass / (e->mass * inv[i]) : 0;
        e->mass = mass;
        b.setMassProps(mass, inertia);
        // setMassProps changes only the body-axes inertia; torques use the world-space tensor,
        // which is refreshed here.
        b.updateInertiaTensor();
    }
    // Forces alone do not wake a sleeping Bullet body.
    b.activate(true);
    return &b;
}

// World inertia times a vector: the torque that gives angular acceleration `a`.
btVector3 inertiaTimes(const btRigidBody& b, const btVector3& a) {
    btMatrix3x3 r = b.getWorldTransform().getBasis();
    // The inertia is diagonal only in body axes, so the vector is turned into them, scaled there
    // and turned back. With an inverse of 0.25, an acceleration of 2 about that axis needs a
    // torque of 8.
    btVector3 local = r.transpose() * a;
    btVector3 inv = b.getInvInertiaDiagLocal();
    for (int i = 0; i < 3; ++i) local[i] = inv[i] != 0 ? local[i] / inv[i] : 0;
    return r * local;
}

}  // namespace

Rigidbody::~Rigidbody() {
    if (world_) world_->removeBody(*this, true);
}

void Rigidbody::OnEnable() { gameObject().scene()->service<PhysicsWorld>().addBody(*this); }

void Rigidbody::OnDisable() {
    if (world_) world_->removeBody(*this, false);
}

BodyEntry* Rigidbody::ensureBody() { return entry_; }

Vec3 Rigidbody::velocity() const {
    return entry_ ? fromBt(entry_->body->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
    if (btRigidBody* b = dynamicBody(entry_))
        b->setLinearVelocity(toBt(v));
    else if (!entry_ && !everInWorld_)
        pendingVelocity_ = v;
}

Vec3 Rigidbody::angularVelocity() const {
    return entry_ ? fromBt(entry_->body->getAngularVelocity()) : pendingAngularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
    // A spin of length 10 with a limit of 7 keeps its axis and is cut to 7. A negative limit turns
    // the clamp off.
    if (w.length() > maxAngularVelocity && maxAngularVelocity >= 0)
        w = w.normalized() * maxAngularVelocity;
    if (btRigidBody* b = dynamicBody(entry_))
        b->setAngularVelocity(toBt(w));
    else if (!entry_ && !everInWorld_)
        pendingAngularVelocity_ = w;
}

Vec3 Rigidbody::getPointVelocity(Vec3 worldPoint) const {
    return velocity() + cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

void Rigidbody::setCenterOfMass(Vec3 local) {
    comSet_ = true;
    com_ = local;
    // centerOfMass gives the new point at once, while worldCenterOfMass reads the entry's own com,
    // which this call leaves alone.
    if (entry_) entry_->dirty = true;
}

void Rigidbody::resetCenterOfMass() {
    comSet_ = false;
    if (entry_) entry_->dirty = true;
}

Vec3 Rigidbody::centerOfMass() const {
    if (comSet_ || !entry_) return com_;
    Vec3 s = transform().lossyScale();
    Vec3 c = entry_->com;
    // The entry's com already includes the object's scale, so it is divided out: 3 at scale 2
    // gives 1.5 in local space. An axis scaled to 0 gives 0.
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(c.x, s.x), div(c.y, s.y), div(c.z, s.z)};
}

Vec3 Rigidbody::worldCenterOfMass() const {
    // Only rotation and position are applied, since the scale is already in com.
    if (entry_) return transform().position() + transform().rotation() * entry_->com;
    return transform().transformPoint(centerOfMass());
}

Vec3 Rigidbody::inertiaTensor() const {
    if (!entry_) return {};
    btVector3 inv = entry_->body->getInvInertiaDiagLocal();
    // An axis that cannot turn has inverse 0 and is reported as 0, not infinity.
    auto rec = [](float v) { return v != 0 ? 1.0f / v : 0.0f; };
    return {rec(inv.x()), rec(inv.y()), rec(inv.z())};
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
    btRigidBody* b = dynamicBody(entry_);
    if (!b) return;
    btVector3 f = toBt(force);
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Bullet multiplies a force by the inverse mass, so dividing by it first cancels the
            // mass: at mass 4, a request for 3 becomes a force of 12.
            b->applyCentralForce(f / b->getInvMass());
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // Takes effect at once, so velocity() shows it before the next step, unlike the two
            // continuous modes.
            b->setLinearVelocity(b->getLinearVelocity() + f);
            break;
    }
}

void Rigidbody::addRelativeForce(Vec3 localForce, ForceMode mode) {
    // Rotation only: the object's scale does not change the size of the force.
    addForce(transform().rotation() * localForce, mode);
}

void Rigidbody::addTorque(Vec3 torque, ForceMode mode) {
    btRigidBody* b = dynamicBody(entry_);
    if (!b) return;
    btVector3 t = toBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(t);
            break;
        case ForceMode::Acceleration:
            b->applyTorque(inertiaTimes(*b, t));
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            // Does not apply the limit that setAngularVelocity does; a spin above it can stand
            // until the clamp after the step.
            b->setAngularVelocity(b->getAngularVelocity() + t);
            break;
    }
}

void Rigidbody::addRelativeTorque(Vec3 localTorque, ForceMode mode) {
    addTorque(transform().rotation() * localTorque, mode);
}

void Rigidbody::addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
    btRigidBody* b = dynamicBody(entry_);
    if (!b) return;
    btVector3 f = toBt(force);
    // Lever arm from the object's current pose: game code may have just moved it.
    btVector3 rel = toBt(worldPoint - worldCenterOfMass());
    switch (mode) {
        case ForceMode::Force:
            b->applyForce(f, rel);
            break;
        case ForceMode::Acceleration:
            // The mass cancels for the linear part only; the turning part is still divided by the
            // body's inertia.
            b->applyForce(f / b->getInvMass(), rel);
            break;
        case ForceMode::Impulse:
            b->applyImpulse(f, rel);
            break;
        case ForceMode::VelocityChange:
            // An impulse rather than a new linear velocity, so that the lever arm also changes the
            // spin.
            b->applyImpulse(f / b->getInvMass(), rel);
            break;
    }
}

// Writes the transform only; neither the Bullet body nor its velocity is touched here.
void Rigidbody::movePosition(Vec3 p) { transform().setPosition(p); }

void Rigidbody::moveRotation(Quat q) { transform().setRotation(q); }

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    // Lists the public settings only; velocities and a centre of mass set by code are not among
    // them.
    t.field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
}

void registerPhysicsComponents() {
    registerComponent<Rigidbody>("Rigidbody");
    registerComponent<BoxCollider>("BoxCollider");
    registerComponent<SphereCollider>("SphereCollider");
    registerComponent<CapsuleCollider>("CapsuleCollider");
    registerComponent<MeshCollider>("MeshCollider");
    registerComponent<BoxCollider2D>("BoxCollider2D");
}

}  // namespace ardun
