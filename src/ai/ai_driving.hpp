// The driving shared by both computer drivers (AiController, AiController1): the navigator
// child with its path-finding agent, the waypoint step and the six obstacle rays. The
// drivers keep their own fields and outputs and pass them in.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ref.hpp"
#include "platform/physics/physics_world.hpp"

namespace ardun {

class Collider;
class NavMeshAgent;

namespace aidriving {

constexpr float kRayLength = 100.0f;
constexpr float kSteerGain = 2.5f;
constexpr float kSteerLimit = 1.5f;
constexpr float kBrakeZoneThrottle = 0.2f;
constexpr float kBrakeZoneExitThrottle = 1.0f;

// Creates the "Navigator" child at the vehicle's origin with an agent of radius 1, speed 1,
// height 1 and avoidance priority 99.
SceneObject& createNavigator(SceneObject& vehicle, Ref<NavMeshAgent>& agent);

// The children of `parent`, in child order.
std::vector<Ref<SceneObject>> gatherWaypoints(const SceneObject& parent);

// Why the driver cannot drive, naming what is missing; "" when it can.
std::string setupProblem(const SceneObject* wayPointsParent, const SceneObject* centerObj,
                         size_t waypointCount, NavMeshAgent& agent);

// Keeps the navigator under the vehicle: local (centre x, 0, centre z).
void pinNavigator(SceneObject& navigatorObject, const SceneObject& centerObj);

// clamp(2.5 × the local sideways part of the desired velocity, -1.5, 1.5).
float steeringFor(Vec3 localDesiredVelocity);

enum class StepResult { Driving, WaypointOffMesh };

// Steers toward the current waypoint, hands it to the agent and moves on to the next one once
// the vehicle is within the pass radius in the horizontal plane (at most one per step).
StepResult followWaypoints(Transform& vehicle, NavMeshAgent& agent,
                           const std::vector<Ref<SceneObject>>& wayPoints, int& currentWaypoint,
                           int& totalWaypointPassed, int passRadius, float& navigatorInput);

// The six obstacle rays fixedRaycasts will cast from the vehicle as it stands.
void planFeelerRays(const Transform& vehicle, std::vector<PlannedRay>& rays);

// The six rays: open road ahead restores the cruising throttle, obstacles ahead are made
// passable with `aiLevel`, and the rear rays switch colliders back on. With `debugLines` the
// rays are also drawn.
void fixedRaycasts(Transform& vehicle, bool aiLevel, float speedValue, float& speedOfAiVehicle,
                   bool debugLines);

// Whether the trigger volume is a brake zone.
bool isBrakeZone(const Collider& trigger);

}  // namespace aidriving
}  // namespace ardun
