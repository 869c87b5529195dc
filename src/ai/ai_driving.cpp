/*
 * Does the driving work for both controllers as free functions that keep no race state: indices,
 * steering and throttle come in by reference and go back changed. A driver creates the navigator
 * and gathers waypoints once, then pins the navigator each frame. In each physics step
 * followWaypoints sets the steering and may advance the index, after which fixedRaycasts adjusts
 * the throttle and switches colliders. Planned and cast rays both come from feelerDirections, so
 * the two sets agree as long as the vehicle has not moved between them.
 */
#include "ai/ai_driving.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ai/brake_zone.hpp"
#include "platform/core/colour.hpp"
#include "platform/core/debug_draw.hpp"
#include "platform/core/runtime.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"

namespace ardun::aidriving {
namespace {

constexpr Colour kRayHitColor{1, 0, 0, 1};

// Climbs from the object through its parents, so the vehicle itself and anything nested below it
// count; null gives false.
bool belongsTo(const SceneObject* o, const SceneObject& vehicle) {
    for (; o; o = o->parent())
        if (o == &vehicle) return true;
    return false;
}

// Switches the box collider, then the mesh collider, of the object on or off.
void setSolid(SceneObject& o, bool on) {
    // An object may have either collider, both or neither; a missing one is passed over.
    if (auto* box = o.getComponent<BoxCollider>()) box->setEnabled(on);
    if (auto* mesh = o.getComponent<MeshCollider>()) mesh->setEnabled(on);
}

// The object of the nearest hit when it is solid and not part of the vehicle.
SceneObject* validHit(Vec3 origin, Vec3 direction, const SceneObject& vehicle, bool debugLines) {
    // Only the nearest hit is judged. A trigger or a part of the vehicle yields null, the same as
    // no hit, and nothing behind it is looked for.
    RaycastHit hit;
    if (!physicsRaycast(origin, direction, kRayLength, hit)) return nullptr;
    if (!hit.collider || hit.collider->isTrigger) return nullptr;
    SceneObject* o = &hit.collider->gameObject();
    if (belongsTo(o, vehicle)) return nullptr;
    if (debugLines) debugdraw::ray(origin, direction * kRayLength, kRayHitColor);
    return o;
}

}  // namespace

SceneObject& createNavigator(SceneObject& vehicle, Ref<NavMeshAgent>& agent) {
    // The vehicle must already be in a scene, as the scene pointer is used unchecked. Being a
    // child, the navigator travels with the vehicle.
    SceneObject& nav = vehicle.scene()->createObject("Navigator", &vehicle);
    nav.transform().setLocalPosition({0, 0, 0});
    NavMeshAgent& a = nav.addComponent<NavMeshAgent>();
    a.radius = 1;
    a.speed = 1;
    a.height = 1;
    a.avoidancePriority = 99;
    agent.reset(&a);
    return nav;
}

std::vector<Ref<SceneObject>> gatherWaypoints(const SceneObject& parent) {
    std::vector<Ref<SceneObject>> out;
    out.reserve(parent.children().size());
    for (SceneObject* c : parent.children()) out.emplace_back(c);
    return out;
}

std::string setupProblem(const SceneObject* wayPointsParent, const SceneObject* centerObj,
                         size_t waypointCount, NavMeshAgent& agent) {
    // Tested before the waypoint count because that message reads the parent's path.
    if (!wayPointsParent) return "no WayPointsParent is set";
    if (waypointCount == 0)
        return "WayPointsParent \"" + wayPointsParent->path() + "\" has no waypoints";
    if (!centerObj) return "no CenterObj is set";
    if (!agent.navMesh()) return "the track has no navigation mesh (no walkable geometry)";
    return "";
}

void pinNavigator(SceneObject& navigatorObject, const SceneObject& centerObj) {
    // Copies local coordinates, so the navigator sits under the centre when CenterObj is also a
    // direct child of the vehicle.
    const Vec3 c = centerObj.transform().localPosition();
    navigatorObject.transform().setLocalPosition({c.x, 0, c.z});
}

float steeringFor(Vec3 localDesiredVelocity) {
    // A sideways part of 0.4 gives 1.0; from 0.6 upwards the result stays at 1.5, and likewise at
    // -1.5 to the other side.
    return std::clamp(kSteerGain * localDesiredVelocity.x, -kSteerLimit, kSteerLimit);
}

StepResult followWaypoints(Transform& vehicle, NavMeshAgent& agent,
                           const std::vector<Ref<SceneObject>>& wayPoints, int& currentWaypoint,
                           int& totalWaypointPassed, int passRadius, float& navigatorInput) {
    // Needs a non-empty list and an index within it; setupProblem rules out the empty list before
    // a driver gets here.
    const SceneObject* target = wayPoints[currentWaypoint].get();
    // A waypoint destroyed during the race is passed over like one reached.
    const Vec3 p = target ? target->transform().position() : vehicle.position();
    // The waypoint is taken at the vehicle's own height, so one placed high above the road can
    // still be reached.
    const Vec3 r = vehicle.inverseTransformPoint({p.x, vehicle.position().y, p.z});

    // Read before setDestination below, so the steering follows the destination set in an earlier
    // step.
    navigatorInput = steeringFor(vehicle.inverseTransformDirection(agent.desiredVelocity()));

    StepResult result = StepResult::Driving;
    // A refused destination counts as off the mesh only if the point really is; a refusal for
    // another reason still reports Driving.
    if (target && !agent.setDestination(p) && !agent.isOnNavMesh(p))
        result = StepResult::WaypointOffMesh;

    // Applies to an off-mesh waypoint too, so reaching it moves the driver on. With 10 waypoints,
    // index 9 wraps to 0 while the total keeps growing.
    if (!target || r.length() < static_cast<float>(passRadius)) {
        ++currentWaypoint;
        ++totalWaypointPassed;
        if (currentWaypoint >= static_cast<int>(wayPoints.size())) currentWaypoint = 0;
    }
    return result;
}

namespace {

// The six obstacle rays from the vehicle's centre: ahead turned 7 degrees either way, behind
// 7 degrees either way, and behind 70 degrees either way. Planned and cast alike from this.
// The turns as Quat::angleAxis makes them, with the sines and cosines of the four angles
// worked out once: every physics step asks for them twice per computer car.
std::array<Vec3, 6> feelerDirections(const Transform& vehicle) {
    struct HalfTurn {
        float s, c;
    };
    auto halfTurn = [](float deg) {
        // A rotation quaternion holds the sine and cosine of half the angle, hence the 0.5.
        const float h = deg * kDeg2Rad * 0.5f;
        return HalfTurn{std::sin(h), std::cos(h)};
    };
    static const HalfTurn left7 = halfTurn(7), right7 = halfTurn(-7), left70 = halfTurn(70),
                          right70 = halfTurn(-70);
    const Vec3 up = vehicle.up();
    const Vec3 n = up.normalized();
    const Vec3 f = vehicle.forward();
    const Vec3 b = -f;
    auto turned = [&](Vec3 dir, const HalfTurn& t) {
        // Without a usable up axis the quaternion would not be a rotation, so the direction stays
        // unturned.
        if (n.lengthSquared() == 0) return dir;
        return Quat{n.x * t.s, n.y * t.s, n.z * t.s, t.c} * dir;
    };
    // The order is fixed: fixedRaycasts picks the front pair as 0 and 1, the narrow rear pair as 2
    // and 3, the wide pair as 4 and 5.
    return {turned(f, left7),  turned(f, right7), turned(b, left7),
            turned(b, right7), turned(b, left70), turned(b, right70)};
}

}  // namespace

void planFeelerRays(const Transform& vehicle, std::vector<PlannedRay>& rays) {
    const Vec3 origin = vehicle.position();
    // Origin, direction and length must match what validHit casts. The rays are appended and the
    // list is not cleared.
    for (const Vec3& d : feelerDirections(vehicle)) rays.push_back({origin, d, kRayLength, true});
}

void fixedRaycasts(Transform& vehicle, bool aiLevel, float speedValue, float& speedOfAiVehicle,
                   bool debugLines) {
    const SceneObject& self = vehicle.gameObject();
    const Vec3 origin = vehicle.position();

    // Drawing only: the lengths of 35 and 20 and the 15 degree lines do not affect the rays cast
    // below.
    if (debugLines) {
        const Vec3 up = vehicle.up();
        const Vec3 f = vehicle.forward();
        const Vec3 b = -f;
        auto turned = [&](Vec3 dir, float deg) { return Quat::angleAxis(deg, up) * dir; };
        struct Line {
            Vec3 dir;
            float deg, length;
        };
        for (const Line& l : {Line{f, 15, 35}, Line{f, -15, 35}, Line{f, 7, 35}, Line{f, -7, 35},
                              Line{b, 7, 20}, Line{b, -7, 20}, Line{b, 70, 20}, Line{b, -70, 20}})
            debugdraw::ray(origin, turned(l.dir, l.deg) * l.length, Colour::white());
    }

    const std::array<Vec3, 6> dirs = feelerDirections(vehicle);
    // One clear front ray is enough to set the cruising throttle, even if the other hits a wall.
    // With both blocked the throttle keeps its value, whatever the tags.
    for (int i : {0, 1}) {
        if (SceneObject* o = validHit(origin, dirs[i], self, debugLines)) {
            if (o->compareTag("Obstacle") && aiLevel) setSolid(*o, false);
        } else {
            speedOfAiVehicle = speedValue;
        }
    }
    // The narrow rear pair enables colliders on anything not tagged Ground; the wide pair below
    // does so only for Obstacle.
    for (int i : {2, 3})
        if (SceneObject* o = validHit(origin, dirs[i], self, debugLines))
            if (!o->compareTag("Ground")) setSolid(*o, true);
    for (int i : {4, 5})
        if (SceneObject* o = validHit(origin, dirs[i], self, debugLines))
            if (o->compareTag("Obstacle")) setSolid(*o, true);
}

bool isBrakeZone(const Collider& trigger) {
    return trigger.gameObject().getComponent<BrakeZone>() != nullptr;
}

}  // namespace ardun::aidriving
