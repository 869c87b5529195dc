// Ray casts on the real Level1 track, 8 s after Go, the two kinds a race step casts: each
// craft's thruster rays (3 m down, solid things only) and the computer drivers' feelers
// (100 m ahead and behind at small angles, trigger volumes included).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.hpp"
#include "race_start.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {
namespace {

struct RaySet {
    std::vector<Vec3> origins, directions;
};

std::unique_ptr<GameApp> level1() { return startRace(ARDUN_BENCH_DATA, 60); }

RaySet thrusterRays(Scene& scene) {
    RaySet s;
    for (auto* c : scene.findObjectsOfType<OrvaHovercraftController>())
        for (const auto& t : c->stabilizerThrusters)
            if (t) {
                s.origins.push_back(t->position());
                s.directions.push_back(t->forward());
            }
    return s;
}

RaySet feelerRays(Scene& scene) {
    RaySet s;
    for (auto* c : scene.findObjectsOfType<OrvaHovercraftController>()) {
        const Transform& t = c->transform();
        for (float deg : {7.0f, -7.0f, 187.0f, 173.0f, 250.0f, 110.0f}) {
            s.origins.push_back(t.position());
            s.directions.push_back(Quat::angleAxis(deg, t.up()) * t.forward());
        }
    }
    return s;
}

void castAll(benchmark::State& state, const RaySet& rays, float length, bool triggers) {
    long hits = 0;
    for (auto _ : state)
        for (size_t i = 0; i < rays.origins.size(); ++i) {
            RaycastHit hit;
            hits += physicsRaycast(rays.origins[i], rays.directions[i], length, hit, triggers);
        }
    state.SetItemsProcessed(state.iterations() * long(rays.origins.size()));
    state.counters["hit_share"] =
        double(hits) / double(std::max<long>(1, state.iterations() * long(rays.origins.size())));
}

void BM_Level1ThrusterRays(benchmark::State& state) {
    auto app = level1();
    castAll(state, thrusterRays(app->runtime().scene()), 3, false);
    state.SetLabel("items = rays");
}
BENCHMARK(BM_Level1ThrusterRays);

void BM_Level1FeelerRays(benchmark::State& state) {
    auto app = level1();
    castAll(state, feelerRays(app->runtime().scene()), 100, true);
    state.SetLabel("items = rays");
}
BENCHMARK(BM_Level1FeelerRays);

}  // namespace
}  // namespace ardun
