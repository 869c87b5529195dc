/*
 * Turns a list of waypoints into steering and throttle for one vehicle. Start builds the navigator
 * and checks the setup, Update moves the progress marker and pins the navigator, and FixedUpdate
 * takes the waypoint step and then the obstacle rays. Two fields decide whether it drives: a
 * problem with offMeshWaypoint_ below 0 is a setup fault that stops it for good, while an index of
 * 0 or more marks a waypoint off the mesh, which is tried again every physics step.
 */
#include "ai/ai_controller.hpp"

#include <algorithm>

#include "ai/ai_driving.hpp"
#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/physics/collider.hpp"
#include "platform/ui/image.hpp"

namespace ardun {
namespace {

constexpr float kProgressBarLength = 560.0f;

}  // namespace

void AiController::describe(TypeBuilder<AiController>& t) {
    t.field("WayPoints", &AiController::WayPoints)
        .field("currentWaypoint", &AiController::currentWaypoint)
        .field("nextWaypointPassRadius", &AiController::nextWaypointPassRadius)
        .field("totalWaypointPassed", &AiController::totalWaypointPassed)
        .field("navigatorInput", &AiController::navigatorInput)
        .field("WayPointsParent", &AiController::WayPointsParent)
        .field("CenterObj", &AiController::CenterObj)
        .field("SpeedOfAiVehicle", &AiController::SpeedOfAiVehicle)
        .field("SpeedValue", &AiController::SpeedValue)
        .field("AiLevel", &AiController::AiLevel)
        .field("EnemyLevel", &AiController::EnemyLevel)
        .field("CurrentPercent", &AiController::CurrentPercent)
        .field("ValueToAdd", &AiController::ValueToAdd)
        .field("TempValue", &AiController::TempValue)
        .field("PlayerImage", &AiController::PlayerImage)
        .field("InitialValue", &AiController::InitialValue)
        .field("progressLaps", &AiController::progressLaps);
}

// Logs only when no problem is recorded yet; a later call replaces the text silently. A caller
// that wants a new log line must clear problem_ first.
void AiController::holdStill(std::string why) {
    if (problem_.empty())
        logLine("AiController on \"" + gameObject().path() + "\": " + why +
                "; the vehicle holds still");
    problem_ = std::move(why);
    SpeedOfAiVehicle = 0;
    navigatorInput = 0;
}

float AiController::progressOffset(int passed, int perLap, int laps) {
    if (perLap <= 0) return 0;
    const float lapsDone = static_cast<float>(passed) / static_cast<float>(perLap);
    // With 10 waypoints a lap and 3 laps, 15 passed gives 1.5 × 560 = 840, and 40 passed is held
    // at 3 × 560 = 1680.
    return std::min(lapsDone, static_cast<float>(std::max(laps, 1))) * kProgressBarLength;
}

void AiController::Start() {
    // Must come first: it also fills navigator, which setupProblem dereferences below.
    navigatorObject.reset(&aidriving::createNavigator(gameObject(), navigator));

    WayPoints.clear();
    if (SceneObject* parent = WayPointsParent.get())
        WayPoints = aidriving::gatherWaypoints(*parent);
    TotalWP = static_cast<int>(WayPoints.size());

    // Taken before Update first moves the marker, so later offsets count from its resting place.
    if (EnemyLevel && PlayerImage) InitialValue = PlayerImage->transform().localPosition().x;

    const std::string why = aidriving::setupProblem(WayPointsParent.get(), CenterObj.get(),
                                                    WayPoints.size(), *navigator);
    if (!why.empty()) holdStill(why);
    if (Scene* s = gameObject().scene()) s->service<PhysicsWorld>().addRayPlanner(*this);
}

void AiController::planRays(std::vector<PlannedRay>& rays) {
    // Still plans while a waypoint is off the mesh, because that step may recover and go on to
    // cast the rays.
    if ((!problem_.empty() && offMeshWaypoint_ < 0) || !navigator) return;
    aidriving::planFeelerRays(transform(), rays);
}

void AiController::Update() {
    if (TotalWP == 0) return;
    // Progress within the lap by index: waypoint 5 of 20 gives 25, and it falls back to 0 when the
    // index wraps.
    CurrentPercent = static_cast<float>(currentWaypoint) / static_cast<float>(TotalWP) * 100;
    if (EnemyLevel && PlayerImage) {
        // Counted over the race, not the lap: a marker that wrapped each lap sent a car about
        // to win back to the start of the bar while the player's marker ran on.
        ValueToAdd = progressOffset(totalWaypointPassed, TotalWP, progressLaps);
        TempValue = ValueToAdd + InitialValue;
        Transform& marker = PlayerImage->transform();
        const Vec3 p = marker.localPosition();
        marker.setLocalPosition({TempValue, p.y, p.z});
    }
    if (navigatorObject && CenterObj) aidriving::pinNavigator(*navigatorObject, *CenterObj);
}

void AiController::FixedUpdate() {
    if (!problem_.empty() && offMeshWaypoint_ < 0) return;
    if (!navigator) return;
    // Kept because followWaypoints may advance currentWaypoint even on a failed step, and the
    // message must name the waypoint that failed.
    const int target = currentWaypoint;
    const auto result =
        aidriving::followWaypoints(transform(), *navigator, WayPoints, currentWaypoint,
                                   totalWaypointPassed, nextWaypointPassRadius, navigatorInput);
    if (result == aidriving::StepResult::WaypointOffMesh) {
        if (offMeshWaypoint_ != target) {
            // Cleared so that holdStill logs again when a different waypoint fails; the same one
            // failing step after step is logged once.
            problem_.clear();
            offMeshWaypoint_ = target;
            const SceneObject* wp = WayPoints[target].get();
            holdStill("waypoint \"" + (wp ? wp->path() : std::to_string(target)) +
                      "\" is off the navigation mesh");
        }
        // Repeated on every failed step, since followWaypoints has just written a fresh steering
        // value.
        SpeedOfAiVehicle = 0;
        navigatorInput = 0;
        return;
    }
    // The destination was accepted again, so the hold ends and the rays below may restore the
    // throttle.
    if (offMeshWaypoint_ >= 0) {
        offMeshWaypoint_ = -1;
        problem_.clear();
    }
    FixedRaycasts();
}

void AiController::FixedRaycasts() {
    aidriving::fixedRaycasts(transform(), AiLevel, SpeedValue, SpeedOfAiVehicle, false);
}

void AiController::OnTriggerEnter(Collider& other) {
    // Ignored while a problem stands, or entering a zone would give a held vehicle throttle.
    if (problem_.empty() && aidriving::isBrakeZone(other))
        SpeedOfAiVehicle = aidriving::kBrakeZoneThrottle;
}

void AiController::OnTriggerExit(Collider& other) {
    if (problem_.empty() && aidriving::isBrakeZone(other))
        SpeedOfAiVehicle = aidriving::kBrakeZoneExitThrottle;
}

}  // namespace ardun
