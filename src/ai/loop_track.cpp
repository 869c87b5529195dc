/*
 * Generates a closed test track from a few numbers: two half ellipses of different length joined
 * at the sides. OnFieldsRead checks the fields and then builds the ground mesh, the waypoints and
 * a brake zone as children, all placed by centreAt. The angle grows in the driving direction, and
 * the distance queries search the same curve.
 */
#include "ai/loop_track.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ai/brake_zone.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"

namespace ardun {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// Angle of the lap's start, at x = 0 and z = -sideRadius, where the track heads towards +x.
constexpr float kStart = -std::numbers::pi_v<float> / 2;

}  // namespace

void LoopTrack::describe(TypeBuilder<LoopTrack>& t) {
    t.field("eastRadius", &LoopTrack::eastRadius)
        .field("westRadius", &LoopTrack::westRadius)
        .field("sideRadius", &LoopTrack::sideRadius)
        .field("width", &LoopTrack::width)
        .field("segments", &LoopTrack::segments)
        .field("waypointCount", &LoopTrack::waypointCount)
        .field("waypointHeight", &LoopTrack::waypointHeight)
        .field("brakeZoneLength", &LoopTrack::brakeZoneLength);
}

Vec3 LoopTrack::centreAt(float t) const {
    const float c = std::cos(t);
    // The halves meet without a gap because x is 0 at the change of radius. Radii of 60 east and
    // 40 west put the tips at x = 60 and x = -40.
    return {(c >= 0 ? eastRadius : westRadius) * c, 0, sideRadius * std::sin(t)};
}

Vec3 LoopTrack::directionAt(float t) const {
    const float c = std::cos(t);
    // The derivative of centreAt, scaled to length 1; at the joins both radii give the same
    // direction.
    return Vec3{-(c >= 0 ? eastRadius : westRadius) * std::sin(t), 0, sideRadius * c}.normalized();
}

float LoopTrack::nearestAngle(Vec3 local) const {
    // Tries the curve every half degree, so the answer is a sample and not the exact nearest
    // angle. Height is ignored, and a tie keeps the smaller angle.
    const int samples = 720;
    float best = 0, bestD = 1e30f;
    for (int i = 0; i < samples; ++i) {
        const float t = kTwoPi * static_cast<float>(i) / samples;
        const Vec3 d = centreAt(t) - Vec3{local.x, 0, local.z};
        if (d.lengthSquared() < bestD) bestD = d.lengthSquared(), best = t;
    }
    return best;
}

float LoopTrack::distanceFromCentre(Vec3 local) const {
    const Vec3 c = centreAt(nearestAngle(local));
    return Vec3{local.x - c.x, 0, local.z - c.z}.length();
}

std::string LoopTrack::OnFieldsRead() {
    // All checks precede the first createObject, so rejected fields leave the scene unchanged. An
    // empty string means success.
    if (segments < 8) return "segments must be at least 8";
    if (waypointCount < 1) return "waypointCount must be at least 1";
    if (width <= 0 || eastRadius <= width || westRadius <= width || sideRadius <= width)
        return "every radius must be larger than the width";
    Scene& scene = *gameObject().scene();

    // The ring as one strip, wound so every triangle faces up (walkable, hit by hover rays).
    std::vector<Vec3> vertices;
    std::vector<int> indices;
    for (int i = 0; i < segments; ++i) {
        const float t = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 c = centreAt(t);
        const Vec3 f = directionAt(t);
        // Heading +z gives right = +x. At angle 0 that points outwards, so even vertices form the
        // inner edge and odd ones the outer.
        const Vec3 right{f.z, 0, -f.x};
        vertices.push_back(c - right * (width / 2));
        vertices.push_back(c + right * (width / 2));
    }
    for (int i = 0; i < segments; ++i) {
        const int l0 = 2 * i, r0 = l0 + 1;
        // The modulo closes the ring: with 8 segments the last one joins vertices 14 and 15 to 0
        // and 1.
        const int l1 = 2 * ((i + 1) % segments), r1 = l1 + 1;
        indices.insert(indices.end(), {l0, l1, r0, r0, l1, r1});
    }
    SceneObject& ground = scene.createObject("Ground", &gameObject());
    // The narrow rear rays of the drivers leave objects with this tag alone.
    ground.tag = "Ground";
    ground.addComponent<MeshCollider>().setTriangles(std::move(vertices), std::move(indices));

    SceneObject& parent = scene.createObject("WayPointsParent", &gameObject());
    for (int k = 0; k < waypointCount; ++k) {
        // Counting from k + 1 puts the last waypoint on the start. With 4 waypoints the first lies
        // a quarter lap on, at angle 0.
        const float t = kStart + kTwoPi * static_cast<float>(k + 1) / waypointCount;
        SceneObject& wp = scene.createObject("WP" + std::to_string(k + 1), &parent);
        wp.tag = "AiWayPoint";
        wp.transform().setLocalPosition(centreAt(t) + Vec3{0, waypointHeight, 0});
    }

    SceneObject& zone = scene.createObject("BrakeZone", &gameObject());
    // At angle 0 the track runs along z, so the box needs no turning: its x size spans the road
    // plus 4 on each side.
    zone.transform().setLocalPosition(centreAt(0) + Vec3{0, 3, 0});
    auto& box = zone.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {width + 8, 12, brakeZoneLength};
    zone.addComponent<BrakeZone>();
    return "";
}

}  // namespace ardun
