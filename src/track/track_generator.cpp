// Validation and the build: meshes, trigger volumes, placements and centreline queries.
#include "track/track_generator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "track/centreline.hpp"

namespace ardun::trackgen {
namespace {

using detail::Centreline;

// The names a finish trigger may have. checkPlacements compares them exactly, and the name goes
// unchanged onto the trigger box.
constexpr std::array<const char*, 5> kFinishNames = {
    "LevelCompleteobj", "PointsCollectObj", "TimeCompleteObj", "BossLevelCompObj", "LevelFailObj"};
constexpr float kUvMetres = 10;  // one texture repeat along the track every this many metres
constexpr float kRacingLineEdgeRoom = 2;  // the AI line keeps this far from the road edge

// Prints without trailing zeros, so 0.5 appears as 0.5 and not 0.500000.
std::string num(float v) { return fmt::format("{:g}", v); }

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The settings' ranges.
void checkSettings(const TrackSettings& s, std::vector<std::string>& errors) {
    // ok is the condition for a good value. The conditions are phrased so that NaN makes them
    // false, which gets it reported like any other bad value.
    auto setting = [&](bool ok, const char* key, float value, const char* rule) {
        if (!ok) errors.push_back(fmt::format("settings: {} {} {}", key, num(value), rule));
    };
    setting(s.sampleSpacing >= kMinSpacing && s.sampleSpacing <= 20, "sampleSpacing",
            s.sampleSpacing, "must be at least 0.5 and at most 20 m");
    // Every length of the track, so that no sum or product of them leaves a float's range.
    for (const auto& [key, value] : {std::pair{"width", s.width},
                                     {"wallHeight", s.wallHeight},
                                     {"wallThickness", s.wallThickness},
                                     {"fenceHeight", s.fenceHeight},
                                     {"triggerBelow", s.triggerBelow},
                                     {"triggerAbove", s.triggerAbove},
                                     {"triggerDepth", s.triggerDepth},
                                     {"triggerMargin", s.triggerMargin},
                                     {"brakeCurvature", s.brakeCurvature},
                                     {"brakeWindow", s.brakeWindow},
                                     {"brakeLeadIn", s.brakeLeadIn},
                                     {"gridHeight", s.gridHeight}})
        setting(std::abs(value) <= kMaxLength, key, value, "is beyond 10 km");
    setting(s.wallHeight >= 0, "wallHeight", s.wallHeight, "must not be negative");
    setting(s.wallThickness >= 0, "wallThickness", s.wallThickness, "must not be negative");
    setting(s.fenceHeight >= 0, "fenceHeight", s.fenceHeight, "must not be negative");
    // The casts of the counts to float serve the message alone; the comparisons are made on
    // integers.
    setting(s.waypointCount <= kMaxWaypoints, "waypointCount", static_cast<float>(s.waypointCount),
            "is more than 62");
    setting(s.waypointCount >= 2, "waypointCount", static_cast<float>(s.waypointCount),
            "must be at least 2");
    setting(s.aiWaypointCount >= 1, "aiWaypointCount", static_cast<float>(s.aiWaypointCount),
            "must be at least 1");
    setting(s.wrongWayCount >= 2, "wrongWayCount", static_cast<float>(s.wrongWayCount),
            "must be at least 2");
    setting(s.triggerBelow >= 0, "triggerBelow", s.triggerBelow, "must not be negative");
    setting(s.triggerAbove > 0, "triggerAbove", s.triggerAbove, "must be above 0");
    setting(s.triggerDepth > 0, "triggerDepth", s.triggerDepth, "must be above 0");
    setting(s.triggerMargin >= 0, "triggerMargin", s.triggerMargin, "must not be negative");
    setting(s.brakeCurvature > 0, "brakeCurvature", s.brakeCurvature, "must be above 0");
    setting(s.brakeWindow > 0, "brakeWindow", s.brakeWindow, "must be above 0");
    setting(s.brakeLeadIn >= 0, "brakeLeadIn", s.brakeLeadIn, "must not be negative");
    setting(s.racingLine >= 0 && s.racingLine <= 1, "racingLine", s.racingLine,
            "must be within 0..1");
    setting(s.gridHeight >= 0, "gridHeight", s.gridHeight, "must not be negative");
}

// The control points: how many, where, how wide, and how many samples they make.
void checkPoints(const TrackDescription& d, std::vector<std::string>& errors) {
    const TrackSettings& s = d.settings;
    const std::size_t n = d.points.size();
    if (n < 4) {
        errors.push_back(fmt::format("track: needs at least 4 control points, has {}", n));
    }
    double around = 0;  // the control polygon's length, which the sampled line stays near
    // Turns false once a position is unusable, which makes the length estimate below meaningless.
    bool placed = true;
    for (std::size_t i = 0; i < n; ++i) {
        const ControlPoint& p = d.points[i];
        if (!finite(p.position)) {
            errors.push_back(fmt::format("point {}: position is not finite", i));
            placed = false;
        } else if (!(std::abs(p.position.x) <= kMaxCoordinate &&
                     std::abs(p.position.y) <= kMaxCoordinate &&
                     std::abs(p.position.z) <= kMaxCoordinate)) {
            errors.push_back(fmt::format("point {}: position is beyond {} km of the origin", i,
                                         kMaxCoordinate / 1000));
            placed = false;
        } else {
            // The next point may not have been checked yet. If it is bad, its own turn clears
            // placed and this sum goes unused.
            around += distance(p.position, d.points[(i + 1) % n].position);
        }
        // The negated form refuses NaN as well as zero, negative and oversized widths.
        if (!(p.width > 0 && p.width <= kMaxLength)) {
            errors.push_back(
                fmt::format("point {}: width must be positive, is {}", i, num(p.width)));
        }
        if (!(std::abs(p.bank) <= kMaxBank)) {
            errors.push_back(fmt::format("point {}: banking {}° is beyond ±45°", i, num(p.bank)));
        }
        // The track is a closed loop, so the last point is compared with the first. A lone point
        // would be compared with itself, hence n >= 2.
        if (n >= 2 && distance(p.position, d.points[(i + 1) % n].position) < 0.01f) {
            errors.push_back(fmt::format("point {}: same place as point {}", i, (i + 1) % n));
        }
    }

    // Stops an enormous track before it is sampled. The test on sampleSpacing also keeps zero out
    // of the division, since a bad spacing is reported without ending the checks.
    if (placed && s.sampleSpacing >= kMinSpacing && around / s.sampleSpacing > kMaxSamples) {
        errors.push_back(fmt::format(
            "track: {:.0f} m long at {} m spacing is more than {} samples; space them wider",
            around, num(s.sampleSpacing), kMaxSamples));
    }
}

// Obstacles, pickups, finishes and the grid: where they are, their sizes and names.
void checkPlacements(const TrackDescription& d, std::vector<std::string>& errors) {
    // Metres cannot be judged yet because the track's length is unknown; checkAgainstLine does
    // that.
    auto fraction = [&](const TrackSpot& spot, const std::string& what) {
        if (spot.unit == TrackSpot::Unit::Fraction && !(spot.at >= 0 && spot.at <= 1)) {
            errors.push_back(
                fmt::format("{}: fraction {} is beyond the track (0..1)", what, num(spot.at)));
        }
    };
    // NaN fails both tests and so gives two messages.
    auto size = [&](Vec3 v, const std::string& what) {
        if (!(v.x > 0 && v.y > 0 && v.z > 0)) errors.push_back(what + ": size must be positive");
        if (!(v.x <= kMaxLength && v.y <= kMaxLength && v.z <= kMaxLength))
            errors.push_back(what + ": size is beyond 10 km");
    };
    // A coarse limit to keep later sums finite: the largest sample count times the widest spacing
    // allowed, 20 m. The exact limit comes once the line is sampled.
    auto place = [&](const TrackSpot& spot, const std::string& what) {
        if (!(std::abs(spot.at) <= kMaxSamples * 20.0f && std::abs(spot.lateral) <= kMaxLength))
            errors.push_back(what + ": place is beyond any track");
    };
    for (std::size_t i = 0; i < d.obstacles.size(); ++i) {
        std::string what = fmt::format("obstacle {}", i);
        fraction(d.obstacles[i].spot, what);
        place(d.obstacles[i].spot, what);
        size(d.obstacles[i].size, what);
        if (!std::isfinite(d.obstacles[i].yaw) || std::abs(d.obstacles[i].yaw) > 3600)
            errors.push_back(what + ": yaw is beyond ±3600°");
    }
    for (std::size_t i = 0; i < d.pickups.size(); ++i) {
        std::string what = fmt::format("pickup {}", i);
        const PickupPlacement& p = d.pickups[i];
        fraction(p.spot, what);
        place(p.spot, what);
        size(p.size, what);
        if (p.tag != "AddTime" && p.tag != "Collectable") {
            errors.push_back(fmt::format(
                "{}: tag \"{}\" is neither \"AddTime\" nor \"Collectable\"", what, p.tag));
        }
    }
    for (std::size_t i = 0; i < d.finishes.size(); ++i) {
        std::string what = fmt::format("finish {}", i);
        fraction(d.finishes[i].spot, what);
        place(d.finishes[i].spot, what);
        const std::string& name = d.finishes[i].name;
        if (std::find(kFinishNames.begin(), kFinishNames.end(), name) == kFinishNames.end()) {
            errors.push_back(fmt::format("{}: unknown finish trigger \"{}\"", what, name));
        }
    }
    for (std::size_t i = 0; i < d.grid.size(); ++i) {
        fraction(d.grid[i], fmt::format("grid slot {}", i));
        place(d.grid[i], fmt::format("grid slot {}", i));
    }
}

// Checks that need no geometry: counts, ranges, names.
void checkDescription(const TrackDescription& d, std::vector<std::string>& errors) {
    checkSettings(d.settings, errors);
    // Returns before the loops over the points, so an oversized list costs no more than this one
    // message. The settings have been checked by then.
    if (d.points.size() > kMaxPoints) {
        errors.push_back(
            fmt::format("track: has {} control points, more than {}", d.points.size(), kMaxPoints));
        return;
    }
    checkPoints(d, errors);
    checkPlacements(d, errors);
}

// Two segments cross when the ends of each lie on opposite sides of the other, which side() tells
// by its sign. From (0,0) to (2,2) against (0,2) to (2,0) in x and z, d1 is -4, d2 is 4, d3 is 4
// and d4 is -4, so they cross. Heights are ignored, so a road passing over itself counts as a
// crossing, while a zero, meaning an end exactly on the other line, does not.
bool segmentsCross(Vec3 a, Vec3 b, Vec3 c, Vec3 e) {
    auto side = [](Vec3 p, Vec3 q, Vec3 r) {
        return (q.x - p.x) * (r.z - p.z) - (q.z - p.z) * (r.x - p.x);
    };
    float d1 = side(c, e, a), d2 = side(c, e, b), d3 = side(a, b, c), d4 = side(a, b, e);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 &&
           d4 != 0;
}

// Pairs of pieces (i < j) whose boxes in the ground plane meet, in order. The pieces are
// sorted into a grid of cells as wide as the widest piece, so each lies in at most four
// cells and only pieces sharing a cell are compared: a long track costs what its length
// does, not its square.
std::vector<std::pair<std::uint32_t, std::uint32_t>> touchingPieces(const std::vector<Vec3>& lo,
                                                                    const std::vector<Vec3>& hi) {
    // Needs at least one piece, since the first one seeds the origin.
    const std::size_t count = lo.size();
    // Starting from a small positive size keeps the divisions below valid even if the pieces have
    // no extent.
    float cell = 1e-3f, x0 = lo[0].x, z0 = lo[0].z;
    for (std::size_t i = 0; i < count; ++i) {
        cell = std::max({cell, hi[i].x - lo[i].x, hi[i].z - lo[i].z});
        x0 = std::min(x0, lo[i].x);
        z0 = std::min(z0, lo[i].z);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> inCell;  // (cell, piece)
    inCell.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // Subtracting the smallest corner makes the values non-negative, as the unsigned cast
        // needs. With cells of 10 m and x0 at -50, a piece from -32 to -24 lies in columns 1 and
        // 2.
        const auto cx0 = std::uint64_t((lo[i].x - x0) / cell),
                   cx1 = std::uint64_t((hi[i].x - x0) / cell);
        const auto cz0 = std::uint64_t((lo[i].z - z0) / cell),
                   cz1 = std::uint64_t((hi[i].z - z0) / cell);
        for (std::uint64_t cx = cx0; cx <= cx1; ++cx)
            for (std::uint64_t cz = cz0; cz <= cz1; ++cz)
                inCell.push_back({cx << 32 | cz, std::uint32_t(i)});
    }
    // Brings the entries of one cell together, with the pieces ascending inside it. That is what
    // makes i smaller than j in the pairs below.
    std::sort(inCell.begin(), inCell.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    // Each turn handles the entries a to b of one cell.
    for (std::size_t a = 0; a < inCell.size();) {
        std::size_t b = a;
        while (b < inCell.size() && inCell[b].first == inCell[a].first) ++b;
        for (std::size_t p = a; p < b; ++p)
            for (std::size_t q = p + 1; q < b; ++q) {
                const std::uint32_t i = inCell[p].second, j = inCell[q].second;
                // Boxes that merely touch are kept, so neighbouring pieces come out as pairs too;
                // checkCrossings drops those.
                if (lo[i].x > hi[j].x || lo[j].x > hi[i].x || lo[i].z > hi[j].z ||
                    lo[j].z > hi[i].z)
                    continue;
                pairs.push_back({i, j});
            }
        a = b;
    }
    // Two pieces that share several cells were paired once in each. Sorting puts the repeats side
    // by side for unique and leaves the pairs in track order.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// Non-adjacent pieces of the centreline that cross in the ground plane, named by the control
// points nearest each pass.
void checkCrossings(const Centreline& line, std::vector<std::string>& errors) {
    const auto& st = line.stations;
    const std::size_t count = st.size();
    std::vector<Vec3> lo(count), hi(count);
    for (std::size_t i = 0; i < count; ++i) {
        Vec3 a = st[i].position, b = st[(i + 1) % count].position;
        // The height is set to 0 because the comparison is made in the ground plane.
        lo[i] = {std::min(a.x, b.x), 0, std::min(a.z, b.z)};
        hi[i] = {std::max(a.x, b.x), 0, std::max(a.z, b.z)};
    }
    std::set<std::pair<int, int>> reported;
    for (const auto& [i, j] : touchingPieces(lo, hi)) {
        // Neighbours share an end point and are no crossing. The last piece and the first are
        // neighbours too, across the start of the lap.
        if (j < i + 2 || (i == 0 && j == count - 1)) continue;
        if (!segmentsCross(st[i].position, st[(i + 1) % count].position, st[j].position,
                           st[(j + 1) % count].position)) {
            continue;
        }
        int early = line.nearestPoint[i], late = line.nearestPoint[j];
        // One crossing can involve several pairs of pieces near the same two control points; this
        // reports it once.
        if (!reported.insert({early, late}).second) continue;
        if (early == late) {
            errors.push_back(fmt::format("point {}: track crosses itself here", late));
        } else {
            errors.push_back(
                fmt::format("point {}: track crosses itself near point {}", late, early));
        }
    }
}

// Turns a spot into metres from the start. A negative value counts back from the end, so -10 on a
// 500 m track is 490. Fraction 1 gives the full length, which frameAt wraps to the start.
float spotDistance(const TrackSpot& spot, float length) {
    float s = spot.unit == TrackSpot::Unit::Fraction ? spot.at * length : spot.at;
    return s < 0 ? s + length : s;
}

// Checks that need the sampled centreline: spacing of the trigger chains, placements.
void checkAgainstLine(const TrackDescription& d, const Centreline& line,
                      std::vector<std::string>& errors) {
    const TrackSettings& s = d.settings;
    const float length = line.length;
    // The triggers of a chain must be at least one and a half depths apart. 62 waypoints on a 300
    // m track are 4.8 m apart, which is too close for a depth of 4, as that needs 6.
    auto chain = [&](const char* key, int count) {
        if (count <= 0) return;
        float gap = length / static_cast<float>(count);
        if (gap < s.triggerDepth * 1.5f) {
            errors.push_back(fmt::format(
                "settings: {} {} puts triggers {:.1f} m apart on a {:.0f} m track, too close for "
                "triggerDepth {}",
                key, count, gap, length, num(s.triggerDepth)));
        }
    };
    chain("waypointCount", s.waypointCount);
    chain("aiWaypointCount", s.aiWaypointCount);
    chain("wrongWayCount", s.wrongWayCount);

    auto place = [&](const TrackSpot& spot, const std::string& what, bool checkLateral) {
        // The absolute value is tested because negative metres, counted from the end, are allowed
        // down to a full lap.
        if (spot.unit == TrackSpot::Unit::Metres && !(std::abs(spot.at) <= length)) {
            errors.push_back(fmt::format("{}: {} m is beyond the track ({:.1f} m long)", what,
                                         num(spot.at), length));
            return;
        }
        if (spot.unit == TrackSpot::Unit::Fraction && !(spot.at >= 0 && spot.at <= 1)) return;
        if (!checkLateral) return;
        float step = length / static_cast<float>(line.stations.size());
        // The modulo is for fraction 1, whose quotient is the station count, one past the last
        // index. The width is the one of the station at or before the spot, without blending.
        auto k = static_cast<std::size_t>(spotDistance(spot, length) / step) % line.stations.size();
        float half = line.stations[k].width * 0.5f;
        if (!(std::abs(spot.lateral) <= half)) {
            errors.push_back(
                fmt::format("{}: {} m to the side is off the road (half width {:.1f} m)", what,
                            num(spot.lateral), half));
        }
    };
    for (std::size_t i = 0; i < d.obstacles.size(); ++i) {
        place(d.obstacles[i].spot, fmt::format("obstacle {}", i), true);
    }
    for (std::size_t i = 0; i < d.pickups.size(); ++i) {
        place(d.pickups[i].spot, fmt::format("pickup {}", i), true);
    }
    // A finish has no lateral position, since its box spans the whole road.
    for (std::size_t i = 0; i < d.finishes.size(); ++i) {
        place(d.finishes[i].spot, fmt::format("finish {}", i), false);
    }
    for (std::size_t i = 0; i < d.grid.size(); ++i) {
        place(d.grid[i], fmt::format("grid slot {}", i), true);
    }
}

// Works in two stages: the line is sampled only for a description that passed the plain checks,
// because sampling relies on enough points and a valid spacing. line stays empty if the first
// stage fails; otherwise the caller can go on to use it instead of sampling again.
std::vector<std::string> check(const TrackDescription& d, std::optional<Centreline>& line) {
    std::vector<std::string> errors;
    checkDescription(d, errors);
    if (!errors.empty()) return errors;
    line = detail::sampleCentreline(d);
    checkCrossings(*line, errors);
    checkAgainstLine(d, *line, errors);
    return errors;
}

// Quad strip between two rails, one row per station (plus a closing row), wound so each
// triangle faces along the row's normal.
void addStrip(Mesh& mesh, const std::vector<Vec3>& a, const std::vector<Vec3>& b,
              const std::vector<Vec3>& normal, const std::vector<float>& v) {
    // Row k has its two vertices at base + 2k and base + 2k + 1, after whatever the mesh holds
    // already, so several strips can share a mesh. The four lists must be equally long.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    const std::size_t rows = a.size();
    for (std::size_t k = 0; k < rows; ++k) {
        mesh.positions.push_back(a[k]);
        mesh.positions.push_back(b[k]);
        mesh.normals.push_back(normal[k]);
        mesh.normals.push_back(normal[k]);
        mesh.uvs.push_back({0, v[k]});
        mesh.uvs.push_back({1, v[k]});
    }
    for (std::size_t k = 0; k + 1 < rows; ++k) {
        auto a0 = base + static_cast<std::uint32_t>(2 * k), b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
        // Compares the first triangle's own normal with the wanted one. Callers can therefore pass
        // the rails in either order, which lets the left and right walls share their code.
        bool flip = dot(cross(a[k + 1] - a[k], b[k] - a[k]), normal[k]) < 0;
        std::array<std::uint32_t, 6> tri = {a0, a1, b0, b0, a1, b1};
        if (flip) {
            std::swap(tri[1], tri[2]);
            std::swap(tri[4], tri[5]);
        }
        mesh.indices.insert(mesh.indices.end(), tri.begin(), tri.end());
    }
}

// A direction that points almost straight up has no usable heading; the fixed forward then stands
// in, so the result is still a unit vector.
Vec3 levelForward(Vec3 v) {
    Vec3 f{v.x, 0, v.z};
    return f.lengthSquared() > 1e-8f ? f.normalized() : Vec3::forward();
}

// A box standing upright across the road between distances s0 and s1, facing `forward`
// (levelled): it covers both road edges plus the margin, and reaches triggerBelow under the
// lowest road surface and triggerAbove over the highest one in that stretch.
OrientedBox spanBox(const TrackBuild& t, const TrackSettings& s, float s0, float s1, Vec3 forward,
                    std::string name, std::string tag) {
    // The box is found by measuring: road edges along the stretch are expressed in the box's own
    // axes around the middle point, and their smallest and largest values give its size.
    Vec3 f = levelForward(forward);
    Vec3 r = cross(Vec3::up(), f);
    Vec3 origin = t.positionAt((s0 + s1) * 0.5f);
    float step = t.length / static_cast<float>(t.stations.size());
    // At least one sample per station step, and never fewer than two pieces, so the middle is
    // measured as well as the ends. A stretch of 4 m at 1.5 m steps is cut into 3.
    int pieces = std::max(2, static_cast<int>(std::ceil((s1 - s0) / step)));
    // Starts inside out, so the first sample sets both corners.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i <= pieces; ++i) {
        // Distances below 0 or past the lap are fine here, because frameAt wraps them. The first
        // waypoint's box begins before the start line this way.
        float at = s0 + (s1 - s0) * static_cast<float>(i) / static_cast<float>(pieces);
        TrackFrame fr = t.frameAt(at);
        for (float side : {-0.5f, 0.5f}) {
            Vec3 p = fr.position + fr.right * (fr.width * side) - origin;
            // Sideways, up and along the heading. Height stays the world's, since the box stands
            // upright whatever the banking.
            Vec3 local{dot(p, r), p.y, dot(p, f)};
            lo = {std::min(lo.x, local.x), std::min(lo.y, local.y), std::min(lo.z, local.z)};
            hi = {std::max(hi.x, local.x), std::max(hi.y, local.y), std::max(hi.z, local.z)};
        }
    }
    // Nothing is added along the heading. On a bend the box can still be deeper than s1 - s0,
    // because it takes in both edges of the turning road.
    lo = lo - Vec3{s.triggerMargin, s.triggerBelow, 0};
    hi = hi + Vec3{s.triggerMargin, s.triggerAbove, 0};
    Vec3 mid = (lo + hi) * 0.5f;
    OrientedBox box;
    box.name = std::move(name);
    box.tag = std::move(tag);
    // The middle of the measured range is not the origin in general, so it is carried back from
    // the box's axes to the world.
    box.center = origin + r * mid.x + Vec3::up() * mid.y + f * mid.z;
    box.rotation = Quat::lookRotation(f, Vec3::up());
    box.halfExtents = (hi - lo) * 0.5f;
    return box;
}

// A box resting on the road surface at a spot, turned with the road (banking included).
OrientedBox restingBox(const TrackBuild& t, float at, float lateral, Vec3 size, float yaw,
                       std::string name, std::string tag) {
    TrackFrame fr = t.frameAt(at);
    OrientedBox box;
    box.name = std::move(name);
    box.tag = std::move(tag);
    // The yaw is multiplied on the right, so it turns the box about the road's own normal instead
    // of the world's vertical.
    box.rotation = Quat::lookRotation(fr.forward, fr.up) * Quat::angleAxis(yaw, Vec3::up());
    // Lifted by half the height along that normal, which puts the underside on the road: a box 2 m
    // high has its centre 1 m above.
    box.center = t.surfacePoint(at, lateral) + fr.up * (size.y * 0.5f);
    box.halfExtents = size * 0.5f;
    return box;
}

void buildMeshes(TrackBuild& t, const TrackSettings& s) {
    const std::size_t count = t.stations.size();
    std::vector<Vec3> left, right, up;
    std::vector<float> v;
    // Runs one past the last station to close the loop with a second copy of station 0.
    for (std::size_t k = 0; k <= count; ++k) {
        const TrackFrame& fr = t.stations[k % count];
        left.push_back(fr.position - fr.right * (fr.width * 0.5f));
        right.push_back(fr.position + fr.right * (fr.width * 0.5f));
        up.push_back(fr.up);
        // The closing row takes the full length and not station 0's distance of the lap start. On
        // a 500 m track it gets 50; with 0 the texture would run backwards through the whole lap
        // in the last quad.
        v.push_back((k == count ? t.length : fr.distance) / kUvMetres);
    }
    addStrip(t.ground, left, right, up, v);

    // Walls stand square to the road surface, their inner face on the road edge.
    // The fence needs no fine curve: it only stops a craft in the air above the walls. Panels
    // of about 16 m keep its triangles, and their cost to rays and contact queries, few.
    const std::size_t fenceStride =
        std::max<std::size_t>(1, std::size_t(std::lround(16.0f / s.sampleSpacing)));
    // outSign is -1 for the left wall and 1 for the right, turning the road's right vector into
    // the direction away from the road. A wall gets an inner face, a top and an outer face, with
    // no underside.
    auto wall = [&](Mesh& mesh, Mesh& fence, const std::vector<Vec3>& edge, float outSign) {
        std::vector<Vec3> innerTop, outerTop, outerBottom, inward, outward;
        std::vector<Vec3> fenceBottom, fenceTop, fenceOut;
        std::vector<float> fenceV;
        for (std::size_t k = 0; k <= count; ++k) {
            const TrackFrame& fr = t.stations[k % count];
            Vec3 out = fr.right * outSign;
            innerTop.push_back(edge[k] + fr.up * s.wallHeight);
            outerTop.push_back(innerTop.back() + out * s.wallThickness);
            outerBottom.push_back(edge[k] + out * s.wallThickness);
            inward.push_back(-out);
            outward.push_back(out);
            // The closing row is added even when the stride does not divide the station count.
            // With 250 stations and a stride of 8, the last panel runs from 248 to 250 and the
            // fence has no gap.
            if (k % fenceStride == 0 || k == count) {
                fenceBottom.push_back(innerTop.back());
                fenceTop.push_back(innerTop.back() + fr.up * s.fenceHeight);
                fenceOut.push_back(out);
                fenceV.push_back(v[k]);
            }
        }
        addStrip(mesh, edge, innerTop, inward, v);
        addStrip(mesh, innerTop, outerTop, up, v);
        addStrip(mesh, outerBottom, outerTop, outward, v);
        // With no height the strip would be triangles without area.
        if (s.fenceHeight > 0) addStrip(fence, fenceBottom, fenceTop, fenceOut, fenceV);
    };
    wall(t.leftWall, t.leftFence, left, -1);
    wall(t.rightWall, t.rightFence, right, 1);
}

// With 100 stations, a run from 97 to 103 covers 97, 98, 99 and then 0 to 3.
struct Run {
    long first, last;  // station indices, `last` may run past the lap into the next one
};

// Finds runs of stations bent more than brakeCurvature, joins those that lie close together, and
// puts one box over each with the lead-in before it.
void buildBrakeZones(TrackBuild& t, const TrackSettings& s, const Centreline& line) {
    const long count = static_cast<long>(line.stations.size());
    // k may exceed the station count, as runs are allowed to pass the start line.
    auto tight = [&](long k) {
        return std::abs(line.curvature[static_cast<std::size_t>(k % count)]) > s.brakeCurvature;
    };
    // A station that is not tight, to start the walk from. Starting at 0 could cut a bend on the
    // start line in two. If it stays -1 the whole lap is tight and becomes a single run.
    long calm = -1;
    for (long k = 0; k < count && calm < 0; ++k) {
        if (!tight(k)) calm = k;
    }
    std::vector<Run> runs;
    if (calm < 0) {
        runs.push_back({0, count - 1});
    } else {
        // Goes once round the lap and ends on the calm station itself, so the last run is complete
        // when the loop finishes.
        for (long k = calm + 1; k <= calm + count; ++k) {
            if (!tight(k)) continue;
            if (!runs.empty() && runs.back().last == k - 1) {
                runs.back().last = k;
            } else {
                runs.push_back({k, k});
            }
        }
    }
    // Bends closer together than a lead-in share one zone: overlapping zones would let the
    // exit of one undo the entry of the next.
    const float step = t.length / static_cast<float>(count);
    // In stations. A lead-in of 20 m and a window of 10 m at 2 m steps make it 15.
    const long join = static_cast<long>(std::ceil((s.brakeLeadIn + s.brakeWindow) / step));
    std::vector<Run> merged;
    for (const Run& r : runs) {
        if (!merged.empty() && r.first - merged.back().last <= join) {
            merged.back().last = r.last;
        } else {
            merged.push_back(r);
        }
    }
    // The loop above does not compare the last run with the first one of the next lap. With 100
    // stations and a join of 15, the runs 10 to 14 and 95 to 98 are 12 apart, so they become 95 to
    // 114 and the first is dropped.
    if (merged.size() > 1 && merged.front().first + count - merged.back().last <= join) {
        merged.back().last = merged.front().last + count;
        merged.erase(merged.begin());
    }
    int number = 1;
    for (const Run& r : merged) {
        Vec3 heading;
        // Adding the level headings gives the run's average direction, which the box will face.
        for (long k = r.first; k <= r.last; ++k) {
            heading += levelForward(line.stations[static_cast<std::size_t>(k % count)].forward);
        }
        // Can be negative for a bend just after the start line, which spanBox accepts.
        float s0 = static_cast<float>(r.first) * step - s.brakeLeadIn;
        // One past the last tight station, so the piece of road that follows it is covered too.
        float s1 = static_cast<float>(r.last + 1) * step;
        // Opposite headings cancel, as in a hairpin or a whole loop. When less than a fifth of the
        // full length is left, the sum says little, and the direction in the middle of the zone is
        // used.
        if (heading.length() < 0.2f * static_cast<float>(r.last - r.first + 1)) {
            heading = t.tangentAt((s0 + s1) * 0.5f);
        }
        t.brakeZones.push_back(
            spanBox(t, s, s0, s1, heading, fmt::format("BrakeZone{}", number++), ""));
    }
}

}  // namespace

// Moves the point into the box's own axes, where the test is a plain comparison with the half
// sizes. Points on the surface count as inside, and a positive tolerance grows the box on all
// sides.
bool OrientedBox::contains(Vec3 point, float tolerance) const {
    Vec3 local = rotation.inverse() * (point - center);
    return std::abs(local.x) <= halfExtents.x + tolerance &&
           std::abs(local.y) <= halfExtents.y + tolerance &&
           std::abs(local.z) <= halfExtents.z + tolerance;
}

// Brings a distance into 0 up to, but not including, the length. On a 500 m track -10 becomes 490.
// A tiny negative value plus the length can round to the length itself, which the last line turns
// into 0.
float TrackBuild::wrap(float d) const {
    if (length <= 0) return 0;
    float w = std::fmod(d, length);
    if (w < 0) w += length;
    return w >= length ? 0 : w;
}

// Needs at least one station, since count - 1 would otherwise wrap; the callers return early on an
// empty track. Stations are treated as evenly spaced, so a division finds the place without a
// search.
TrackBuild::Between TrackBuild::between(float d) const {
    const std::size_t count = stations.size();
    Between at;
    at.distance = wrap(d);
    float step = length / static_cast<float>(count);
    // Rounding in the division can reach count just before the end of the lap, so the index is
    // held to the last station.
    at.from = std::min(static_cast<std::size_t>(at.distance / step), count - 1);
    at.to = (at.from + 1) % count;
    at.fraction = std::clamp(at.distance / step - static_cast<float>(at.from), 0.0f, 1.0f);
    return at;
}

// Blends the two stations around d, with the last one leading back to the first. The three
// directions are blended and normalised separately, so between stations they are at right angles
// only approximately.
TrackFrame TrackBuild::frameAt(float d) const {
    if (stations.empty()) return {};
    const Between at = between(d);
    const TrackFrame& a = stations[at.from];
    const TrackFrame& b = stations[at.to];
    const float f = at.fraction;
    TrackFrame out;
    out.distance = at.distance;
    out.position = a.position + (b.position - a.position) * f;
    out.forward = (a.forward + (b.forward - a.forward) * f).normalized();
    out.right = (a.right + (b.right - a.right) * f).normalized();
    out.up = (a.up + (b.up - a.up) * f).normalized();
    out.width = lerpUnclamped(a.width, b.width, f);
    out.bank = lerpUnclamped(a.bank, b.bank, f);
    return out;
}

// right is tilted by the banking, so moving along it stays on the road surface instead of going
// level.
Vec3 TrackBuild::surfacePoint(float d, float lateral) const {
    TrackFrame fr = frameAt(d);
    return fr.position + fr.right * lateral;
}

// A window as long as the track makes the search cover the whole lap.
float TrackBuild::nearestDistance(Vec3 point) const { return nearestDistance(point, 0, length); }

namespace {

// Segments per run: small enough to skip most of a search window, large enough that the box
// tests cost little next to the segments they pass over.
constexpr std::size_t kRun = 8;
// Every box grows by this much and a run is passed over only when its box is farther than
// the best so far by this factor, which leaves float rounding no room to matter.
constexpr float kRunMargin = 0.1f;
// Applied to squared distances, so in plain distance it is a margin of about half a percent.
constexpr float kSkipFactor = 1.01f;

// Zero for a point inside the box. Outside, each axis adds how far the point lies beyond the
// nearer side.
float boxDistanceSquared(Vec3 lo, Vec3 hi, Vec3 p) {
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// The same direction frameAt would give, without blending the rest of the frame.
Vec3 TrackBuild::tangentAt(float d) const {
    if (stations.empty()) return {};
    const Between at = between(d);
    const Vec3 a = stations[at.from].forward;
    const Vec3 b = stations[at.to].forward;
    return (a + (b - a) * at.fraction).normalized();
}

// Must be called again after the stations change: nearestDistance notices a different number of
// runs, but not stations that have moved.
void TrackBuild::indexSegments() {
    segmentRuns.clear();
    const std::size_t count = stations.size();
    const Vec3 margin{kRunMargin, kRunMargin, kRunMargin};
    for (std::size_t first = 0; first < count; first += kRun) {
        const std::size_t last = std::min(first + kRun, count);  // end station of the run
        Vec3 lo = stations[first].position, hi = lo;
        // Includes the station at the end of the run, because the last segment reaches it. With 20
        // stations the runs span 0 to 8, 8 to 16 and 16 to 20, the last of these being station 0
        // again.
        for (std::size_t k = first + 1; k <= last; ++k) {
            const Vec3 p = stations[k % count].position;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        segmentRuns.push_back({lo - margin, hi + margin});
    }
}

// The window's segments in order, keeping the first one nearest to the point. With the
// segment runs, the run in the middle of the window, where the point most likely is, goes
// first; the other runs follow in order, passed over when their box is clearly farther than
// the nearest so far. Among equally near segments the one earliest in the window still wins,
// so the answer is the same either way.
float TrackBuild::nearestDistance(Vec3 point, float near, float window) const {
    const std::size_t count = stations.size();
    if (count == 0) return 0;
    float step = length / static_cast<float>(count);
    // Stations from `near - window` to `near + window`, or the whole lap.
    long span = window >= length * 0.5f ? static_cast<long>(count)
                                        : static_cast<long>(window / step) * 2 + 2;
    // On a 1000 m lap with 2 m steps, near 10 and window 30 start at station 490, which is 20 m
    // before the start line. The span is 32 segments, reaching 44 m past it.
    long first = window >= length * 0.5f ? 0 : static_cast<long>(wrap(near - window) / step);
    auto stationAt = [&](long i) {
        return static_cast<std::size_t>((first + i) % static_cast<long>(count));
    };
    float best = 1e30f, bestAt = 0;
    // Window position of the best segment, not its station. Ties are settled by this, since the
    // runs are not scanned in window order.
    long bestIndex = -1;
    // Segments at window positions [begin, end), all in one run.
    auto scan = [&](long begin, long end) {
        // Moves along with i and wraps by comparison, which saves a modulo for each segment.
        std::size_t k = stationAt(begin);
        for (long i = begin; i < end; ++i, k = k + 1 == count ? 0 : k + 1) {
            Vec3 a = stations[k].position;
            Vec3 ab = stations[k + 1 == count ? 0 : k + 1].position - a;
            // How far along the segment the nearest point lies, held to its two ends. The small
            // lower bound avoids dividing by zero when two stations coincide.
            float t =
                std::clamp(dot(point - a, ab) / std::max(ab.lengthSquared(), 1e-12f), 0.0f, 1.0f);
            float d2 = (a + ab * t - point).lengthSquared();
            // The second condition gives an equal distance to the earlier segment, even if the
            // middle run was scanned before it.
            if (d2 < best || (d2 == best && bestIndex >= 0 && i < bestIndex)) {
                best = d2;
                bestAt = (static_cast<float>(k) + t) * step;
                bestIndex = i;
            }
        }
    };
    // Without an index that fits the station count, the window is scanned from end to end.
    if (segmentRuns.size() != (count + kRun - 1) / kRun) {
        scan(0, span);
        return wrap(bestAt);
    }
    // The run holding window position i, cut to the window: [begin, end).
    auto runAround = [&](long i, long& begin, long& end) {
        // A position on station 13 belongs to the run from 8 to 16, so the run starts 5 positions
        // earlier and ends 3 later, unless the window cuts it short.
        const std::size_t k = stationAt(i);
        const std::size_t runStart = k - k % kRun;
        const std::size_t runEnd = std::min(runStart + kRun, count);
        begin = std::max(0L, i - static_cast<long>(k - runStart));
        end = std::min(span, i + static_cast<long>(runEnd - k));
    };
    auto farther = [&](long i) {
        const SegmentRun& run = segmentRuns[stationAt(i) / kRun];
        // Never true for a point with NaN in it, so such a search passes over nothing.
        return boxDistanceSquared(run.lo, run.hi, point) > best * kSkipFactor;
    };
    long seedBegin = 0, seedEnd = 0;
    // A near point found early makes best small, so more of the other runs can be passed over.
    runAround(span / 2, seedBegin, seedEnd);
    scan(seedBegin, seedEnd);
    for (long i = 0; i < span;) {
        long begin, end;
        runAround(i, begin, end);
        // Each i is the start of a run or of the window, so begin equals i, and comparing it with
        // seedBegin is enough to skip the run already scanned.
        if (begin != seedBegin && !farther(i)) scan(begin, end);
        i = end;
    }
    // The end of the last segment is the full length, which wraps to 0.
    return wrap(bestAt);
}

std::vector<std::string> validateTrack(const TrackDescription& description) {
    std::optional<Centreline> line;
    return check(description, line);
}

// Either errors is filled and track stays empty, or the whole track is built. The steps share the
// one TrackBuild and depend on its length and stations, which is why those are set before any mesh
// or box.
BuildResult buildTrack(const TrackDescription& d) {
    BuildResult result;
    std::optional<Centreline> line;
    result.errors = check(d, line);
    if (!result.errors.empty()) return result;

    const TrackSettings& s = d.settings;
    TrackBuild& t = result.track.emplace();
    t.name = d.name;
    t.hash = trackHash(d);
    t.length = line->length;
    t.stations = line->stations;
    const float L = t.length;
    const float depth = s.triggerDepth;

    buildMeshes(t, s);

    for (int i = 0; i < s.waypointCount; ++i) {
        // The first waypoint is centred on the start line, so half its box lies at the end of the
        // lap. Names count from 1.
        float at = L * static_cast<float>(i) / static_cast<float>(s.waypointCount);
        t.waypoints.push_back(spanBox(t, s, at - depth * 0.5f, at + depth * 0.5f, t.tangentAt(at),
                                      std::to_string(i + 1), ""));
    }

    // The last AI waypoint sits on the start line, so one lap of the progress bar ends there.
    const float step = L / static_cast<float>(t.stations.size());
    for (int i = 0; i < s.aiWaypointCount; ++i) {
        float at = t.wrap(L * static_cast<float>(i + 1) / static_cast<float>(s.aiWaypointCount));
        auto k = static_cast<std::size_t>(at / step) % t.stations.size();
        TrackFrame fr = t.frameAt(at);
        // On a road narrower than 4 m there is no room to move, and the line stays in the centre.
        float room = std::max(0.0f, fr.width * 0.5f - kRacingLineEdgeRoom);
        // The sign picks the side and the size how far to go, with full effect from brakeCurvature
        // upwards. On a 12 m road room is 4, so half that curvature with a racingLine of 0.5 moves
        // the point 1 m.
        float inside = std::clamp(line->curvature[k] / s.brakeCurvature, -1.0f, 1.0f);
        AiWaypoint wp;
        wp.position = t.surfacePoint(at, inside * s.racingLine * room);
        wp.trigger = spanBox(t, s, at - depth * 0.5f, at + depth * 0.5f, fr.forward,
                             fmt::format("AiWayPoint{}", i + 1), "AiWayPoint");
        t.aiWaypoints.push_back(std::move(wp));
    }

    const int n = s.wrongWayCount;
    for (int i = 0; i < n; ++i) {
        // These boxes begin at their point and reach one depth ahead, unlike the waypoints, which
        // are centred on theirs.
        float at = L * static_cast<float>(i) / static_cast<float>(n);
        t.wrongWayPoints.push_back(t.positionAt(at));
        t.wrongWayTriggers.push_back(spanBox(t, s, at, at + depth, t.tangentAt(at + depth * 0.5f),
                                             std::to_string(i), "WrongwayTrig"));
    }
    // One trigger more than there are points: it covers the last stretch before the start line and
    // takes the next number, so with n of 10 the names run from 0 to 10.
    t.wrongWayTriggers.push_back(spanBox(t, s, L - depth, L, t.tangentAt(L - depth * 0.5f),
                                         std::to_string(n), "WrongwayTrig"));

    buildBrakeZones(t, s, *line);

    for (const FinishPlacement& f : d.finishes) {
        float at = spotDistance(f.spot, L);
        t.finishTriggers.push_back(
            spanBox(t, s, at - depth * 0.5f, at + depth * 0.5f, t.tangentAt(at), f.name, ""));
    }
    std::map<std::string, int> perTag;
    for (const PickupPlacement& p : d.pickups) {
        // Counts named pickups as well, so a default name tells the place among pickups of that
        // tag. If the second of three Collectables has its own name, the others are Collectable1
        // and Collectable3.
        int number = ++perTag[p.tag];
        std::string name = p.name.empty() ? fmt::format("{}{}", p.tag, number) : p.name;
        t.pickups.push_back(restingBox(t, spotDistance(p.spot, L), p.spot.lateral, p.size, 0,
                                       std::move(name), p.tag));
    }
    for (std::size_t i = 0; i < d.obstacles.size(); ++i) {
        const ObstaclePlacement& o = d.obstacles[i];
        // Numbered by place in the description, counting from 1 and including the obstacles that
        // have names.
        std::string name = o.name.empty() ? fmt::format("Obstacle{}", i + 1) : o.name;
        t.obstacles.push_back(restingBox(t, spotDistance(o.spot, L), o.spot.lateral, o.size, o.yaw,
                                         std::move(name), "Obstacle"));
    }
    for (const TrackSpot& g : d.grid) {
        TrackFrame fr = t.frameAt(spotDistance(g, L));
        // gridHeight is measured along the road's normal, and the pose takes the road's heading
        // and banking.
        t.grid.push_back({t.surfacePoint(fr.distance, g.lateral) + fr.up * s.gridHeight,
                          Quat::lookRotation(fr.forward, fr.up)});
    }
    // Built last from the finished stations; nothing after this may change them, or the boxes
    // would no longer fit.
    t.indexSegments();
    return result;
}

}  // namespace ardun::trackgen
