// The cost of a race frame drawn through the Presentation with the interface over it, and
// of the text behind the interface.
//
// BM_GlyphAtlasBuild: the first text at a new font size rasterises its glyphs into a new
// atlas; here all 94 printable ASCII glyphs, one unused pixel size per iteration.
// BM_TextLayout100Labels: a hundred race and menu labels laid out and placed on warm
// atlases (per_label is the time of one).
// BM_RaceFrame: 300 frames of the RaceBench scene at 1280 x 720, a 20,000-triangle track
// ribbon, five ten-part cars with 40-particle exhausts, a sun and eight lamps, and a race
// screen of 25 elements (nine texts, two rewritten every frame). Per frame it times
//   frame     the whole frame until the GPU has finished it (fps = 1000 / median frame)
//   submit    Presentation::render without the GPU finish: scene walk, UI, endFrame, swap
//   scene     the scene walk: camera, lights and every mesh and particle system handed over
//   ui        drawUi: layout, text layout and quad generation
//   endframe  Renderer::endFrame and the swap: culling, sorting, vertex streaming and the
//             GL calls, including the driver's own work on this thread
// as medians (p99 for frame, submit and ui) in milliseconds. Under llvmpipe the driver's
// vertex work runs inside endframe; GALLIUM_NOOP=1 drops the driver's drawing and leaves our
// own code (plus the GL front end).
//
// The text benchmarks run first so that their font sizes are still unused.
// ARDUN_BENCH_SHOT=dir saves the last timed frame as dir/bench_present.png.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/present.hpp"
#include "platform/present/presentation.hpp"
#include "platform/render/shapes.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/ui.hpp"

namespace ardun {
namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Nearest-rank percentile of `v` (0 < q <= 1).
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = std::size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

void useOffscreenWithoutDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if (!(x && *x) && !(wl && *wl)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// The track: a 300 m by 500 m loop with three gentle crests, starting at the origin
// heading along +z.
constexpr int kTrackPoints = 10000;  // one quad, two triangles, per point of the closed loop
constexpr float kTrackWidth = 14;

Vec3 trackPoint(float a) {
    return {150 * (1 - std::cos(a)), 3 * std::sin(3 * a), 250 * std::sin(a)};
}

// Where a car `metres` along the track sits, and which way it faces.
void placeOnTrack(Transform& t, float metres, float sideways, float hover) {
    const float perimeter = 1300;  // near enough for spacing the cars
    const float a = 2 * kPi * metres / perimeter;
    const Vec3 p = trackPoint(a);
    const Vec3 ahead = (trackPoint(a + 0.01f) - p).normalized();
    const Vec3 side = cross(Vec3::up(), ahead).normalized();
    t.setPosition(p + side * sideways + Vec3{0, hover, 0});
    t.setRotation(Quat::lookRotation(ahead));
}

// Stamps the time at which the runtime reaches it in the render pass.
class RenderStamp : public RuntimeSystem {
  public:
    void render(Runtime&) override { at = Clock::now(); }
    Clock::time_point at;
};

struct FrameTimes {
    std::vector<double> frame, submit, scene, ui, endframe;
    void reserve(std::size_t n) {
        for (auto* v : {&frame, &submit, &scene, &ui, &endframe}) v->reserve(n);
    }
};

// Every printable ASCII glyph rasterised into a new atlas: what the first text at a new font
// size costs. Each iteration takes the next unused pixel size (12 px upwards); arg 1 is bold.
void BM_GlyphAtlasBuild(benchmark::State& state) {
    static int nextSize[2] = {12, 12};
    const bool bold = state.range(0) != 0;
    std::string charset;
    for (char ch = ' '; ch <= '~'; ++ch) charset += ch;
    const int first = nextSize[bold];
    for (auto _ : state) {
        ui::TextStyle style;
        style.fontSize = float(nextSize[bold]++);
        style.bold = bold;
        style.wrap = false;
        ui::PlacedText placed = ui::placeText(ui::layoutText(charset, style), {0, 0, 4096, 256},
                                              ui::TextAlignment::UpperLeft, bold);
        benchmark::DoNotOptimize(placed.quads.data());
    }
    state.counters["glyphs"] = double(charset.size() - 1);  // the space has no bitmap
    state.SetLabel(std::string(bold ? "bold " : "regular ") + std::to_string(first) + "-" +
                   std::to_string(nextSize[bold] - 1) + " px");
}
BENCHMARK(BM_GlyphAtlasBuild)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);

// A hundred labels of a race and its menus laid out and placed, on warm atlases: short HUD
// figures, names, and a few sentences wrapped to their boxes.
void BM_TextLayout100Labels(benchmark::State& state) {
    const char* samples[] = {
        "LAP 2/3",
        "01:23.45",
        "187",
        "km/h",
        "POS 3/5",
        "BEST 01:20.11",
        "WRONG WAY",
        "ZETHA",
        "Level 7",
        "Coins 1250",
        "Ready?",
        "GO!",
        "Race your rivals across the moon and finish first to unlock the next track.",
        "Hold the boost button to burn nitro; it refills as you drive."};
    struct Label {
        std::string text;
        ui::TextStyle style;
        ui::ScreenRect box;
    };
    std::vector<Label> labels;
    const float sizes[] = {20, 28, 36, 48};
    for (int i = 0; i < 100; ++i) {
        Label l;
        l.text = samples[i % std::size(samples)];
        l.style.fontSize = sizes[i % 4];
        l.style.bold = i % 3 == 0;
        l.style.alignment = ui::TextAlignment::MiddleCenter;
        l.box = {float(i % 10) * 120, float(i / 10) * 70, 300, 120};
        labels.push_back(std::move(l));
    }
    for (const Label& l : labels)  // warm the atlases
        ui::placeText(ui::layoutText(l.text, l.style, l.box.width), l.box, l.style.alignment,
                      l.style.bold);
    std::size_t quads = 0;
    for (auto _ : state) {
        quads = 0;
        for (const Label& l : labels) {
            ui::PlacedText placed = ui::placeText(ui::layoutText(l.text, l.style, l.box.width),
                                                  l.box, l.style.alignment, l.style.bold);
            quads += placed.quads.size();
            benchmark::DoNotOptimize(placed.quads.data());
        }
    }
    state.counters["glyph_quads"] = double(quads);
    state.counters["per_label"] =
        benchmark::Counter(100.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextLayout100Labels)->Unit(benchmark::kMicrosecond);

void BM_RaceFrame(benchmark::State& state) {
    useOffscreenWithoutDisplay();
    registerPresentComponents();
    ui::registerUiComponents();
    std::string error;
    auto presentation = Presentation::open({.width = 1280,
                                            .height = 720,
                                            .audioMode = AudioMode::Silent,
                                            .vsync = false,
                                            .hidden = true},
                                           &error);
    if (!presentation) {
        state.SkipWithError(("no presentation: " + error).c_str());
        return;
    }
    Runtime rt;
    SceneLoader loader(ARDUN_BENCH_DATA "/scenes");
    loader.install(rt);
    RenderStamp before, after;
    rt.addSystem(&before);
    rt.addSystem(presentation.get());
    rt.addSystem(&after);
    Clock::time_point uiStart, uiEnd;
    presentation->addOverlay([&](Renderer& r, int w, int h) {
        uiStart = Clock::now();
        ui::drawUi(rt.scene(), r, w, h);
        uiEnd = Clock::now();
    });
    if (!rt.loadSceneNow("RaceBench", &error)) {
        state.SkipWithError(error.c_str());
        rt.removeSystem(presentation.get());
        return;
    }
    Scene& scene = rt.scene();

    std::vector<Vec3> loop;
    for (int i = 0; i < kTrackPoints; ++i) loop.push_back(trackPoint(2 * kPi * i / kTrackPoints));
    auto track = std::make_shared<const Mesh>(
        shapes::ribbon(loop, {kTrackWidth}, {.closed = true, .colour = Colour::white()}));
    scene.find("Track")->getComponent<MeshFilter>()->setSharedMesh(track);

    Transform& camera = scene.find("Camera")->transform();
    std::vector<Transform*> cars, dots;
    for (int i = 1; i <= 5; ++i) {
        cars.push_back(&scene.find("Car" + std::to_string(i))->transform());
        dots.push_back(&scene.find("MapDot" + std::to_string(i))->transform());
    }
    for (int i = 0; i < 8; ++i)
        placeOnTrack(scene.find("Lamp" + std::to_string(i + 1))->transform(), 12.0f + 14 * i,
                     i % 2 ? 9.0f : -9.0f, 5);
    auto& speed = *scene.find("SpeedText")->getComponent<ui::Text>();
    auto& clock = *scene.find("TimeText")->getComponent<ui::Text>();

    int frameNo = 0;
    auto advance = [&] {
        const float t = frameNo++ / 60.0f;
        const float lead = 30 + 40 * t;  // metres, 144 km/h
        for (int i = 0; i < 5; ++i) {
            placeOnTrack(*cars[size_t(i)], lead - 9.0f * i, i % 2 ? 2.5f : -2.5f, 1.5f);
            const Vec3 p = cars[size_t(i)]->position();
            dots[size_t(i)]->setLocalPosition({p.x * 0.5f - 75, p.z * 0.3f, 0});
        }
        const Transform& last = *cars[4];
        camera.setPosition(last.position() - last.forward() * 9 + Vec3{0, 3.5f, 0});
        camera.setRotation(Quat::lookRotation(last.forward() * 10 - Vec3{0, 1.5f, 0}));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", 140 + frameNo % 9);
        speed.text = buf;
        std::snprintf(buf, sizeof buf, "%02d:%05.2f", int(t) / 60, std::fmod(t, 60.0f));
        clock.text = buf;
    };
    // Untimed: the first frame uploads the meshes and builds the screen's glyph atlases, and
    // the exhausts fill up to their steady count.
    for (int i = 0; i < 90; ++i) {
        advance();
        rt.runFrame(1.0f / 60);
    }
    presentation->renderer()->finish();

    FrameTimes times;
    times.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        advance();
        const auto start = Clock::now();
        rt.runFrame(1.0f / 60);
        presentation->renderer()->finish();
        const auto done = Clock::now();
        times.frame.push_back(ms(start, done));
        times.submit.push_back(ms(before.at, after.at));
        times.scene.push_back(ms(before.at, uiStart));
        times.ui.push_back(ms(uiStart, uiEnd));
        times.endframe.push_back(ms(uiEnd, after.at));
    }

    if (const char* dir = std::getenv("ARDUN_BENCH_SHOT")) {
        std::string why;
        if (!presentation->screenshot(std::string(dir) + "/bench_present.png", &why))
            std::fprintf(stderr, "bench_present: %s\n", why.c_str());
    }
    const RenderStats& s = presentation->renderer()->stats();
    auto& c = state.counters;
    const double medianFrame = percentile(times.frame, 0.5);
    c["fps"] = medianFrame > 0 ? 1000 / medianFrame : 0;
    c["frame_ms"] = medianFrame;
    c["frame_p99"] = percentile(times.frame, 0.99);
    c["submit_ms"] = percentile(times.submit, 0.5);
    c["submit_p99"] = percentile(times.submit, 0.99);
    c["scene_ms"] = percentile(times.scene, 0.5);
    c["ui_ms"] = percentile(times.ui, 0.5);
    c["ui_p99"] = percentile(times.ui, 0.99);
    c["endframe_ms"] = percentile(times.endframe, 0.5);
    c["tris"] = double(track->triangleCount());
    c["meshes"] = s.meshesDrawn;
    c["culled"] = s.meshesCulled;
    c["particles"] = s.particlesDrawn;
    c["quads"] = s.quads2D;
    c["draws"] = s.drawCalls;
    state.SetLabel(presentation->window()->glRenderer() + " " +
                   std::to_string(presentation->width()) + "x" +
                   std::to_string(presentation->height()));
    rt.removeSystem(presentation.get());
    rt.removeSystem(&before);
    rt.removeSystem(&after);
}
BENCHMARK(BM_RaceFrame)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ardun
