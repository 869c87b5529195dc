// Level1 in a window as a player sees it: the autopilot races for 40 s of wall time (the
// objective panel, the countdown and the start included) at 1280 x 720 and 1920 x 1080, at
// render scale 1 and with the automatic render scale. Per run it reports the median and
// 99th-percentile time from one frame's start to the next (frame_ms, frame_p99), the render
// scale at the end and the lowest it went (scale, scale_lowest).
//
// Under Xvfb it draws into a real X window (DISPLAY); without a display into SDL's offscreen
// window. The figures of a small machine come from two cores:
//   taskset -c 0,1 build/bench/window/bench_window
// ARDUN_BENCH_SECONDS=S changes the length of a run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"

namespace ardun {
namespace {

void BM_Level1Window(benchmark::State& state) {
    const char* x = std::getenv("DISPLAY");
    if (!(x && *x)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const char* s = std::getenv("ARDUN_BENCH_SECONDS");
    const double seconds = s ? std::atof(s) : 40;
    const bool automatic = state.range(1) == 0;
    nlohmann::json frames;
    for (auto _ : state) {
        debuglog::setCapture(true, false);
        AppOptions o;
        o.scene = "Level1";
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_BENCH_DATA;
        o.autopilot = o.autopilotMenus = true;
        o.height = int(state.range(0));
        o.width = o.height * 16 / 9;
        o.sizeGiven = true;
        o.reportJson = true;  // keeps each frame's time
        if (automatic)
            o.automaticRenderScale = true;
        else
            o.renderScale = float(state.range(1)) / 100;
        GameApp app(o);
        std::string err;
        if (!app.start(err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        while (app.runTime() < seconds && !app.runtime().quitRequested()) app.step();
        frames = nlohmann::json::parse(app.reportJson())["frame_times"];
        debuglog::clear();
    }
    if (frames.is_null()) return;
    state.counters["frame_ms"] = frames["median_ms"].get<double>();
    state.counters["frame_p99"] = frames["p99_ms"].get<double>();
    state.counters["frames"] = frames["frames"].get<double>();
    state.counters["scale"] = frames["render_scale"].get<double>();
    state.counters["scale_lowest"] = frames["render_scale_lowest"].get<double>();
    state.SetLabel(
        std::to_string(state.range(0) * 16 / 9) + "x" + std::to_string(state.range(0)) +
        (automatic ? " automatic scale" : " scale " + std::to_string(state.range(1)) + "%"));
}
BENCHMARK(BM_Level1Window)
    ->Args({720, 100})
    ->Args({720, 0})
    ->Args({1080, 100})
    ->Args({1080, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace ardun
