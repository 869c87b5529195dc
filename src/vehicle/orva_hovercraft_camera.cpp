/*
 * Follows the selected vehicle with a damped chase view. Update makes sure there is a player and a
 * matching Rigidbody, then eases the roll value and the field of view. LateUpdate places and aims
 * the camera, using the body and tiltAngle that Update maintains. Both do nothing without a player
 * that has a Rigidbody.
 */
#include "vehicle/orva_hovercraft_camera.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/math.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/present/camera_component.hpp"
#include "state/keys.hpp"

namespace ardun {

namespace {

// Moves `from` toward `to` by the fraction t, the shorter way round the circle (degrees).
float lerpAngle(float from, float to, float t) {
    // From 350 to 10 the raw difference is -340, which becomes +20; from 10 to 350 it becomes -20.
    // Clamping t stops a long frame from overshooting the target.
    float delta = std::fmod(to - from, 360.0f);
    if (delta < 0) delta += 360.0f;
    if (delta > 180.0f) delta -= 360.0f;
    return from + delta * clamp01(t);
}

Rigidbody* bodyOf(const Ref<Transform>& t) {
    return t ? t->gameObject().getComponent<Rigidbody>() : nullptr;
}

}  // namespace

void OrvaHovercraftCamera::describe(TypeBuilder<OrvaHovercraftCamera>& t) {
    t.field("player", &OrvaHovercraftCamera::player)
        .field("distance", &OrvaHovercraftCamera::distance)
        .field("height", &OrvaHovercraftCamera::height)
        .field("heightOffset", &OrvaHovercraftCamera::heightOffset)
        .field("heightDamping", &OrvaHovercraftCamera::heightDamping)
        .field("rotationDamping", &OrvaHovercraftCamera::rotationDamping)
        .field("useSmoothRotation", &OrvaHovercraftCamera::useSmoothRotation)
        .field("minimumFOV", &OrvaHovercraftCamera::minimumFOV)
        .field("maximumFOV", &OrvaHovercraftCamera::maximumFOV)
        .field("Vehicle1", &OrvaHovercraftCamera::Vehicle1)
        .field("Vehicle2", &OrvaHovercraftCamera::Vehicle2)
        .field("Vehicle3", &OrvaHovercraftCamera::Vehicle3)
        .field("Vehicle4", &OrvaHovercraftCamera::Vehicle4)
        .field("Vehicle5", &OrvaHovercraftCamera::Vehicle5);
}

// Vehicle numbers start at 1, so 2 picks Vehicle2 and the "other" framing. An out-of-range number
// changes nothing, but an empty slot still overwrites distance and height before false is
// returned.
bool OrvaHovercraftCamera::choosePlayer(float distanceFirst, float heightFirst, float distanceOther,
                                        float heightOther) {
    const Ref<Transform>* vehicles[] = {&Vehicle1, &Vehicle2, &Vehicle3, &Vehicle4, &Vehicle5};
    int n = selectedVehicleNo();
    if (n < 1 || n > 5) return false;
    player = *vehicles[n - 1];
    distance = n == 1 ? distanceFirst : distanceOther;
    height = n == 1 ? heightFirst : heightOther;
    return static_cast<bool>(player);
}

void OrvaHovercraftCamera::Start() {
    // A player already set in the scene keeps the scene's own distance and height, because
    // choosePlayer is skipped.
    if (!player) choosePlayer(6, 3, 8, 3.5f);
    playerRigid = bodyOf(player);
    cam = getComponent<CameraComponent>();
}

void OrvaHovercraftCamera::Update() {
    if (!player) choosePlayer(3.5f, 1.8f, 4, 2);
    if (!player) return;
    // Catches a change of player, so speed is not read from the previous vehicle's body.
    if (playerRigid.get() != bodyOf(player)) playerRigid = bodyOf(player);
    if (!playerRigid) return;

    float dt = Runtime::get().time().deltaTime;
    Vec3 velocity = playerRigid->velocity();
    // The x part of the velocity in the vehicle's own frame is its sideways drift.
    float sideways = std::clamp(player->inverseTransformDirection(velocity).x, -35.0f, 35.0f);
    tiltAngle = lerp(tiltAngle, sideways, 2 * dt);

    if (!cam) cam = getComponent<CameraComponent>();
    if (cam) {
        float kmh = velocity.length() * 3.6f;
        // The inner lerp picks the goal and the outer one eases toward it: with the default
        // limits, 75 km/h aims for 65 degrees.
        cam->fieldOfView =
            lerp(cam->fieldOfView, lerp(minimumFOV, maximumFOV, kmh / 150.0f), 5 * dt);
    }
}

void OrvaHovercraftCamera::LateUpdate() {
    if (!player || !playerRigid) return;
    float dt = Runtime::get().time().deltaTime;
    Vec3 velocity = playerRigid->velocity();
    float forwardSpeed = player->inverseTransformDirection(velocity).z;

    Vec3 target = player->position();
    float wantedAngle = player->eulerAngles().y;
    float wantedHeight = target.y + height;
    float currentAngle = transform().eulerAngles().y;
    float currentHeight = transform().position().y;

    // Overwrites the scene's rotationDamping each frame, so that value counts only with
    // useSmoothRotation off. At 100 km/h the result is 2.5; at rest it is 0 and the heading stops
    // following.
    if (useSmoothRotation) rotationDamping = lerp(0.0f, 5.0f, velocity.length() * 3.6f / 200.0f);
    // The 10 km/h threshold keeps a slight backward drift from swinging the camera round. The sum
    // may pass 360, which lerpAngle wraps.
    if (forwardSpeed * 3.6f < -10) wantedAngle = player->eulerAngles().y + 180;
    if (!placed_) {
        currentAngle = wantedAngle;
        currentHeight = wantedHeight;
        placed_ = true;
    }

    currentAngle = lerpAngle(currentAngle, wantedAngle, rotationDamping * dt);
    currentHeight = lerp(currentHeight, wantedHeight, heightDamping * dt);

    // Only yaw is used, so the vehicle's pitch and roll do not move the camera, and the horizontal
    // gap stays exactly `distance`.
    Vec3 behind = Quat::euler(0, currentAngle, 0) * Vec3::forward();
    Vec3 position = target - behind * distance;
    position.y = currentHeight;
    transform().setPosition(position);

    transform().lookAt(target + Vec3::up() * heightOffset, Vec3::up());

    // Roll is written after lookAt, which sets the whole rotation and would discard it. tiltAngle
    // can ease as far as 35, but the view stops at 10 degrees.
    Vec3 e = transform().eulerAngles();
    transform().setEulerAngles({e.x, e.y, std::clamp(tiltAngle, -10.0f, 10.0f)});
}

}  // namespace ardun
