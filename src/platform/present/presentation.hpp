// Draws the active scene and plays its sound. Owns the window, the renderer and the audio
// device; hook it into the frame loop with `runtime.addSystem(presentation.get())` and take
// it out again with removeSystem() before destroying it.
//
// Each frame it draws the scene's active camera's view: the Environment's sky, ambient light
// and fog, the first active sun, the point and spot lights nearest the camera, every active
// MeshRenderer, the particle systems and (when switched on) the debug lines; then the overlay
// hooks (the user interface) and the swap. Headless, there is no window or renderer and the
// audio is silent unless told otherwise; the scene's particles and sounds still run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "platform/core/runtime.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/window.hpp"

namespace ardun {

struct PresentationOptions {
    int width = 1280;  // window size in points
    int height = 800;
    std::optional<int> x = {}, y = {};  // window corner (unset: centred)
    bool fullscreen = false;
    bool maximized = false;
    std::string appId = {};  // see WindowOptions::appId
    bool headless = false;   // no window and no drawing
    // Unset: the system output with a window, Silent when headless.
    std::optional<AudioMode> audioMode;
    bool debugDraw = false;  // draw the frame's debug lines
    bool vsync = true;
    bool hidden = false;  // open the window without showing it (tests)
    std::string title = "Ardun";
};

class Presentation : public RuntimeSystem {
  public:
    using Overlay = std::function<void(Renderer&, int width, int height)>;

    // Null with `error` filled when the window, the renderer or the asked-for audio output
    // cannot be opened.
    static std::unique_ptr<Presentation> open(const PresentationOptions& options,
                                              std::string* error = nullptr);
    ~Presentation() override;
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    void render(Runtime& rt) override;
    void endFrame(Runtime& rt) override;

    // Drawn after the scene, in the order added, with the drawable size in pixels.
    void addOverlay(Overlay overlay) { overlays_.push_back(std::move(overlay)); }

    // Forwards the window's events (an opaque `const SDL_Event*` each) to `callback`.
    void pollEvents(const Window::EventCallback& callback = {});
    bool closeRequested() const { return window_ && window_->closeRequested(); }
    void toggleFullscreen();

    // Writes a PNG of the last drawn frame. Call it between frames: the frame is drawn once
    // more from the unchanged scene and read back, so no frame pays for a readback it does
    // not need. False with `error` filled when headless, before any frame, or on write errors.
    bool screenshot(const std::string& path, std::string* error = nullptr);

    bool headless() const { return !window_; }
    Window* window() { return window_.get(); }
    Renderer* renderer() { return renderer_.get(); }
    AudioDevice& audio() { return audio_; }
    // Drawable size in pixels (0 when headless).
    int width() const { return window_ ? window_->drawableWidth() : 0; }
    int height() const { return window_ ? window_->drawableHeight() : 0; }

  private:
    Presentation() = default;
    void draw(Runtime& rt, bool finishedFrame);

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    AudioDevice audio_;
    std::vector<Overlay> overlays_;
    bool drawn_ = false;
};

}  // namespace ardun
