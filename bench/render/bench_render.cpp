// Frame time of a race-like scene: ~200 flat-shaded meshes, a ribbon track, lights,
// particles and a HUD, drawn into a 1280x800 window (offscreen where no display exists).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/render/renderer.hpp"
#include "platform/render/shapes.hpp"
#include "platform/render/window.hpp"

namespace ardun {
namespace {

// Builds a fixed scene once and times how long the renderer takes to draw it again and again. The
// constructor prepares the meshes, props, particles and lights; BM_Frame then opens a window,
// creates a renderer, picks one of two cameras and submits the same content in each iteration.
// Nothing in the scene moves between frames, so they all carry equal work. An optional extra frame
// is drawn after timing for a screenshot, and the counters are read last.
struct Scene {
    std::vector<Mesh> meshes;
    struct Item {
        // An index into meshes, so many props share one mesh and each keeps only its own material
        // and matrix.
        std::size_t mesh;
        Material material;
        Mat4 model;
    };
    std::vector<Item> items;
    Mesh track;
    ParticleSystem exhaust;
    Lighting lighting;

    explicit Scene(int count) {
        meshes.push_back(shapes::box({2, 2, 2}, Colour{0.8f, 0.3f, 0.2f}));
        meshes.push_back(shapes::cylinder(0.6f, 3, 12, Colour{0.3f, 0.6f, 0.9f}));
        meshes.push_back(shapes::sphere(1, 12, 8, Colour{0.9f, 0.8f, 0.2f}));
        meshes.push_back(shapes::wedge({4, 1, 4}, Colour{0.4f, 0.9f, 0.4f}));
        std::vector<Vec3> loop;
        // 128 points round an ellipse with half-axes 120 and 80, rising and falling by 2 three
        // times per lap. The first point is not repeated, as the ribbon is told to close itself.
        for (int i = 0; i < 128; ++i) {
            float a = 2 * kPi * float(i) / 128;
            loop.push_back({120 * std::sin(a), 2 * std::sin(3 * a), 80 * std::cos(a)});
        }
        track = shapes::ribbon(loop, {14}, {.closed = true, .colour = {0.35f, 0.35f, 0.4f}});
        for (int i = 0; i < count; ++i) {
            // Scattered along the loop, some ahead of the camera and some behind it.
            float a = 2 * kPi * float(i) / float(count);
            // Odd props go outside the centre line and even ones inside, 9 to 13 units off: i = 0
            // gives -9, i = 1 gives 10, i = 4 gives -13.
            float side = (i % 2 ? 1.0f : -1.0f) * (9.0f + float(i % 5));
            Vec3 p{(120 + side) * std::sin(a), 1, (80 + side) * std::cos(a)};
            Material m;
            // Every seventeenth prop is half transparent, starting with the first: 12 of 200.
            m.transparent = i % 17 == 0;
            if (m.transparent) m.colour.a = 0.5f;
            // The four meshes are used in turn, and the yaw advances by 37 degrees per prop,
            // wrapped at 360: i = 10 gives 370, so 10.
            items.push_back({std::size_t(i) % meshes.size(), m,
                             Mat4::trs(p, Quat::euler(0, float(i * 37 % 360), 0), Vec3::one())});
        }
        ParticleSettings s;
        s.ratePerSecond = 200;
        s.lifetime = 1.5f;
        s.startSize = 0.4f;
        s.endSize = 1.2f;
        s.startColour = {1, 0.6f, 0.2f, 1};
        exhaust = ParticleSystem(s, 7);
        exhaust.setEmitterPose({0, 1, -80}, Quat::euler(0, 180, 0));
        exhaust.play();
        // 90 steps of 1/60 s make 1.5 s, one full particle lifetime, so at 200 per second about
        // 300 are alive. Timed frames never simulate, so this count stays.
        for (int i = 0; i < 90; ++i) exhaust.simulate(1 / 60.0f);
        for (int i = 0; i < 8; ++i)
            lighting.lights.push_back({.position = {float(i * 10 - 40), 3, -70},
                                       .colour = {1, 0.8f, 0.5f, 1},
                                       .range = 15});
        lighting.fog = true;
    }
};

// The first argument is the number of props, the second the view.
void BM_Frame(benchmark::State& state) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // Must run before the window opens, since SDL picks its video driver at start-up. The final 0
    // keeps a driver already set in the environment.
    if (!(x && *x) && !(wl && *wl)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    // With vsync off, swap does not hold the loop to the display's refresh rate.
    auto window = Window::open({.vsync = false, .hidden = true}, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    // Created after the window and, as locals die in reverse order, destroyed before it.
    auto renderer = Renderer::create(&error);
    if (!renderer) {
        state.SkipWithError(("no renderer: " + error).c_str());
        return;
    }
    Scene scene(int(state.range(0)));
    // Arg 1 = 0: a driver's view along the track (most props culled);
    // 1: looking down on the whole loop, so every mesh is drawn.
    Camera camera;
    if (state.range(1) == 0) {
        camera.position = {0, 4, -92};
        camera.rotation = Quat::euler(5, 90, 0);
    } else {
        camera.position = {0, 160, -160};
        camera.rotation = Quat::euler(45, 0, 0);
    }
    // A single white texel made once outside the loop, so its creation is not timed; all the HUD
    // quads share it.
    Texture white(1, 1, TextureFormat::Rgba8, {255, 255, 255, 255});
    const int w = window->drawableWidth(), h = window->drawableHeight();
    for (auto _ : state) {
        renderer->beginFrame(w, h, Colour{0.5f, 0.7f, 0.9f});
        renderer->setCamera(camera);
        renderer->setLighting(scene.lighting);
        renderer->drawMesh(scene.track, Material{}, Mat4{});
        for (const auto& item : scene.items)
            renderer->drawMesh(scene.meshes[item.mesh], item.material, item.model);
        renderer->drawParticles(scene.exhaust);
        // Quads 24 wide every 30 pixels, leaving gaps of 6; the last spans x = 590 to 614.
        for (int i = 0; i < 20; ++i)
            renderer->drawQuad2D({.x = 20.0f + i * 30,
                                  .y = 20,
                                  .width = 24,
                                  .height = 24,
                                  .texture = &white,
                                  .colour = {1, 1, 1, 0.8f}});
        renderer->endFrame();
        // Waits for the GPU inside the timed loop, so an iteration covers the drawing itself and
        // not just queuing the commands.
        renderer->finish();
        window->swap();
    }
    // ARDUN_BENCH_SHOT=dir saves one frame of each view for a look at what was timed.
    if (const char* dir = std::getenv("ARDUN_BENCH_SHOT")) {
        // Drawn again outside the timing, without the HUD quads, and read back before any swap.
        renderer->beginFrame(w, h, Colour{0.5f, 0.7f, 0.9f});
        renderer->setCamera(camera);
        renderer->setLighting(scene.lighting);
        renderer->drawMesh(scene.track, Material{}, Mat4{});
        for (const auto& item : scene.items)
            renderer->drawMesh(scene.meshes[item.mesh], item.material, item.model);
        renderer->drawParticles(scene.exhaust);
        renderer->endFrame();
        // The view number is part of the name, so the two runs write bench_render_0.png and
        // bench_render_1.png.
        writePng(std::string(dir) + "/bench_render_" + std::to_string(state.range(1)) + ".png",
                 renderer->readPixels());
    }
    const RenderStats& s = renderer->stats();
    state.counters["submitted"] = s.meshesSubmitted;
    state.counters["drawn"] = s.meshesDrawn;
    state.counters["particles"] = s.particlesDrawn;
    // A rate counter divides the iterations by the elapsed time, which UseRealTime makes wall
    // time.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(window->videoDriver() + " / " + window->glRenderer() + " " + std::to_string(w) +
                   "x" + std::to_string(h));
}
BENCHMARK(BM_Frame)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ardun
