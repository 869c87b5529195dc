// The menu screens' load times: each screen's scene load with its first frame, headless and
// drawn (target under 50 ms), and the whole `ardun --headless` process from its start to the
// first frame of "Menu" and out, started on the menu and through start-up (under 300 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"

namespace ardun {
namespace {

const char* const kScreens[] = {"Menu",       "Settings", "Store",     "LevelSelection",
                                "VehicleSel", "Loading",  "IntroScene"};

// range(0): the screen; range(1): 1 draws each frame into an offscreen window (Mesa's
// software renderer on machines without a GPU), 0 runs headless.
void BM_MenuSceneLoadWithFirstFrame(benchmark::State& state) {
    const std::string scene = kScreens[state.range(0)];
    const bool drawn = state.range(1) != 0;
    if (drawn) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    debuglog::setCapture(true, false);
    AppOptions o;
    o.headless = !drawn;
    o.scene = "Loading";
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_BENCH_DATA;
    GameApp app(o);
    std::string err;
    if (!app.start(err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    app.step();
    for (auto _ : state) {
        if (!app.runtime().loadSceneNow(scene, &err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        app.step();  // the screen's Awake, Start and first frame
        debuglog::clear();
    }
    state.SetLabel(scene + (drawn ? " drawn" : " headless"));
}
BENCHMARK(BM_MenuSceneLoadWithFirstFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// A fresh process each time: program start, store, the first scene's load and frame, exit.
void BM_ProcessStartToFirstMenuFrame(benchmark::State& state) {
    const std::string command = std::string(ARDUN_BINARY) + " --headless --scene Menu --frames 1" +
                                " --prefs :memory: --data " + ARDUN_BENCH_DATA + " >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ardun failed");
            break;
        }
}
BENCHMARK(BM_ProcessStartToFirstMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same through start-up as a player meets it: the splash (no promotion), the loading
// screen's 5.7 s on the virtual clock, and the menu's first frames.
void BM_ProcessStartUpThroughLoadingToMenu(benchmark::State& state) {
    const std::string command = std::string(ARDUN_BINARY) +
                                " --headless --feed '' --seconds 5.8 --prefs :memory: --data " +
                                ARDUN_BENCH_DATA + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ardun failed");
            break;
        }
}
BENCHMARK(BM_ProcessStartUpThroughLoadingToMenu)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace ardun
