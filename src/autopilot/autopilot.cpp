#include "autopilot/autopilot.hpp"

#include <cmath>

#include "ai/ai_controller.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/ui_events.hpp"
#include "track/track_builder.hpp"
#include "trackgen/track.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

OrvaHovercraftController* Autopilot::findPlayer(Scene& scene) const {
    for (auto* c : scene.findObjectsOfType<OrvaHovercraftController>())
        if (!c->gameObject().getComponent<AiController>()) return c;
    return nullptr;
}

void Autopilot::release() {
    if (!holding_) return;
    input_.clearAxisOverride("Vertical");
    input_.clearAxisOverride("Horizontal");
    holding_ = false;
}

void Autopilot::sceneLoaded(Runtime&) {
    release();
    stuckSince_ = reverseUntil_ = -1;
}

void Autopilot::endFrame(Runtime& rt) {
    if (!rt.hasScene()) return;
    Scene& scene = rt.scene();
    // The objective panel holds the race until its button is pressed.
    if (scene.find("ObjectiveClose")) ui::pressButtonByName(scene, "ObjectiveClose");
    OrvaHovercraftController* car = findPlayer(scene);
    TrackBuilder* builder = TrackBuilder::inScene();
    const trackgen::TrackBuild* track = builder ? builder->track() : nullptr;
    if (!car || !track || !car->canControl) {
        release();
        return;
    }
    Transform& t = car->transform();
    Vec3 pos = t.position();
    float speedMs = 0;
    if (auto* body = car->gameObject().getComponent<Rigidbody>()) speedMs = body->velocity().length();

    // Aim further ahead the faster we go, toward the inside of the coming bend.
    float d = track->nearestDistance(pos);
    float ahead = 10.0f + speedMs * 0.55f;
    Vec3 tangentHere = track->tangentAt(d);
    Vec3 tangentFar = track->tangentAt(d + 25.0f + speedMs * 1.2f);
    float turn = std::atan2(cross(tangentHere, tangentFar).y, dot(tangentHere, tangentFar));
    float lateral = std::clamp(-turn * 6.0f, -4.0f, 4.0f);
    Vec3 target = track->surfacePoint(d + ahead, lateral);
    Vec3 local = t.inverseTransformDirection(target - pos);
    float heading = std::atan2(local.x, local.z);
    float steer = std::clamp(heading * 2.2f, -1.0f, 1.0f);

    // Ease off before sharp bends; a craft facing the wrong way turns slowly first.
    float sharpness = std::fabs(turn);
    float throttle = 1.0f;
    float safe = 70.0f - sharpness * 55.0f;  // m/s that the bend ahead allows
    if (speedMs > safe) throttle = 0.15f;
    if (std::fabs(heading) > 1.2f) throttle = 0.35f;

    // Stuck against a wall or a prop: back off for a moment, steering the other way.
    double now = rt.time().timeSinceLevelLoad;
    if (speedMs < 2.0f && rt.timeScale() > 0) {
        if (stuckSince_ < 0) stuckSince_ = now;
        if (now - stuckSince_ > 2.0 && reverseUntil_ < now) reverseUntil_ = now + 1.2;
    } else {
        stuckSince_ = -1;
    }
    if (reverseUntil_ > now) {
        throttle = -1.0f;
        steer = -steer;
    }
    input_.setAxisOverride("Vertical", std::min(throttle, throttleCap_));
    input_.setAxisOverride("Horizontal", steer);
    holding_ = true;
}

}  // namespace ardun
