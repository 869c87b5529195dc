/*
 * Turns throttle, steering and tuning values into forces and torques on a Rigidbody, and casts the
 * rays that look for solid ground. Thrust and turning act along the body's own axes, while the
 * righting torque works in world space. Nothing is kept between calls; all input comes through the
 * arguments. groundUnder is solidAlong aimed down a thruster's forward axis, and solidAlong uses
 * isPartOf to turn down the vehicle's own objects.
 */
#include "vehicle/hover_drive.hpp"

#include <algorithm>

#include "platform/physics/rigidbody.hpp"

namespace ardun::hover {

void addThrust(Rigidbody& body, float motorTorque, float gasInput, float curve) {
    body.addRelativeForce(Vec3::forward() *
                          (motorTorque * std::clamp(gasInput, -0.25f, 1.0f) * curve));
}

void addTurningTorques(Rigidbody& body, float motorTorque, float steerTorque, float gasInput,
                       float steerInput, float speed, float maximumSpeed) {
    // With motorTorque 20000 and gasInput 1 this gives -800 about the right axis; gasInput is not
    // clamped here as it is for thrust.
    body.addRelativeTorque(Vec3::right() * (motorTorque / -25.0f * gasInput));
    body.addRelativeTorque(Vec3::forward() * -(steerTorque * steerInput));
    // At half of maximumSpeed the factor is 0.75. maximumSpeed must not be zero.
    body.addRelativeTorque(Vec3::up() *
                           (steerTorque * lerp(1.0f, 0.5f, speed / maximumSpeed) * steerInput));
}

void addRightingTorque(Rigidbody& body, Vec3 up, float stability, float reflection) {
    const float v = body.velocity().length();
    const float angle = v * 57.29578f * stability / reflection;
    const Vec3 predictedUp = Quat::angleAxis(angle, body.angularVelocity()) * up;
    // The cross product shrinks to zero as the predicted up meets world up, so the torque fades
    // out by itself. Doubling reflection makes this factor four times as strong.
    body.addTorque(cross(predictedUp, Vec3::up()) * (reflection * reflection));
}

bool isPartOf(const SceneObject* o, const SceneObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

bool groundUnder(const Transform& thruster, float rayLength, const SceneObject& vehicle,
                 RaycastHit& hit) {
    // Solid things only: the waypoint and warning volumes across a road would otherwise jolt
    // the craft each time a tilted ray dips into one.
    return solidAlong(thruster.position(), thruster.forward(), rayLength, vehicle, hit);
}

bool solidAlong(Vec3 origin, Vec3 direction, float length, const SceneObject& vehicle,
                RaycastHit& hit) {
    if (!physicsRaycast(origin, direction, length, hit, false)) return false;
    // `hit` may already be filled when this returns false, so callers must test the result before
    // reading it.
    return hit.object && !isPartOf(hit.object, vehicle);
}

}  // namespace ardun::hover
