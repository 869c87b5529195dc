// Rigid bodies: mass, drag, gravity, forces and velocities of a moving object. The body's
// shape is the compound of its colliders (on its object and on children that have no
// Rigidbody of their own). While its object is inactive the body is out of the world; it
// comes back at rest.
#pragma once

#include <cstdint>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class PhysicsWorld;
struct BodyEntry;

enum class ForceMode {
    Force,           // continuous: integrated over the step, divided by mass (inertia)
    Acceleration,    // continuous, ignoring mass
    Impulse,         // instant change of momentum
    VelocityChange,  // instant change of velocity, ignoring mass
};

template <>
struct EnumNames<ForceMode> {
    static constexpr const char* names[] = {"Force", "Acceleration", "Impulse", "VelocityChange"};
};

class Rigidbody final : public Component {
  public:
    ~Rigidbody() override;

    float mass = 1.0f;
    // Per-step damping: v *= 1 / (1 + dt * drag), the same for angular velocity.
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;         // moved by its transform only, pushes dynamic bodies
    float maxAngularVelocity = 7.0f;  // rad/s, clamped after every step

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // rad/s, world axes
    void setAngularVelocity(Vec3 w);
    // Velocity of the body at a world point, spin included.
    Vec3 getPointVelocity(Vec3 worldPoint) const;

    // The point the body turns about, in the object's local space. By default the volume
    // centre of its colliders; setCenterOfMass fixes it until resetCenterOfMass.
    void setCenterOfMass(Vec3 local);
    void resetCenterOfMass();
    Vec3 centerOfMass() const;
    Vec3 worldCenterOfMass() const;
    // Diagonal of the inertia tensor about the centre of mass, body axes.
    Vec3 inertiaTensor() const;

    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);

    // Moves the body at once (no sweep), keeping its velocity.
    void movePosition(Vec3 p);
    void moveRotation(Quat q);

    void OnEnable() override;
    void OnDisable() override;
    static void describe(TypeBuilder<Rigidbody>& t);

  private:
    friend class PhysicsWorld;
    BodyEntry* ensureBody();
    PhysicsWorld* world_ = nullptr;
    BodyEntry* entry_ = nullptr;
    // Velocities given before the body first entered the world; a body coming back after
    // its object was inactive starts at rest.
    bool everInWorld_ = false;
    Vec3 pendingVelocity_{};
    Vec3 pendingAngularVelocity_{};
    bool comSet_ = false;
    Vec3 com_{};
};

}  // namespace ardun
