#include "platform/nav/nav_agent_path.hpp"

#include <gtest/gtest.h>

#include "nav_test_util.hpp"

namespace ardun::test {
namespace {

constexpr Vec3 kHover{0, 1.5f, 0};  // the craft rides above the road

TEST(NavAgentPath, DesiredVelocityRunsAlongTheTrackAtMostSpeedLong) {
    const RingTrack& track = ringTrack();
    struct Case {
        float from, to;   // angles round the ring
        float direction;  // +1: with growing angle, -1: against it
    };
    const Case cases[] = {
        {0.1f, 0.5f, +1}, {0.5f, 0.1f, -1},  // flat, hilly
        {1.4f, 1.9f, +1}, {1.9f, 1.4f, -1},  // through the banked turn
        {0.2f, 2.8f, +1}, {6.0f, 3.4f, -1},  // long ways round
        {6.1f, 0.3f, +1},                    // across the seam of the ring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        NavAgentPath agent;
        agent.setMesh(ringMesh());
        agent.setPosition(track.centre(c.from) + kHover);
        ASSERT_TRUE(agent.isOnMesh());
        ASSERT_TRUE(agent.setDestination(track.centre(c.to)));
        ASSERT_TRUE(agent.hasPath());

        for (float speed : {1.0f, 25.0f}) {
            const Vec3 v = agent.desiredVelocity(speed);
            EXPECT_LE(v.length(), speed * 1.0001f);
            EXPECT_GT(v.length(), speed * 0.99f);
            EXPECT_GT(dot(v.normalized(), track.tangent(c.from) * c.direction), 0.8f);
        }
        EXPECT_LE(agent.desiredVelocity().length(), agent.speed * 1.0001f);

        const Vec3 steer = agent.steeringTarget();
        EXPECT_TRUE(ringMesh()->isOnMesh(steer, {0.5f, 1, 0.5f}));
        float arc = std::abs(c.to - c.from);
        arc = std::min(arc, 2 * kPi - arc);
        const float inner = arc * (track.radius() - track.width / 2);
        EXPECT_GT(agent.remainingDistance(), inner * 0.98f);
        EXPECT_LT(agent.remainingDistance(), arc * track.radius() * 1.05f);
    }
}

// Moves like a craft steered by its agent: every step the position is pushed in, the current
// waypoint set as destination and the desired velocity integrated.
TEST(NavAgentPath, DrivingByDesiredVelocityLapsTheRing) {
    const RingTrack& track = ringTrack();
    constexpr int kWaypoints = 12;
    constexpr float kSpeed = 40, kDt = 0.02f, kPassRadius = 3;
    NavAgentPath agent;
    agent.setMesh(ringMesh());
    Vec3 pos = track.centre(0) + kHover;
    int next = 1, passed = 0, steps = 0;
    float minR = 1e9f, maxR = 0;
    while (passed < kWaypoints && steps < 5000) {
        agent.setPosition(pos);
        const Vec3 wp = track.centre(2 * kPi * static_cast<float>(next) / kWaypoints);
        ASSERT_TRUE(agent.setDestination(wp)) << "step " << steps;
        const Vec3 v = agent.desiredVelocity(kSpeed);
        ASSERT_LE(v.length(), kSpeed * 1.0001f);
        pos += Vec3{v.x, 0, v.z} * kDt;
        pos.y = agent.position().y + kHover.y;
        minR = std::min(minR, ringRadiusAt(pos));
        maxR = std::max(maxR, ringRadiusAt(pos));
        if (std::hypot(pos.x - wp.x, pos.z - wp.z) < kPassRadius) {
            ++passed;
            next = (next + 1) % kWaypoints;
        }
        ++steps;
    }
    EXPECT_EQ(passed, kWaypoints);
    // A lap of about 1 km at 40 m/s, cutting the corners: well under 40 s of steps.
    EXPECT_LT(steps, 1500);
    EXPECT_GT(minR, track.radius() - track.width / 2);
    EXPECT_LT(maxR, track.radius() + track.width / 2);
}

// Frames without a physics step push the same position again; the steering then follows
// whatever changed meanwhile (here the destination), as an agent planning afresh would.
TEST(NavAgentPath, UnmovedAgentSteersTowardItsNewestDestination) {
    const RingTrack& track = ringTrack();
    struct Case {
        float at, first, second;  // angles round the ring
    };
    const Case cases[] = {{0.3f, 0.7f, 6.0f}, {1.6f, 1.2f, 2.2f}, {3.0f, 3.5f, 3.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << ": " << c.first << " then " << c.second);
        const Vec3 p = track.centre(c.at) + kHover;
        NavAgentPath agent;
        agent.setMesh(ringMesh());
        agent.setPosition(p);
        ASSERT_TRUE(agent.setDestination(track.centre(c.first)));
        agent.setPosition(p);
        const Vec3 before = agent.steeringTarget();
        agent.setPosition(p);
        EXPECT_EQ(agent.steeringTarget(), before);

        ASSERT_TRUE(agent.setDestination(track.centre(c.second)));
        NavAgentPath fresh;
        fresh.setMesh(ringMesh());
        fresh.setPosition(p);
        ASSERT_TRUE(fresh.setDestination(track.centre(c.second)));
        for (int frame = 0; frame < 3; ++frame) {
            agent.setPosition(p);
            EXPECT_LT(distance(agent.steeringTarget(), fresh.steeringTarget()), 0.01f);
            EXPECT_GT(
                dot(agent.desiredVelocity().normalized(), fresh.desiredVelocity().normalized()),
                0.9999f);
        }
    }
}

TEST(NavAgentPath, TeleportAndLeavingTheMeshReanchor) {
    const RingTrack& track = ringTrack();
    NavAgentPath agent;
    agent.setMesh(ringMesh());
    agent.setPosition(track.centre(0.2f) + kHover);
    ASSERT_TRUE(agent.setDestination(track.centre(0.6f)));

    // Respawned far away on the track: the agent snaps there and replans to the same goal.
    agent.setPosition(track.centre(1.2f) + kHover);
    EXPECT_TRUE(agent.hasPath());
    EXPECT_LT(distance(agent.position(), track.centre(1.2f)), 0.5f);
    EXPECT_LT(dot(agent.desiredVelocity().normalized(), track.tangent(1.2f)), -0.8f);

    // Flung into the infield: off the mesh, no path, no velocity; nothing is lost.
    LogCapture log;
    agent.setPosition(track.centre(1.2f) * 0.5f);
    EXPECT_FALSE(agent.isOnMesh());
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.desiredVelocity(), Vec3{});
    EXPECT_EQ(log.count("off the mesh"), 1) << log.all();

    // Back on the road the path comes back by itself.
    agent.setPosition(track.centre(0.3f) + kHover);
    EXPECT_TRUE(agent.isOnMesh());
    EXPECT_TRUE(agent.hasPath());
    EXPECT_GT(dot(agent.desiredVelocity().normalized(), track.tangent(0.3f)), 0.8f);

    // Sliding a little past the road's eroded edge keeps the agent on the mesh.
    const Vec3 outward{std::cos(0.3f), 0, std::sin(0.3f)};
    agent.setPosition(track.centre(0.3f) + outward * 9.5f + kHover);
    EXPECT_TRUE(agent.isOnMesh());
    EXPECT_TRUE(agent.hasPath());
}

TEST(NavAgentPath, UnreachableDestinationFailsWithOneLogLine) {
    const RingTrack& track = ringTrack();
    NavAgentPath agent;
    agent.setMesh(ringMesh());
    agent.setPosition(track.centre(0) + kHover);
    ASSERT_TRUE(agent.setDestination(track.centre(0.4f)));

    LogCapture log;
    EXPECT_FALSE(agent.setDestination({0, 0, 0}));  // the infield
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.desiredVelocity(10), Vec3{});
    EXPECT_EQ(agent.remainingDistance(), 0);
    // Asked again every physics step: still false, but logged once.
    EXPECT_FALSE(agent.setDestination({0, 0, 0}));
    EXPECT_EQ(log.count("destination is off the mesh"), 1) << log.all();

    EXPECT_FALSE(agent.setDestination(track.centre(0.4f) + Vec3{0, 40, 0}));
    EXPECT_EQ(log.count("destination is off the mesh"), 2) << log.all();

    // An island that is on the mesh but not connected to the ring.
    const std::vector<Vec3> verts = [&] {
        auto v = track.vertices;
        v.insert(v.end(), {{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}});
        return v;
    }();
    auto tris = track.triangles;
    const int b = static_cast<int>(track.vertices.size());
    tris.insert(tris.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
    auto withIsland = NavMesh::build(verts, tris, NavMeshSettings{}, "");
    ASSERT_NE(withIsland, nullptr);
    agent.setMesh(withIsland);
    EXPECT_FALSE(agent.setDestination({0, 0, 0}));
    EXPECT_EQ(log.count("cannot be reached"), 1) << log.all();

    // Without a mesh nothing is planned.
    NavAgentPath lost;
    lost.setPosition({1, 2, 3});
    EXPECT_FALSE(lost.setDestination({4, 5, 6}));
    EXPECT_EQ(log.count("no navigation mesh"), 1) << log.all();
    EXPECT_EQ(lost.desiredVelocity(), Vec3{});
}

TEST(NavAgentPath, SlowDownNearTheTargetWhenAsked) {
    const RingTrack& track = ringTrack();
    NavAgentPath agent;
    agent.setMesh(ringMesh());
    const Vec3 goal = track.centre(0.5f);
    agent.setPosition(goal - track.tangent(0.5f) * 4 + kHover);
    ASSERT_TRUE(agent.setDestination(goal));
    EXPECT_NEAR(agent.desiredVelocity(10).length(), 10, 0.01f);  // off by default
    agent.slowDownDistance = 8;
    EXPECT_NEAR(agent.desiredVelocity(10).length(), 5, 0.3f);
    agent.setPosition(goal + kHover);
    EXPECT_LT(agent.desiredVelocity(10).length(), 0.1f);
}

}  // namespace
}  // namespace ardun::test
