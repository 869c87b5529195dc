/*
 * Runs the waypoint cycle of AiController but writes steering and throttle to statics that all
 * instances share. Start creates the navigator and records any setup problem, Update keeps the
 * navigator in place, and FixedUpdate steers and then casts the rays with debug lines on. A setup
 * problem is final, whereas a waypoint off the mesh is tried again each physics step.
 */
#include "ai/ai_controller1.hpp"

#include "ai/ai_driving.hpp"
#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/physics/collider.hpp"

namespace ardun {

void AiController1::describe(TypeBuilder<AiController1>& t) {
    t.field("WayPoints", &AiController1::WayPoints)
        .field("currentWaypoint", &AiController1::currentWaypoint)
        .field("nextWaypointPassRadius", &AiController1::nextWaypointPassRadius)
        .field("totalWaypointPassed", &AiController1::totalWaypointPassed)
        .field("WayPointsParent", &AiController1::WayPointsParent)
        .field("CenterObj", &AiController1::CenterObj)
        .field("SpeedValue", &AiController1::SpeedValue)
        .field("AiLevel", &AiController1::AiLevel);
}

void AiController1::Start() {
    // Fills navigator as well, so it has to run before setupProblem dereferences it.
    navigatorObject.reset(&aidriving::createNavigator(gameObject(), navigator));
    // Entries read from the scene are dropped; the children of WayPointsParent are the only
    // source.
    WayPoints.clear();
    if (SceneObject* parent = WayPointsParent.get())
        WayPoints = aidriving::gatherWaypoints(*parent);
    problem_ = aidriving::setupProblem(WayPointsParent.get(), CenterObj.get(), WayPoints.size(),
                                       *navigator);
    if (!problem_.empty())
        logLine("AiController1 on \"" + gameObject().path() + "\": " + problem_ +
                "; the driver stands still");
}

void AiController1::Update() {
    if (navigatorObject && CenterObj) aidriving::pinNavigator(*navigatorObject, *CenterObj);
}

void AiController1::FixedUpdate() {
    if ((!problem_.empty() && offMeshWaypoint_ < 0) || !navigator) return;
    const int target = currentWaypoint;
    // Steering goes to a local first, so a failed step leaves the shared navigatorInput as the
    // last successful driver set it.
    float steer = 0;
    const auto result =
        aidriving::followWaypoints(transform(), *navigator, WayPoints, currentWaypoint,
                                   totalWaypointPassed, nextWaypointPassRadius, steer);
    if (result == aidriving::StepResult::WaypointOffMesh) {
        // Logs once per failing waypoint: target is the index before the step, and it is compared
        // with the last one reported.
        if (offMeshWaypoint_ != target) {
            offMeshWaypoint_ = target;
            const SceneObject* wp = WayPoints[target].get();
            problem_ = "waypoint \"" + (wp ? wp->path() : std::to_string(target)) +
                       "\" is off the navigation mesh";
            logLine("AiController1 on \"" + gameObject().path() + "\": " + problem_ +
                    "; the driver stands still");
        }
        return;
    }
    // A step that succeeds after an off-mesh wait lifts the problem, which also lets the trigger
    // handlers act again.
    if (offMeshWaypoint_ >= 0) {
        offMeshWaypoint_ = -1;
        problem_.clear();
    }
    navigatorInput = steer;
    FixedRaycasts();
}

void AiController1::FixedRaycasts() {
    aidriving::fixedRaycasts(transform(), AiLevel, SpeedValue, SpeedOfAiVehicle, true);
}

void AiController1::OnTriggerEnter(Collider& other) {
    // The throttle is static, so one instance entering a zone changes the value for every
    // instance.
    if (problem_.empty() && aidriving::isBrakeZone(other))
        SpeedOfAiVehicle = aidriving::kBrakeZoneThrottle;
}

void AiController1::OnTriggerExit(Collider& other) {
    if (problem_.empty() && aidriving::isBrakeZone(other))
        SpeedOfAiVehicle = aidriving::kBrakeZoneExitThrottle;
}

}  // namespace ardun
