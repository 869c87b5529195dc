// Track generator: turns a compact track description (a closed spline with width, banking and
// placements) into ground and wall meshes, the named trigger volumes a race needs, and
// centreline queries. Pure geometry: no scene objects, so the scene-side track component only
// copies these results into objects and colliders.
//
// Conventions: axes x right, y up, z forward; distances along the track in metres from the
// start line, in driving order. Control points are numbered from 0, as in the "points" list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace ardun::trackgen {

constexpr int kMaxWaypoints = 62;
constexpr float kMaxBank = 45.0f;
// Bounds that keep a description's geometry, and the memory and time its build takes, sane:
// control points within 50 km of the origin, lengths under 10 km, at most 1000 points and
// 200,000 samples along the centreline, samples at least half a metre apart.
constexpr float kMaxCoordinate = 50000.0f;
constexpr float kMaxLength = 10000.0f;
constexpr std::size_t kMaxPoints = 1000;
constexpr int kMaxSamples = 200000;
constexpr float kMinSpacing = 0.5f;

// A place on the track: a distance along the centreline plus a sideways offset.
struct TrackSpot {
    enum class Unit { Fraction, Metres };
    Unit unit = Unit::Fraction;
    // Fraction of a lap (0..1), or metres from the start line (negative: back from it).
    float at = 0;
    float lateral = 0;  // metres to the right of the centreline; negative is left
};

struct ControlPoint {
    Vec3 position;  // x, z place the centreline; y is the height of the road surface
    float width = 16;
    // Degrees of roll about the driving direction. Positive lowers the right edge and lifts the
    // left one, which is the banking of a right-hand bend; negative suits a left-hand bend.
    float bank = 0;
};

struct TrackSettings {
    float width = 16;  // for control points that give none
    float sampleSpacing = 2;
    float wallHeight = 2.5f;
    float wallThickness = 1;
    // An unseen fence this high above each wall, so that a craft flying off a crest (nitro
    // over a rise lifts one well clear of the road) stays on the track: outside the walls
    // there is no way back. 0: no fence.
    float fenceHeight = 0;
    int waypointCount = 24;
    int aiWaypointCount = 48;
    int wrongWayCount = 24;
    // Trigger volumes reach this far below the lowest and above the highest road surface they
    // cover, so hover rays and AI rays that start inside one never land on its top.
    float triggerBelow = 3;
    float triggerAbove = 12;
    float triggerDepth = 4;   // along the track
    float triggerMargin = 2;  // beyond each road edge, so the walls are inside too
    // Bends whose curvature (1/radius, over brakeWindow metres) exceeds this get a brake zone
    // that starts brakeLeadIn metres before the bend.
    float brakeCurvature = 0.025f;
    float brakeWindow = 20;
    float brakeLeadIn = 15;
    // How far the AI line cuts toward the inside of bends, as a share of the usable half width.
    float racingLine = 0.5f;
    float gridHeight = 1;  // start grid poses sit this far above the road
};

struct ObstaclePlacement {
    std::string name;  // empty: "Obstacle<k>"
    TrackSpot spot;
    Vec3 size{2, 2, 2};
    float yaw = 0;  // degrees, relative to the driving direction
};

struct PickupPlacement {
    std::string name;  // empty: "<tag><k>"
    std::string tag;   // "AddTime" or "Collectable"
    TrackSpot spot;
    Vec3 size{2, 4, 2};
};

struct FinishPlacement {
    std::string name;  // "LevelCompleteobj", "PointsCollectObj", "TimeCompleteObj", ...
    TrackSpot spot;    // spans the whole width, so lateral is unused
};

struct TrackDescription {
    std::string name;
    TrackSettings settings;
    std::vector<ControlPoint> points;
    std::vector<ObstaclePlacement> obstacles;
    std::vector<PickupPlacement> pickups;
    std::vector<FinishPlacement> finishes;
    std::vector<TrackSpot> grid;
};

struct ParseResult {
    TrackDescription description;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// JSON with comments. Unknown keys and wrong types are errors naming where they are.
ParseResult parseTrack(std::string_view jsonText);
ParseResult loadTrackFile(const std::string& path);

// Stable across runs and machines; equal descriptions give equal hashes, so builds can be cached.
std::uint64_t trackHash(const TrackDescription& description);

// ---- Build output ----

struct OrientedBox {
    std::string name;
    std::string tag;
    Vec3 center;
    Quat rotation;
    Vec3 halfExtents;
    bool contains(Vec3 point, float tolerance = 1e-3f) const;
};

struct Pose {
    Vec3 position;
    Quat rotation;
};

// Triangles list; each triangle (a, b, c) has cross(b - a, c - a) along its vertex normals.
struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<std::uint32_t> indices;
    std::size_t triangleCount() const { return indices.size() / 3; }
};

// The centreline frame at a distance. `up` and `right` are banked; `forward` is the tangent.
struct TrackFrame {
    float distance = 0;
    Vec3 position;
    Vec3 forward;
    Vec3 right;
    Vec3 up;
    float width = 0;
    float bank = 0;
};

struct AiWaypoint {
    Vec3 position;        // on the road, along the racing line
    OrientedBox trigger;  // tag "AiWayPoint", spans the whole width at the same distance
};

struct TrackBuild {
    std::string name;
    std::uint64_t hash = 0;
    float length = 0;
    std::vector<TrackFrame> stations;  // evenly spaced by arc length, station 0 at the start line

    Mesh ground;  // also the walkable collision triangles
    Mesh leftWall;
    Mesh rightWall;
    // Collision only, never drawn; its faces look away from the road, so rays from the road
    // (which see front faces only) pass through it. Empty without a fence.
    Mesh leftFence;
    Mesh rightFence;

    std::vector<OrientedBox> waypoints;   // "1".."n" in driving order, "1" on the start line
    std::vector<AiWaypoint> aiWaypoints;  // children of the AI WayPointsParent, in order
    // The wrong-way chain: n points (the WayPointsParent children) and n + 1 triggers "0".."n"
    // tagged "WrongwayTrig". Trigger k starts segment k; trigger n sits just before the start
    // line and closes the loop. Trigger n is not one of the points.
    std::vector<Vec3> wrongWayPoints;
    std::vector<OrientedBox> wrongWayTriggers;
    std::vector<OrientedBox> brakeZones;  // untagged; the scene adds the BrakeZone marker
    std::vector<OrientedBox> finishTriggers;
    std::vector<OrientedBox> pickups;    // triggers tagged "AddTime" or "Collectable"
    std::vector<OrientedBox> obstacles;  // solid boxes tagged "Obstacle"
    std::vector<Pose> grid;              // start slots facing the driving direction

    float wrap(float distance) const;  // into 0..length
    TrackFrame frameAt(float distance) const;
    Vec3 positionAt(float distance) const { return frameAt(distance).position; }
    Vec3 tangentAt(float distance) const;  // frameAt(distance).forward, without the rest
    Vec3 rightAt(float distance) const { return frameAt(distance).right; }
    Vec3 upAt(float distance) const { return frameAt(distance).up; }
    // A point on the road surface `lateral` metres right of the centreline.
    Vec3 surfacePoint(float distance, float lateral) const;
    // Distance along the track of the centreline point nearest to `point`.
    float nearestDistance(Vec3 point) const;
    // The same, looking only within `window` metres of the distance `near` (cheap per frame
    // for something that moves along the track).
    float nearestDistance(Vec3 point, float near, float window) const;

    // Boxes around runs of centreline segments, which let the nearest-point search pass over
    // runs clearly farther than the nearest point so far; made with the build. Without them
    // (stations set by hand) the search looks at every segment, with the same answers.
    struct SegmentRun {
        Vec3 lo, hi;
    };
    std::vector<SegmentRun> segmentRuns;
    void indexSegments();

  private:
    // The stations on either side of a distance along the lap (wrapped), and how far along.
    struct Between {
        std::size_t from = 0, to = 0;
        float fraction = 0, distance = 0;
    };
    Between between(float distance) const;
};

struct BuildResult {
    std::optional<TrackBuild> track;
    std::vector<std::string> errors;  // e.g. "point 7: track crosses itself near point 3"
    bool ok() const { return track.has_value(); }
};

// Problems that stop the description from making a valid track; empty when it is fine.
std::vector<std::string> validateTrack(const TrackDescription& description);
// Deterministic: the same description always gives the same build.
BuildResult buildTrack(const TrackDescription& description);

}  // namespace ardun::trackgen
