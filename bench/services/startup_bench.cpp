// Start-up through the cross-promotion splash, headless: wall time from the game's start
// (GameApp made, scenes registered, the first scene loaded) to the first frame of "Menu".
// With a local feed that answers at once with the promotion switched off (target under
// 600 ms), and with a feed server that accepts and never answers, where the splash gives up
// at the whole-request timeout (target: it moves on within that timeout, 15 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/game_app.hpp"
#include "local_http_server.hpp"
#include "platform/core/log.hpp"
#include "platform/net/http.hpp"

namespace ardun {
namespace {

using testing::HttpReply;
using testing::LocalHttpServer;

constexpr const char* kSwitchedOff =
    "<apps><app><link>https://play.google.com/store/apps/details?id=com.ardungames.x</link>"
    "<image>http://127.0.0.1:1/x.png</image><show>0</show></app></apps>";

void startToMenu(benchmark::State& state, const char* feedPath) {
    LocalHttpServer server;
    server.route("/Apps.xml", HttpReply::text(kSwitchedOff));
    server.route("/silent", HttpReply::never());
    double splashSeconds = 0;
    for (auto _ : state) {
        debuglog::setCapture(true, false);
        AppOptions o;
        o.headless = true;
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_BENCH_DATA;
        o.feedUrl = server.url(feedPath);
        const auto t0 = std::chrono::steady_clock::now();
        auto since = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        GameApp app(o);
        std::string err;
        if (!app.start(err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        Runtime& rt = app.runtime();
        const std::string first = rt.activeSceneName();
        double left = 0;
        // The splash waits for the network in real time; the frames after it run flat out.
        while (rt.activeSceneName() != "Menu" && since() < 60) {
            app.step();
            if (left == 0 && rt.activeSceneName() != first) left = since();
            if (net::requestsInFlight() > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (rt.activeSceneName() != "Menu") {
            state.SkipWithError("start-up never reached \"Menu\"");
            break;
        }
        app.step();  // the first frame of "Menu"
        state.SetIterationTime(since());
        splashSeconds += left;
        debuglog::clear();
    }
    state.counters["splash_ms"] =
        benchmark::Counter(splashSeconds * 1000, benchmark::Counter::kAvgIterations);
}

void BM_StartToMenuWithAFeedThatAnswers(benchmark::State& state) {
    startToMenu(state, "/Apps.xml");
}
BENCHMARK(BM_StartToMenuWithAFeedThatAnswers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_StartToMenuWithAFeedThatNeverAnswers(benchmark::State& state) {
    startToMenu(state, "/silent");
}
BENCHMARK(BM_StartToMenuWithAFeedThatNeverAnswers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace ardun
