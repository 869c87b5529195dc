// Frame cost of the runtime itself, delayed-call bookkeeping and scene-file loading.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/types.hpp"

using namespace ardun;

namespace {

// Its callbacks do a single multiplication or so each, so the frame time is mostly the runtime's
// own cost of reaching 3000 components.
class Spinner : public Component {
  public:
    float angle = 0;
    float speed = 1;
    Ref<SceneObject> target;
    // These names are what the other benchmarks rely on: scene text sets "speed" and "target", and
    // Invoke() finds "Ping". A renamed entry has to be changed there too.
    static void describe(TypeBuilder<Spinner>& t) {
        t.field("angle", &Spinner::angle)
            .field("speed", &Spinner::speed)
            .field("target", &Spinner::target)
            .method("Ping", &Spinner::Ping);
    }
    void Update() override { angle += speed * 0.016f; }
    void FixedUpdate() override { speed *= 0.999f; }
    void Ping() { ++pings; }
    int pings = 0;
};

// Each benchmark calls this itself, so that one picked by a filter also works alone.
void registerTypes() { registerComponent<Spinner>("Spinner"); }

void BM_FrameOf1000ObjectsWith3Components(benchmark::State& state) {
    registerTypes();
    Runtime rt;
    auto scene = std::make_unique<Scene>("Bench");
    for (int i = 0; i < 1000; ++i) {
        auto& o = scene->createObject("o" + std::to_string(i));
        for (int k = 0; k < 3; ++k) o.addComponent<Spinner>();
    }
    rt.setScene(std::move(scene));
    // One untimed frame keeps first-frame work out of the measurement.
    rt.runFrame(1.0f / 60);
    for (auto _ : state) rt.runFrame(1.0f / 60);
}
BENCHMARK(BM_FrameOf1000ObjectsWith3Components)->Unit(benchmark::kMicrosecond);

void BM_DelayedCalls10k(benchmark::State& state) {
    registerTypes();
    Runtime rt;
    auto scene = std::make_unique<Scene>("Bench");
    std::vector<Spinner*> comps;
    for (int i = 0; i < 100; ++i)
        comps.push_back(&scene->createObject("o").addComponent<Spinner>());
    rt.setScene(std::move(scene));
    for (auto _ : state) {
        // Schedule 10,000, cancel half by name, let the rest fire.
        for (int i = 0; i < 10000; ++i) comps[i % 100]->Invoke("Ping", 0.01f * (i % 7));
        // Each of the 100 components got 100 calls, so cancelling on the first 50 removes 5000.
        for (int i = 0; i < 50; ++i) comps[i]->CancelInvoke("Ping");
        // Eight frames cover about 0.133 s and the longest delay is 0.06 s, so no call is left
        // over for the next iteration.
        for (int f = 0; f < 8; ++f) rt.runFrame(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DelayedCalls10k)->Unit(benchmark::kMicrosecond);

void BM_Load500ObjectScene(benchmark::State& state) {
    registerTypes();
    std::string text = "{\"objects\": [";
    for (int i = 0; i < 500; ++i) {
        if (i) text += ",";
        // The target index is i / 2, so object 499 refers to "@o249": each reference names an
        // object already listed, and object 0 names itself.
        text +=
            "{\"id\": \"o" + std::to_string(i) + "\", \"name\": \"Obj" + std::to_string(i) +
            "\", \"position\": [1, 2, 3], \"rotation\": [0, 45, 0], \"components\": [{\"type\": "
            "\"Spinner\", \"speed\": 2.5, \"target\": \"@o" +
            std::to_string(i / 2) + "\"}]}";
    }
    text += "]}";
    Runtime rt;
    // The text is passed in directly and names no prefab, so the folder need not exist.
    SceneLoader loader("/nonexistent");
    for (auto _ : state) {
        std::vector<SceneLoadError> errors;
        auto scene = loader.loadText(text, "bench.json", "Bench", errors);
        benchmark::DoNotOptimize(scene.get());
    }
}
BENCHMARK(BM_Load500ObjectScene)->Unit(benchmark::kMillisecond);

}  // namespace
