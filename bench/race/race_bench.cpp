// A five-car lap race on the race-kind test ring (tests/racekinds/data, "Level1": four
// computer cars and the player's car on autopilot), timed after Go at 50 frames a second:
// the race frame's own work (ranking, display, nitro bookkeeping), the whole frame, and the
// frame's one physics step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "race/car.hpp"
#include "race/race_manager.hpp"
#include "race_start.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {
namespace {

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The race-kind test ring at 50 frames a second.
std::unique_ptr<GameApp> ringRace() {
    return startRace(ARDUN_BENCH_DATA "/tests/racekinds/data", 50);
}

void BM_RaceFrameWork(benchmark::State& state) {
    auto app = ringRace();
    Scene& scene = app->runtime().scene();
    auto* race = scene.findObjectOfType<RaceMAnager>();
    std::vector<OrvaHovercraftController*> controllers =
        scene.findObjectsOfType<OrvaHovercraftController>();
    std::vector<Car*> cars = scene.findObjectsOfType<Car>();
    if (!race || controllers.size() != 5 || cars.size() != 5) {
        state.SkipWithError("not a five-car race");
        return;
    }
    for (auto _ : state) {
        race->Update();  // ranks the five cars; health, boss bar, position, lap, speed
        race->OnGUI();   // the clock text
        for (auto* c : controllers) c->Update();  // nitro bookkeeping, published speed
        for (auto* c : cars) c->Update();         // lap-level finish and time-out checks
    }
    state.SetLabel("race manager frame + clock pass + 5 controllers + 5 race cars");
}
BENCHMARK(BM_RaceFrameWork)->Unit(benchmark::kMicrosecond);

// 1500 frames: 30 s of racing, so the race is still on when timing ends.
void BM_WholeRaceFrame(benchmark::State& state) {
    auto app = ringRace();
    for (auto _ : state) app->stepFrames(1);
    state.SetLabel("one 50 Hz frame with its one physics step, 5 cars, autopilot, null renderer");
}
BENCHMARK(BM_WholeRaceFrame)->Unit(benchmark::kMicrosecond)->Iterations(1500);

// Marks the start of a frame; the physics step comes right after the newcomers' start-up.
class FrameStartMark final : public RuntimeSystem {
  public:
    void beginFrame(Runtime&) override { at = wallSeconds(); }
    double at = 0;
};

// Marks the end of a physics step: the last scene service to get its events.
class StepEndMark final : public SceneService {
  public:
    explicit StepEndMark(Scene&) {}
    void deliverEvents() override { at = wallSeconds(); }
    double at = 0;
};

void BM_RaceFixedStep(benchmark::State& state) {
    auto app = ringRace();
    FrameStartMark start;
    app->runtime().addSystem(&start);
    auto& end = app->runtime().scene().service<StepEndMark>();
    for (auto _ : state) {
        app->stepFrames(1);
        state.SetIterationTime(end.at - start.at);
    }
    app->runtime().removeSystem(&start);
    state.SetLabel("FixedUpdate of every component, the physics step, trigger and contact events");
}
BENCHMARK(BM_RaceFixedStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1500);

}  // namespace
}  // namespace ardun
