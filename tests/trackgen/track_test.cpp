/*
 * Checks the track generator by building tracks from descriptions and measuring the geometry that
 * comes back. Several tests start from a synthetic circle, whose length, bend direction and
 * banking can be worked out by hand, and build it through mustBuild, which turns build errors into
 * test failures. Others feed in broken descriptions and compare the refusal texts, parse JSON, or
 * load track files from disk. Distances along the lap are compared around the start line, where a
 * position may measure as nearly 0 or nearly the full length. The final test holds the
 * nearest-point search to bitwise equality with a search that has no segment runs.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "track/track_generator.hpp"

namespace ardun::trackgen {
namespace {

// In metres. The lap is then 2 * pi * 100, about 628 m, which the distances in the tests below
// rely on.
constexpr float kRadius = 100;

// A clockwise circle seen from above (north, east, south, west), so every bend is a right-hand one.
TrackDescription circle(float bank = 0, int count = 12) {
    TrackDescription d;
    d.name = "Circle";
    for (int i = 0; i < count; ++i) {
        // Angle 0 lies on +z and grows toward +x: with 12 points the step is 30 degrees, so point
        // 0 is (0, 0, 100) and point 3 is (100, 0, 0). The first point is not repeated at the end,
        // as the track closes itself. The width of 16 puts the road edges 8 m to either side.
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
        d.points.push_back({{kRadius * std::sin(a), 0, kRadius * std::cos(a)}, 16, bank});
    }
    return d;
}

// Reports each build error as a failure first, then throws if there is no track, so the calling
// test ends before it can use an empty result.
TrackBuild mustBuild(const TrackDescription& d) {
    BuildResult r = buildTrack(d);
    for (const auto& e : r.errors) ADD_FAILURE() << e;
    if (!r.track) throw std::runtime_error("track did not build");
    return *r.track;
}

// Shortest distance between two places on the lap, whichever way round. With a length of 628, a =
// 627 and b = 1: 626 + 942 = 1568, fmod leaves 312, and taking off 314 gives -2, so the result is
// 2 and not 626. The added 1.5 lengths keep fmod's argument positive as long as a is less than one
// and a half laps behind b.
float lapDelta(const TrackBuild& t, float a, float b) {
    float d = std::fmod(a - b + 1.5f * t.length, t.length) - 0.5f * t.length;
    return std::abs(d);
}

// The horizontal right-hand direction, with slope and banking taken out of forward. A dot product
// with it therefore shows how far a vector leans sideways.
Vec3 levelRight(Vec3 forward) {
    return cross(Vec3::up(), Vec3{forward.x, 0, forward.z}).normalized();
}

TEST(TrackBuild, BankedCircleMakesAValidLap) {
    const float bank = 15;
    TrackBuild t = mustBuild(circle(bank));
    // circle leaves the settings alone, so a default object supplies the counts expected further
    // down.
    const TrackSettings s;

    // Allows 1 percent, about 6.3 m, because a curve led through 12 points is not an exact circle.
    EXPECT_NEAR(t.length, 2 * kPi * kRadius, 0.01f * 2 * kPi * kRadius);

    // Waypoints "1".."24" in driving order, "1" on the start line.
    ASSERT_EQ(t.waypoints.size(), 24u);
    for (std::size_t i = 0; i < t.waypoints.size(); ++i) {
        const OrientedBox& w = t.waypoints[i];
        EXPECT_EQ(w.name, std::to_string(i + 1));
        // The waypoints split the lap evenly, about 26.2 m apart, so index 6, named "7", is
        // expected a quarter of the way round.
        float expected = t.length * static_cast<float>(i) / 24.0f;
        EXPECT_LT(lapDelta(t, t.nearestDistance(w.center), expected), 0.5f) << w.name;

        // Spans the width and reaches from 3 m under to 10 m over the road at every point.
        for (float lateral : {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f}) {
            // Laterals of -8 and 8 are the road edges, and the offsets along the road require a
            // box at least 3 m deep. For the first waypoint, -1.5 asks for a place before the
            // start line.
            for (float along : {-1.5f, 0.0f, 1.5f}) {
                Vec3 ground = t.surfacePoint(expected + along, lateral);
                EXPECT_TRUE(w.contains(ground - Vec3{0, 3, 0})) << w.name << " " << lateral;
                EXPECT_TRUE(w.contains(ground + Vec3{0, 10, 0})) << w.name << " " << lateral;
            }
        }
    }

    // Ground faces up, tilted toward the right for positive banking, right edge lower.
    ASSERT_FALSE(t.ground.indices.empty());
    for (std::size_t i = 0; i < t.ground.normals.size(); ++i) {
        Vec3 n = t.ground.normals[i];
        // A 15 degree bank leaves cos(15°), about 0.966, of the normal pointing up.
        EXPECT_NEAR(n.y, std::cos(bank * kDeg2Rad), 0.02f);
    }
    for (float at : {0.0f, 150.0f, 400.0f}) {
        TrackFrame f = t.frameAt(at);
        // The sideways lean should be near sin(15°), about 0.26. Over the 16 m width that lowers
        // the right edge by about 4.1 m, so both limits leave some slack while still catching a
        // bank of the wrong sign.
        EXPECT_GT(dot(f.up, levelRight(f.forward)), 0.2f);
        EXPECT_LT(t.surfacePoint(at, 8).y, t.surfacePoint(at, -8).y - 3);
    }
    // The winding of each triangle must agree with the stored normal of its first corner. A
    // triangle without area gives 0 and fails as well.
    for (std::size_t i = 0; i < t.ground.indices.size(); i += 3) {
        Vec3 a = t.ground.positions[t.ground.indices[i]];
        Vec3 b = t.ground.positions[t.ground.indices[i + 1]];
        Vec3 c = t.ground.positions[t.ground.indices[i + 2]];
        ASSERT_GT(dot(cross(b - a, c - a), t.ground.normals[t.ground.indices[i]]), 0) << i;
    }

    // Walls on both sides: the left wall outside the left edge, the right one outside the right.
    ASSERT_GT(t.leftWall.triangleCount(), 0u);
    ASSERT_GT(t.rightWall.triangleCount(), 0u);
    for (const Vec3& p : t.leftWall.positions) {
        float at = t.nearestDistance(p);
        // The dot product is the signed sideways offset, negative on the left. The road edge is at
        // -8, and the remaining 0.1 m absorbs error from the nearest-point lookup.
        EXPECT_LT(dot(p - t.positionAt(at), t.rightAt(at)), -7.9f);
    }
    for (const Vec3& p : t.rightWall.positions) {
        float at = t.nearestDistance(p);
        EXPECT_GT(dot(p - t.positionAt(at), t.rightAt(at)), 7.9f);
    }

    // The wrong-way chain: n points and triggers "0".."n", and AI waypoints that are no waypoint.
    ASSERT_EQ(t.wrongWayPoints.size(), static_cast<std::size_t>(s.wrongWayCount));
    ASSERT_EQ(t.wrongWayTriggers.size(), static_cast<std::size_t>(s.wrongWayCount + 1));
    for (std::size_t i = 0; i < t.wrongWayTriggers.size(); ++i) {
        // Trigger names start at "0", unlike the waypoints, which start at "1".
        EXPECT_EQ(t.wrongWayTriggers[i].name, std::to_string(i));
        EXPECT_EQ(t.wrongWayTriggers[i].tag, "WrongwayTrig");
    }
    ASSERT_EQ(t.aiWaypoints.size(), static_cast<std::size_t>(s.aiWaypointCount));
    for (const AiWaypoint& a : t.aiWaypoints) {
        EXPECT_EQ(a.trigger.tag, "AiWayPoint");
        // The first character must not be a digit, so the name cannot be read as a waypoint
        // number. An empty name gives npos and fails too.
        EXPECT_EQ(a.trigger.name.find_first_not_of("0123456789"), 0u);
        EXPECT_TRUE(a.trigger.contains(a.position));
        // Every bend is a right-hander, so the racing line keeps right of the centreline.
        float at = t.nearestDistance(a.position);
        EXPECT_GT(dot(a.position - t.positionAt(at), t.rightAt(at)), 0.5f);
    }
    // A steady bend of 100 m radius is expected to need no braking anywhere.
    EXPECT_TRUE(t.brakeZones.empty());
}

TEST(TrackBuild, PlacementsLandWhereTheyAreAsked) {
    TrackDescription d = circle();
    d.finishes.push_back({"LevelCompleteobj", {TrackSpot::Unit::Metres, 10, 0}});
    // The empty names here and in the pickup make the builder supply one from the tag and a
    // number, checked below as "Obstacle1" and "AddTime1".
    d.obstacles.push_back({"", {TrackSpot::Unit::Fraction, 0.25f, 3}, {2, 2, 2}, 0});
    d.pickups.push_back({"", "AddTime", {TrackSpot::Unit::Metres, 300, -4}, {2, 4, 2}});
    // Negative metres count back from the start line, so both slots stand at length - 8, side by
    // side.
    d.grid.push_back({TrackSpot::Unit::Metres, -8, -3});
    d.grid.push_back({TrackSpot::Unit::Metres, -8, 3});
    TrackBuild t = mustBuild(d);

    ASSERT_EQ(t.finishTriggers.size(), 1u);
    EXPECT_EQ(t.finishTriggers[0].name, "LevelCompleteobj");
    // The finish was placed at lateral 0, yet a point 7 m to the right must be inside, so the
    // trigger has to reach across the road.
    EXPECT_TRUE(t.finishTriggers[0].contains(t.surfacePoint(10, 7) + Vec3{0, 1, 0}));

    ASSERT_EQ(t.obstacles.size(), 1u);
    EXPECT_EQ(t.obstacles[0].name, "Obstacle1");
    EXPECT_EQ(t.obstacles[0].tag, "Obstacle");
    float quarter = 0.25f * t.length;
    EXPECT_TRUE(t.obstacles[0].contains(t.surfacePoint(quarter, 3) + Vec3{0, 0.5f, 0}, 0.05f));
    // The mirrored point is 6 m away, well outside a 2 m box. This fails if the sign of the
    // lateral offset is lost.
    EXPECT_FALSE(t.obstacles[0].contains(t.surfacePoint(quarter, -3) + Vec3{0, 0.5f, 0}));

    ASSERT_EQ(t.pickups.size(), 1u);
    EXPECT_EQ(t.pickups[0].name, "AddTime1");
    EXPECT_EQ(t.pickups[0].tag, "AddTime");
    EXPECT_LT(lapDelta(t, t.nearestDistance(t.pickups[0].center), 300), 0.5f);

    ASSERT_EQ(t.grid.size(), 2u);
    for (const Pose& g : t.grid) {
        float at = t.nearestDistance(g.position);
        EXPECT_LT(lapDelta(t, at, t.length - 8), 0.5f);
        // A dot product above 0.99 keeps each slot's heading within about 8 degrees of the driving
        // direction.
        EXPECT_GT(dot(g.rotation * Vec3::forward(), t.tangentAt(at)), 0.99f);
    }
    // Laterals -3 and 3 put slot 0 six metres to the left of slot 1, hence about -6 along the
    // right-hand axis.
    EXPECT_LT(dot(t.grid[0].position - t.grid[1].position, t.rightAt(t.length - 8)), -5.9f);
}

TEST(TrackBuild, BrakeZonesMarkTheHairpinOnly) {
    // A cone: a long straight up the left side, a tight hairpin at the top, a wide turn below.
    TrackDescription d;
    // The first three points lie on one line, each 30 m across and 170 m on from the last. The
    // next two bring the road back within 44 m of width, which makes the hairpin.
    for (Vec3 p : {Vec3{-60, 0, -40}, Vec3{-30, 0, 130}, Vec3{0, 0, 300}, Vec3{22, 0, 325},
                   Vec3{44, 0, 300}, Vec3{70, 0, 130}, Vec3{100, 0, -40}, Vec3{20, 0, -120}}) {
        d.points.push_back({p, 14, 0});
    }
    TrackBuild t = mustBuild(d);
    ASSERT_FALSE(t.brakeZones.empty());
    // The query point lies 5 m beyond the tip at z = 325, and nearestDistance pulls it back onto
    // the road. The extra metre of height lifts the probe off the surface.
    Vec3 apex = t.positionAt(t.nearestDistance({22, 0, 330})) + Vec3{0, 1, 0};
    bool hairpinCovered = false;
    for (const OrientedBox& z : t.brakeZones) hairpinCovered |= z.contains(apex);
    EXPECT_TRUE(hairpinCovered);

    // These two places lie about 178 m apart on the left-hand straight, clear of both its ends.
    // Driving order makes from the smaller one; otherwise the loop would test nothing.
    float from = t.nearestDistance({-45, 0, 40}), to = t.nearestDistance({-15, 0, 215});
    for (float at = from; at < to; at += 2) {
        for (const OrientedBox& z : t.brakeZones) {
            EXPECT_FALSE(z.contains(t.positionAt(at) + Vec3{0, 1, 0})) << z.name << " at " << at;
        }
    }
}

TEST(TrackBuild, NearestDistanceRoundTrips) {
    // Seven points and a 13.7 m step keep the samples from falling regularly on control points.
    TrackBuild t = mustBuild(circle(10, 7));
    for (float at = 0; at < t.length; at += 13.7f) {
        for (float lateral : {-6.0f, 0.0f, 5.0f}) {
            // Lifted along the banked up direction, as a hovering craft would be, so neither
            // height nor lateral offset may shift the distance found.
            Vec3 p = t.surfacePoint(at, lateral) + t.upAt(at) * 1.5f;
            EXPECT_LT(lapDelta(t, t.nearestDistance(p), at), 0.3f) << at << " " << lateral;
        }
    }
    // Distances outside one lap wrap both ways: -5 becomes length - 5, and 20 m past the end is
    // the same place as 20 m from the start.
    EXPECT_NEAR(t.wrap(-5), t.length - 5, 1e-3f);
    EXPECT_NEAR(distance(t.positionAt(t.length + 20), t.positionAt(20)), 0, 1e-3f);
}

TrackDescription figureEight() {
    TrackDescription d;
    for (int i = 0; i < 8; ++i) {
        // The curve passes the origin at angles 0 and pi. The 0.2 shift moves points 0 and 4 off
        // it, to about (40, 0, 39) and (-40, 0, 39); unshifted, they would coincide and the
        // description would hold a repeated point as well as a crossing.
        float a = 2 * kPi * static_cast<float>(i) / 8 + 0.2f;
        d.points.push_back({{200 * std::sin(a), 0, 100 * std::sin(2 * a)}, 14, 0});
    }
    return d;
}

TEST(TrackValidation, RefusesDescriptionsNamingWhatIsWrong) {
    using Edit = std::function<void(TrackDescription&)>;
    // Each case breaks a valid circle with edit and names the start of the message that must come
    // back.
    struct Case {
        const char* what;
        Edit edit;
        std::string expected;
    };
    const Case cases[] = {
        {"three points", [](auto& d) { d.points.resize(3); },
         "track: needs at least 4 control points, has 3"},
        {"zero width", [](auto& d) { d.points[2].width = 0; }, "point 2: width must be positive"},
        {"steep bank", [](auto& d) { d.points[3].bank = 50; },
         "point 3: banking 50° is beyond ±45°"},
        {"steep negative bank", [](auto& d) { d.points[1].bank = -46; },
         "point 1: banking -46° is beyond ±45°"},
        {"repeated point", [](auto& d) { d.points[5].position = d.points[6].position; },
         "point 5: same place as point 6"},
        {"too many waypoints", [](auto& d) { d.settings.waypointCount = 63; },
         "settings: waypointCount 63 is more than 62"},
        {"negative fence", [](auto& d) { d.settings.fenceHeight = -1; },
         "settings: fenceHeight -1 must not be negative"},
        {"crossing", [](auto& d) { d = figureEight(); },
         "point 0: track crosses itself near point 4"},
        {"obstacle past the end",
         [](auto& d) {
             d.obstacles.push_back({"", {TrackSpot::Unit::Metres, 5000, 0}, {2, 2, 2}, 0});
         },
         "obstacle 0: 5000 m is beyond the track"},
        {"pickup past the end",
         [](auto& d) {
             d.pickups.push_back(
                 {"", "Collectable", {TrackSpot::Unit::Fraction, 1.5f, 0}, {2, 4, 2}});
         },
         "pickup 0: fraction 1.5 is beyond the track"},
        {"grid slot off the road",
         [](auto& d) {
             d.grid.push_back({TrackSpot::Unit::Metres, -10, 20});
         },
         "grid slot 0: 20 m to the side is off the road"},
        {"samples too close for the length",
         [](auto& d) {
             d.settings.sampleSpacing = 0.5f;
             // Moves the points from 100 m to 50 km out, for a lap of about 314 km, or some
             // 628,000 samples at 0.5 m spacing. Just the "track: " prefix is expected, so the
             // wording after it may change.
             for (auto& p : d.points) p.position = p.position * 500.0f;
         },
         "track: "},
        {"spacing below half a metre", [](auto& d) { d.settings.sampleSpacing = 0.001f; },
         "settings: sampleSpacing 0.001 must be at least 0.5 and at most 20 m"},
        {"a point far out", [](auto& d) { d.points[1].position.z = 3e38f; },
         "point 1: position is beyond 50 km of the origin"},
        {"an endless wall", [](auto& d) { d.settings.wallHeight = 1e30f; },
         "settings: wallHeight 1e+30 is beyond 10 km"},
        {"unknown finish",
         [](auto& d) {
             d.finishes.push_back({"LevelComplete", {TrackSpot::Unit::Metres, 5, 0}});
         },
         "finish 0: unknown finish trigger \"LevelComplete\""},
    };
    // The unedited circle has to be valid, otherwise a case could be refused for a reason other
    // than its edit.
    ASSERT_TRUE(validateTrack(circle()).empty());
    for (const Case& c : cases) {
        // A fresh circle for each case, so that edits do not add up.
        TrackDescription d = circle();
        c.edit(d);
        BuildResult r = buildTrack(d);
        EXPECT_FALSE(r.ok()) << c.what;
        bool found = false;
        // The expected text must open one of the errors, not necessarily the first, since one edit
        // can break several rules.
        for (const auto& e : r.errors) found |= e.find(c.expected) == 0;
        EXPECT_TRUE(found) << c.what << ": got " << (r.errors.empty() ? "" : r.errors.front());
    }
}

// Descriptions that once hung the generator, ran it out of memory, gave it a NaN length or
// aborted the reader: each is refused with a message saying what is wrong.
TEST(TrackFiles, DescriptionsThatOnceHungOrCrashedAreRefused) {
    const std::string dir = std::string(ARDUN_TEST_DATA) + "/tests/fixtures/bad_input/";
    const std::pair<const char*, const char*> cases[] = {
        {"track_number_overflow.track.json",
         "not valid JSON: malformed JSON at line 1, column 33: number overflow parsing '1e400'"},
        {"track_hang_1e7.track.json", "point 1: position is beyond 50 km of the origin"},
        {"track_slow_1e6_20s.track.json", "point 1: position is beyond 50 km of the origin"},
        {"track_oom.track.json", "settings: sampleSpacing 0.001 must be at least 0.5"},
        {"track_nan_length.track.json", "point 1: position is beyond 50 km of the origin"},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        ParseResult parsed = loadTrackFile(dir + file);
        std::vector<std::string> errors = parsed.errors;
        // A file may be refused by the parser or, if it parses, by the builder. Taking whichever
        // errors apply lets one table cover both stages.
        if (parsed.ok()) errors = buildTrack(parsed.description).errors;
        bool found = false;
        // Here the text may stand anywhere in the message, so words in front of it do not matter.
        for (const auto& e : errors) found |= e.find(expected) != std::string::npos;
        EXPECT_TRUE(found) << (errors.empty() ? "no error" : errors.front());
    }
}

TEST(TrackParse, ReadsCommentedJsonAndRejectsTypos) {
    ParseResult ok = parseTrack(R"({
        // comments are allowed
        "name": "T", "settings": {"width": 12, "waypointCount": 10},
        "points": [{"x": 0, "z": 0}, {"x": 0, "z": 100, "width": 20, "bank": -5},
                   {"x": 100, "z": 100, "y": 3}, {"x": 100, "z": 0}],
        "obstacles": [{"metres": 40, "lateral": 2, "size": [1, 2, 3]}],
        "finish": [{"name": "TimeCompleteObj", "fraction": 0.5}],
        "grid": [{"metres": -6}]
    })");
    // The streamed part is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a good parse.
    ASSERT_TRUE(ok.ok()) << ok.errors.front();
    const TrackDescription& d = ok.description;
    EXPECT_EQ(d.settings.waypointCount, 10);
    ASSERT_EQ(d.points.size(), 4u);
    // Point 0 gives no width and takes 12 from the settings, while point 1 overrides it with 20.
    EXPECT_EQ(d.points[0].width, 12);
    EXPECT_EQ(d.points[1].width, 20);
    EXPECT_EQ(d.points[1].bank, -5);
    EXPECT_EQ(d.points[2].position.y, 3);
    EXPECT_EQ(d.obstacles[0].spot.unit, TrackSpot::Unit::Metres);
    EXPECT_EQ(d.obstacles[0].size.z, 3);
    // The key used, "metres" or "fraction", decides the unit of a spot.
    EXPECT_EQ(d.finishes[0].spot.unit, TrackSpot::Unit::Fraction);
    // The parser keeps the sign; turning -6 into a place before the line is left to the build.
    EXPECT_EQ(d.grid[0].at, -6);

    // Three unrelated mistakes in three sections: all must be reported from one parse, so the
    // parser may not stop at the first.
    ParseResult bad = parseTrack(R"({"points": [{"x": 0, "z": 0}, {"x": 1, "z": 5, "widht": 3}],
                                     "grid": [{"metres": 1, "fraction": 0.1}],
                                     "settings": {"waypointCount": "many"}})");
    // Compares whole messages, so a change of wording fails here.
    auto has = [&](const std::string& text) {
        for (const auto& e : bad.errors) {
            if (e == text) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("point 1: unknown key \"widht\""));
    EXPECT_TRUE(has("grid slot 0: give exactly one of \"fraction\" or \"metres\""));
    EXPECT_TRUE(has("settings: \"waypointCount\" must be a whole number"));
    EXPECT_FALSE(parseTrack("{ not json").ok());

    // These are valid JSON numbers that do not fit their targets: 1e300 and -1e39 exceed a float's
    // limit of about 3.4e38, and 9000000000000000000 exceeds a 32-bit integer's limit of about
    // 2.1e9.
    ParseResult huge =
        parseTrack(R"({"settings": {"width": 1e300, "waypointCount": 9000000000000000000},
                                      "obstacles": [{"metres": 1, "size": [1, -1e39, 1]}]})");
    // Comparing the full list also fixes the order and rules out extra messages, even though this
    // text has no points.
    EXPECT_EQ(huge.errors, (std::vector<std::string>{
                               "settings: \"width\" is beyond a float's range",
                               "settings: \"waypointCount\" is beyond a whole number's range",
                               "obstacle 0: \"size\" is beyond a float's range"}));
}

TEST(TrackBuild, IsDeterministicAndHashedByDescription) {
    TrackDescription d = circle(5);
    TrackBuild a = mustBuild(d), b = mustBuild(d);
    EXPECT_EQ(a.hash, b.hash);
    // Exact equality, with no tolerance: equal descriptions must give the same vertices and
    // indices.
    EXPECT_EQ(a.ground.positions, b.ground.positions);
    EXPECT_EQ(a.ground.indices, b.ground.indices);
    EXPECT_EQ(a.brakeZones.size(), b.brakeZones.size());
    EXPECT_EQ(a.waypoints.back().center, b.waypoints.back().center);

    TrackDescription moved = d;
    moved.points[3].position.y += 0.5f;
    EXPECT_NE(trackHash(moved), trackHash(d));
    TrackDescription renamed = d;
    // This copy differs in a setting, not in its name, so the hash must cover settings as well as
    // points. The value 40 has to differ from the default count.
    renamed.settings.aiWaypointCount = 40;
    EXPECT_NE(trackHash(renamed), trackHash(d));
}

TEST(TrackScenes, DesertMoonBuildsALapRace) {
    ParseResult p =
        loadTrackFile(std::string(ARDUN_SOURCE_DIR) + "/scenes/tracks/desert_moon.track.json");
    ASSERT_TRUE(p.ok()) << p.errors.front();
    TrackBuild t = mustBuild(p.description);
    EXPECT_EQ(t.name, "Level1");
    EXPECT_GT(t.length, 1500);
    EXPECT_LT(t.length, 2500);
    EXPECT_GE(t.brakeZones.size(), 1u);
    ASSERT_EQ(t.finishTriggers.size(), 1u);
    EXPECT_EQ(t.finishTriggers[0].name, "LevelCompleteobj");
    // The finish stands on the start/finish line, where waypoint "1" is.
    float finishAt = t.nearestDistance(t.finishTriggers[0].center);
    // A finish just before the line measures almost a full lap: with a length of 2000, 1999.5
    // counts as 0.5 m away.
    EXPECT_LT(std::min(finishAt, t.length - finishAt), 1.0f);
    EXPECT_LT(distance(t.finishTriggers[0].center, t.waypoints[0].center), 1.0f);
    EXPECT_EQ(t.grid.size(), 5u);
    EXPECT_GE(t.obstacles.size(), 3u);

    // Over hills and banking, every trigger across the road still holds the hover band.
    std::vector<const OrientedBox*> spans;
    // The pointers refer to elements inside t, so its vectors must not change while spans is in
    // use.
    for (const auto& b : t.waypoints) spans.push_back(&b);
    for (const auto& b : t.wrongWayTriggers) spans.push_back(&b);
    for (const auto& a : t.aiWaypoints) spans.push_back(&a.trigger);
    for (const OrientedBox* b : spans) {
        float at = t.nearestDistance(b->center);
        // The width is read at each trigger's own place, since it can vary along the track.
        float half = t.frameAt(at).width * 0.5f;
        for (float lateral : {-half, 0.0f, half}) {
            Vec3 ground = t.surfacePoint(at, lateral);
            EXPECT_TRUE(b->contains(ground - Vec3{0, 3, 0})) << b->name;
            EXPECT_TRUE(b->contains(ground + Vec3{0, 10, 0})) << b->name;
        }
    }
}

}  // namespace
}  // namespace ardun::trackgen

namespace ardun::trackgen {
namespace {

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different, while
// two identical NaNs count as equal.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The nearest-point search passes over runs of segments by their boxes; a craft steered by it
// must drive the same line to the last bit as with a search that looks at every segment.
TEST(TrackBuild, NearestDistanceSkipsOnlyWhatCannotWin) {
    ParseResult parsed =
        loadTrackFile(std::string(ARDUN_SOURCE_DIR) + "/scenes/tracks/desert_moon.track.json");
    ASSERT_TRUE(parsed.ok());
    const TrackBuild track = mustBuild(parsed.description);
    // If there were no runs, both tracks would search the same way and the comparison would prove
    // nothing.
    ASSERT_FALSE(track.segmentRuns.empty());
    TrackBuild plain = track;  // no runs: every segment is looked at
    plain.segmentRuns.clear();

    struct Offset {
        float lateral, height;
    };
    // On the road, at its edges, beyond the walls, in the air and far off in the desert.
    const Offset offsets[] = {{0, 1},   {-7.5f, 0.5f}, {7.9f, 2}, {-25, 0},
                              {30, 12}, {3, -4},       {400, 0},  {0, 300}};
    // The autopilot's window, a narrow one, one reaching round the lap, and the whole lap.
    const float windows[] = {60, 5, track.length * 0.49f, track.length};
    int checked = 0;
    // Starts 13 m before the line and ends up to 40 m past a full lap, so the seam is crossed at
    // both ends.
    for (float at = -13.0f; at < track.length + 40; at += 7.3f) {
        for (const Offset& o : offsets) {
            // The height is added straight up in world space, not along the banked normal.
            const Vec3 p = track.surfacePoint(at, o.lateral) + Vec3{0, o.height, 0};
            EXPECT_EQ(bits(track.nearestDistance(p)), bits(plain.nearestDistance(p))) << at;
            for (float window : windows)
                // Last frame's place a little behind, right there, and well off.
                for (float near : {at - 3.0f, at, at + 45.0f}) {
                    EXPECT_EQ(bits(track.nearestDistance(p, near, window)),
                              bits(plain.nearestDistance(p, near, window)))
                        << "at " << at << " near " << near << " window " << window;
                    ++checked;
                }
        }
    }
    // Each position makes 8 offsets * 4 windows * 3 near places = 96 checks, so at least 105
    // positions are needed. A 1500 m lap gives about 213, while a track of almost no length would
    // fail here instead of passing unnoticed.
    EXPECT_GT(checked, 10000);
    // The tangent alone is the frame's, to the last bit.
    for (float d = -2.0f * track.length; d < 3.0f * track.length; d += 0.77f) {
        // The distances run from two laps before the start to three after it, so both functions
        // must wrap in the same way.
        const Vec3 tangent = track.tangentAt(d), forward = track.frameAt(d).forward;
        EXPECT_EQ(bits(tangent.x), bits(forward.x)) << d;
        EXPECT_EQ(bits(tangent.y), bits(forward.y)) << d;
        EXPECT_EQ(bits(tangent.z), bits(forward.z)) << d;
    }
    // A default track has no samples. Both lookups must then return zero values instead of reading
    // from empty lists.
    const TrackBuild empty;
    EXPECT_EQ(empty.nearestDistance({1, 2, 3}, 5, 60), 0);
    EXPECT_EQ(empty.tangentAt(4), Vec3{});
}

}  // namespace
}  // namespace ardun::trackgen
