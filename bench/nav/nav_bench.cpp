// Navigation mesh bake and agent update costs on a 1 km closed ring track 20 m wide.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/nav/nav_agent_path.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "ring_track.hpp"

namespace ardun {
namespace {

// Built on the first call and kept for the process, so all benchmarks here work on the same
// geometry.
const test::RingTrack& track() {
    static const test::RingTrack t = test::RingTrack{}.build();
    return t;
}

// Shows the figures of the last build as counters beside the time.
void report(benchmark::State& state, const BuildStats& stats) {
    state.counters["tiles"] = stats.tiles;
    state.counters["polygons"] = stats.polygons;
}

// Arg: build threads (0 = default).
void BM_BuildUncached(benchmark::State& state) {
    NavMeshSettings settings;
    settings.buildThreads = static_cast<int>(state.range(0));
    BuildStats stats;
    for (auto _ : state) {
        auto mesh = NavMesh::build(track().vertices, track().triangles, settings, "", &stats);
        benchmark::DoNotOptimize(mesh);
    }
    report(state, stats);
}
BENCHMARK(BM_BuildUncached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildCached(benchmark::State& state) {
    // The process id gives each run a folder of its own, so runs at the same time do not share a
    // cache.
    const auto dir =
        std::filesystem::temp_directory_path() / ("ardun-bench-nav-" + std::to_string(::getpid()));
    BuildStats stats;
    // Fills the cache untimed; from here on each build should be read back from it, and one that
    // is not marks the benchmark as failed.
    NavMesh::build(track().vertices, track().triangles, {}, dir.string(), &stats);
    for (auto _ : state) {
        auto mesh = NavMesh::build(track().vertices, track().triangles, {}, dir.string(), &stats);
        benchmark::DoNotOptimize(mesh);
        if (!stats.fromCache) state.SkipWithError("cache missed");
    }
    report(state, stats);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BuildCached)->Unit(benchmark::kMillisecond);

// One physics step for N agents riding craft round the ring toward waypoints 1/12 lap ahead:
// setPosition, setDestination (usually unchanged), desiredVelocity.
void BM_AgentStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // One mesh serves all agents, and baking it stays outside the timing.
    auto mesh = NavMesh::build(track().vertices, track().triangles, {}, "");
    constexpr int kWaypoints = 12;
    constexpr float kDt = 0.02f, kSpeed = 40, kPass = 3;
    struct Car {
        NavAgentPath agent;
        Vec3 pos;
        int next;
    };
    std::vector<Car> cars(count);
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
        cars[i].agent.setMesh(mesh);
        cars[i].pos = track().centre(a) + Vec3{0, 1.5f, 0};
        // Aims each car at the first waypoint ahead of its start. With 4 cars, car 1 starts a
        // quarter lap round, 0.25 * 12 = 3, so it heads for waypoint 4; the remainder wraps 12
        // back to 0.
        cars[i].next = (static_cast<int>(a / (2 * kPi) * kWaypoints) + 1) % kWaypoints;
    }
    for (auto _ : state) {
        for (Car& c : cars) {
            const Vec3 wp = track().centre(2 * kPi * static_cast<float>(c.next) / kWaypoints);
            c.agent.setPosition(c.pos);
            c.agent.setDestination(wp);
            const Vec3 v = c.agent.desiredVelocity(kSpeed);
            // Only the horizontal part moves the car. At kSpeed a step is 40 * 0.02 = 0.8, well
            // under the pass radius of 3, so a car heading for a waypoint does not jump over it.
            c.pos += Vec3{v.x, 0, v.z} * kDt;
            // The height follows the agent's place plus the same 1.5 offset as at the start.
            c.pos.y = c.agent.position().y + 1.5f;
            if (std::hypot(c.pos.x - wp.x, c.pos.z - wp.z) < kPass)
                c.next = (c.next + 1) % kWaypoints;
        }
    }
    // Counts agent steps, so the rates for 1, 4 and 16 agents can be compared directly.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AgentStep)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
}  // namespace ardun
