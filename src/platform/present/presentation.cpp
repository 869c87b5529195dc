/*
 * Opens the window, renderer and audio device, then turns the state of the active scene into a
 * picture once a frame. draw() asks the scene's PresentService for the camera, environment,
 * lights, meshes and particles, and hands them to the renderer. render() and screenshot() share
 * it; only render() swaps the window. Headless, there is neither window nor renderer, so both
 * check for the renderer before calling draw(), which uses the two unchecked.
 */
#include "platform/present/presentation.hpp"

#include <algorithm>

#include "platform/core/debug_draw.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/environment.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/present/particle_system_component.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {
namespace {

void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Without an Environment the fog is off and the ambient light keeps its default. The sun's
// intensity starts at 0, so a scene without a sun gets none. The first active sun wins; later ones
// are skipped rather than falling through to become point lights.
Lighting sceneLighting(PresentService& scene, const Environment* env, Vec3 eye) {
    Lighting lighting;
    lighting.fog = false;
    if (env) {
        lighting.ambient = env->ambientColour;
        lighting.fog = env->fog;
        lighting.fogColour = env->fogColour;
        lighting.fogStart = env->fogStart;
        lighting.fogEnd = env->fogEnd;
    }
    lighting.sunIntensity = 0;
    bool haveSun = false;
    for (const LightComponent* l : scene.lights()) {
        const Transform& t = l->transform();
        if (l->kind == LightKind::Sun) {
            if (haveSun) continue;
            haveSun = true;
            lighting.sunDirection = t.forward();
            lighting.sunColour = l->colour;
            lighting.sunIntensity = l->intensity;
            continue;
        }
        Light light;
        light.type = l->kind == LightKind::Spot ? LightType::Spot : LightType::Point;
        light.position = t.position();
        light.direction = t.forward();
        light.colour = l->colour;
        light.intensity = l->intensity;
        light.range = l->range;
        light.spotAngle = l->spotAngle;
        lighting.lights.push_back(light);
    }
    auto& lights = lighting.lights;
    // Sorting by distance to the eye comes before the cut, so that the lights dropped beyond
    // kMaxLights are the farthest ones. Squared distances give the same order without a root. The
    // stable sort leaves equally distant lights in wake order, which keeps the choice between them
    // the same from frame to frame.
    std::stable_sort(lights.begin(), lights.end(), [eye](const Light& a, const Light& b) {
        return (a.position - eye).lengthSquared() < (b.position - eye).lengthSquared();
    });
    if (lights.size() > size_t(Lighting::kMaxLights)) lights.resize(Lighting::kMaxLights);
    return lighting;
}

}  // namespace

std::unique_ptr<Presentation> Presentation::open(const PresentationOptions& options,
                                                 std::string* error) {
    std::unique_ptr<Presentation> p(new Presentation());
    if (!options.headless) {
        WindowOptions wo;
        wo.width = options.width;
        wo.height = options.height;
        wo.x = options.x;
        wo.y = options.y;
        wo.fullscreen = options.fullscreen;
        wo.maximized = options.maximized;
        wo.title = options.title;
        wo.appId = options.appId;
        wo.vsync = options.vsync;
        wo.hidden = options.hidden;
        p->window_ = Window::open(wo, error);
        if (!p->window_) return nullptr;
        p->renderer_ = Renderer::create(error);
        if (!p->renderer_) return nullptr;
    }
    const AudioMode mode =
        options.audioMode.value_or(options.headless ? AudioMode::Silent : AudioMode::Default);
    // The device may open in another mode than the one asked for, so success alone is not enough.
    // An explicit mode must match exactly, while Default goes on with whatever it got.
    if (!p->audio_.open(mode) || p->audio_.mode() != mode) {
        // Default falls back to a null output by itself; only an explicit mode can fail.
        if (mode != AudioMode::Default) {
            fail(error, "audio: the requested output could not be opened");
            return nullptr;
        }
    }
    // The device is published only after every step that can fail, so an early return never leaves
    // the global pointer on a destroyed object.
    setActiveAudioDevice(&p->audio_);
    debugdraw::setEnabled(options.debugDraw);
    return p;
}

Presentation::~Presentation() {
    // Gives up the global slot only while it still holds this device. If another Presentation has
    // been opened since, its device stays active.
    if (!activeAudioDeviceIsFallback() && &activeAudioDevice() == &audio_)
        setActiveAudioDevice(nullptr);
}

void Presentation::draw(Runtime& rt, bool finishedFrame) {
    const int w = window_->drawableWidth();
    const int h = window_->drawableHeight();
    PresentService* scene = rt.hasScene() ? &PresentService::of(rt.scene()) : nullptr;
    CameraComponent* cam = scene ? scene->activeCamera() : nullptr;
    const Environment* env = scene ? scene->environment() : nullptr;
    // The sky colour wins over the camera's clear colour, and black serves when there is neither.
    // The frame is begun even without a camera, so overlays still show on a cleared background.
    const Colour clear = env ? env->skyColour : cam ? cam->clearColour : Colour::black();
    renderer_->beginFrame(w, h, clear);
    if (cam) {
        const Camera view = cam->renderCamera();
        renderer_->setCamera(view);
        renderer_->setLighting(sceneLighting(*scene, env, view.position));
        for (MeshRenderer* r : scene->meshRenderers()) {
            const MeshFilter* f = r->filter();
            const Mesh* mesh = f ? f->sharedMesh() : nullptr;
            if (mesh && mesh->vertexCount() > 0)
                renderer_->drawMesh(*mesh, r->material(), r->transform().localToWorld());
        }
        // Particles come after all meshes because they blend with what is already in the
        // framebuffer.
        for (ParticleSystemComponent* p : scene->particleSystems())
            if (p->particleCount() > 0) renderer_->drawParticles(p->system());
        // render() runs inside the frame and takes the lines gathered so far; screenshot() runs
        // between frames and takes those of the finished one.
        if (debugdraw::enabled())
            for (const auto& l : finishedFrame ? debugdraw::lastFrame() : debugdraw::current())
                renderer_->drawLine(l.start, l.vector, l.color);
    }
    for (auto& overlay : overlays_) overlay(*renderer_, w, h);
    renderer_->endFrame();
}

void Presentation::render(Runtime& rt) {
    if (!renderer_) return;
    draw(rt, false);
    drawn_ = true;
    window_->swap();
}

// Unscaled time lets sounds go on while the game is paused at time scale 0. PresentService
// advances only the fallback device, so this one is not advanced twice.
void Presentation::endFrame(Runtime& rt) { audio_.update(rt.time().unscaledDeltaTime); }

void Presentation::pollEvents(const Window::EventCallback& callback) {
    if (window_) window_->pollEvents(callback);
}

void Presentation::toggleFullscreen() {
    if (window_) window_->toggleFullscreen();
}

bool Presentation::screenshot(const std::string& path, std::string* error) {
    if (!renderer_) {
        fail(error, "screenshot: there is no window when headless");
        return false;
    }
    Runtime* rt = Runtime::current();
    if (!drawn_ || !rt) {
        fail(error, "screenshot: no frame has been drawn yet");
        return false;
    }
    draw(*rt, true);
    // Read before any swap, while the redrawn picture is the latest in the framebuffer. The loop
    // below relies on four bytes per pixel with alpha last.
    Image shot = renderer_->readPixels();
    // What the screen shows is opaque; the framebuffer's alpha is what blending left there,
    // and viewers would show the picture through it.
    for (std::size_t i = 3; i < shot.pixels.size(); i += 4) shot.pixels[i] = 255;
    return writePng(path, shot, error);
}

}  // namespace ardun
