// The physics both hover controllers share (the race vehicles' OrvaHovercraftController and
// its sister OrvaHovercraftController1): forward thrust, the three turning torques, the
// thrusters' hover rays and the self-righting torque, each as one formula in one place.
#pragma once

#include <array>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/physics/physics_world.hpp"
#include "vehicle/orva_hovercraft_mobile_buttons.hpp"

namespace ardun {

class Rigidbody;

namespace hover {

// The forward thrust of the engine: motorTorque × clamp(gasInput, -0.25, 1) × `curve`, where
// `curve` is the engine curve at the current speed; full reverse pushes a quarter as hard.
void addThrust(Rigidbody& body, float motorTorque, float gasInput, float curve);
// Throttle lifts the nose (pitch), steering banks into the turn (roll) and turns the nose
// (yaw), with half the turning authority left at top speed.
void addTurningTorques(Rigidbody& body, float motorTorque, float steerTorque, float gasInput,
                       float steerInput, float speed, float maximumSpeed);
// Turns the craft's predicted up axis (ahead by its spin) back toward world up.
void addRightingTorque(Rigidbody& body, Vec3 up, float stability, float reflection);

// `o` is `root` or one of its descendants.
bool isPartOf(const SceneObject* o, const SceneObject& root);
// The ground under a thruster: the nearest solid thing along its forward axis within
// `rayLength` that is not part of `vehicle` (volumes are looked through).
bool groundUnder(const Transform& thruster, float rayLength, const SceneObject& vehicle,
                 RaycastHit& hit);
// The same along any ray: the nearest solid thing from `origin` along `direction` within
// `length` that is not part of `vehicle`.
bool solidAlong(Vec3 origin, Vec3 direction, float length, const SceneObject& vehicle,
                RaycastHit& hit);

// A touch button's smoothed value, 0 without the button.
template <class B>
float inputOf(const Ref<B>& button) {
    return button ? button->input : 0.0f;
}

// The scene's touch buttons of kind B, in the holder's order accelerate, reverse, left, right;
// none where the holder or a button is missing.
template <class B>
std::array<B*, 4> touchButtons() {
    std::array<B*, 4> out{};
    auto* holder = findObjectOfType<OrvaHovercraftMobileButtons>();
    if (!holder) return out;
    const Ref<SceneObject>* slots[] = {&holder->accelerateButton, &holder->reverseButton,
                                       &holder->leftButton, &holder->rightButton};
    for (std::size_t i = 0; i < out.size(); ++i)
        if (SceneObject* o = slots[i]->get()) out[i] = o->getComponent<B>();
    return out;
}

}  // namespace hover
}  // namespace ardun
