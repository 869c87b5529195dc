// Computer drivers: one physics step of a race with three computer vehicles and the player,
// and the navigation bake of a 1 km loop with and without the cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/ai.hpp"
#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/nav/nav.hpp"
#include "platform/physics/physics.hpp"
#include "vehicle/vehicle.hpp"

namespace ardun {
namespace {

// Starts a headless app whose scene the benchmarks then replace with their own. The component
// types are registered first, as scene text refers to them by name. A failed start is thrown, and
// nothing in these benchmarks catches it.
std::unique_ptr<GameApp> startGame() {
    registerPhysicsComponents();
    registerVehicleComponents();
    registerAiComponents();
    debuglog::setCapture(true, false);
    AppOptions o;
    o.headless = true;
    o.scene = "AiTest";
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_BENCH_DATA;
    o.frameRate = 50;  // one physics step per frame
    auto app = std::make_unique<GameApp>(o);
    std::string err;
    if (!app->start(err)) throw std::runtime_error(err);
    return app;
}

// Swaps the running scene for one parsed from `text`. It throws when the loader returns no scene,
// with the first reported error if there is one; errors reported beside a usable scene do not stop
// the benchmark.
void load(GameApp& app, const std::string& text) {
    std::vector<SceneLoadError> errors;
    auto s = app.loader().loadText(text, "bench", "AiBench", errors);
    if (!s) throw std::runtime_error(errors.empty() ? "scene" : errors.front().text());
    app.runtime().setScene(std::move(s));
}

// Returns the JSON of one computer car, with `pos` pasted in as a JSON array. The text ends in a
// comma, so another object has to follow it in the list. The id built from `k` must be unique in
// the scene, because "@v1/COM" ties car 1 to its own child, and the scene needs an object with the
// id "track" for the waypoints.
std::string aiCar(int k, const char* pos) {
    const std::string id = "v" + std::to_string(k);
    return R"({"prefab": "Hovercraft", "id": ")" + id + R"(", "name": "Ai)" + id +
           R"(", "tag": "Untagged", "position": )" + pos + R"(, "rotation": [0, 98, 0],
      "overrides": [{"path": "", "components": [
        {"type": "OrvaHovercraftController", "canControl": true},
        {"type": "AiController", "WayPointsParent": "@track/WayPointsParent",
         "CenterObj": "@)" +
           id + R"(/COM", "nextWaypointPassRadius": 10, "SpeedValue": 0.35,
         "AiLevel": true}]}]},)";
}

// The player comes last in the list, which closes the JSON after the trailing comma of the third
// computer car.
void BM_FixedStepThreeComputerCarsAndPlayer(benchmark::State& state) {
    auto app = startGame();
    load(*app, R"({"objects": [
      {"id": "track", "name": "Track", "components": [{"type": "LoopTrack", "eastRadius": 110,
        "westRadius": 80, "sideRadius": 65, "width": 24, "segments": 160}]},
      {"name": "Crate", "tag": "Obstacle", "position": [28.5, 1, -62.8],
       "components": [{"type": "BoxCollider", "size": [3, 2, 3]}]},)" +
                   aiCar(1, "[-13.4, 1.5, -60]") + aiCar(2, "[-24.5, 1.5, -66.6]") +
                   aiCar(3, "[-35, 1.5, -60]") +
                   R"({"prefab": "Hovercraft", "name": "Player", "position": [-45, 1.5, -66],
        "rotation": [0, 98, 0]}]})");
    // Set before the first frame, since the mesh is fetched during the untimed frames below. The
    // folder name is fixed, so a later run can find the mesh of an earlier one.
    NavigationService::setCacheDir(std::filesystem::temp_directory_path().string() +
                                   "/ardun-bench-navmesh");
    app->stepFrames(100);  // bake (or load) the mesh, settle on the thrusters, get going
    for (auto _ : state) app->stepFrames(1);
    state.SetLabel("one frame at 50 Hz: one physics step, 18 rays, 3 agents");
}
// 3000 steps: a minute of racing, so the cars are still on the road when timing ends.
BENCHMARK(BM_FixedStepThreeComputerCarsAndPlayer)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// A 1 km egg-shaped loop, 20 m wide.
constexpr const char* kKilometreLoop = R"({"objects": [
  {"name": "Track", "components": [{"type": "LoopTrack", "eastRadius": 220, "westRadius": 160,
    "sideRadius": 130, "width": 20, "segments": 400}]}]})";

// Times getting the mesh through a new NavigationService in each iteration, so no service hands
// back a mesh it already holds. Each result is checked against `expectCached`, and a bake that
// took the other path ends the benchmark with an error instead of giving a misleading time.
void bake(benchmark::State& state, const std::string& cacheDir, bool expectCached) {
    auto app = startGame();
    load(*app, kKilometreLoop);
    NavigationService::setCacheDir(cacheDir);
    // This temporary service runs before timing starts, so the loop finds the file whether or not
    // an earlier run left one.
    if (expectCached) NavigationService(app->runtime().scene()).mesh();  // fill the cache
    for (auto _ : state) {
        NavigationService nav(app->runtime().scene());
        benchmark::DoNotOptimize(nav.mesh());
        if (!nav.mesh() || nav.buildStats().fromCache != expectCached) {
            state.SkipWithError("unexpected bake result");
            break;
        }
        state.counters["polygons"] = nav.mesh()->polygonCount();
    }
    // The cache folder is a static setting shared by the whole process; resetting it keeps this
    // one out of the benchmarks that run next.
    NavigationService::setCacheDir(std::nullopt);
}

void BM_NavMeshBakeKilometreLoopUncached(benchmark::State& state) { bake(state, "", false); }
BENCHMARK(BM_NavMeshBakeKilometreLoopUncached)->Unit(benchmark::kMillisecond);

void BM_NavMeshBakeKilometreLoopCached(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "ardun-bench-navmesh-1km";
    bake(state, dir.string(), true);
}
BENCHMARK(BM_NavMeshBakeKilometreLoopCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ardun
