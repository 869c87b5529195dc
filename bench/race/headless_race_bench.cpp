// The whole headless Level1 race as `ardun --demo` runs it (vehicle 1, autopilot, 60 Hz
// virtual clock, scene load included), with the physics work shared by 0, 1 and 3 worker
// threads: game seconds simulated per wall second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/core/worker_pool.hpp"
#include "race_start.hpp"

namespace ardun {
namespace {

void BM_Level1HeadlessRace(benchmark::State& state) {
    double gameSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        debuglog::setCapture(true, false);
        AppOptions o = raceOptions(ARDUN_BENCH_DATA, 60);
        o.vehicle = 1;
        PhysicsTuning physics;
        physics.workerThreads = int(state.range(0));
        const auto t0 = std::chrono::steady_clock::now();
        GameApp app(o, physics);
        std::string err;
        if (!app.start(err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        while (app.runtime().activeSceneName() == "Level1" && app.runtime().time().time < 600)
            app.stepSeconds(1);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        gameSeconds += app.runtime().time().time;
        debuglog::clear();
    }
    state.counters["x_real_time"] = wallSeconds > 0 ? gameSeconds / wallSeconds : 0;
    state.SetLabel(std::to_string(std::min<long>(state.range(0), WorkerPool::shared().threads())) +
                   " worker threads");
}
BENCHMARK(BM_Level1HeadlessRace)
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace ardun
