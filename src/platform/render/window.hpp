// The game window with its OpenGL 3.3 core context. Where no display exists, SDL's
// offscreen driver (Mesa through EGL) stands in, so the same frames still render.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ardun {

struct WindowOptions {
    int width = 1280;  // in points (window coordinates)
    int height = 800;
    // Top-left corner on the desktop; unset, or off every display, centres the window.
    std::optional<int> x = {}, y = {};
    bool fullscreen = false;
    bool maximized = false;
    std::string title = "Ardun";
    // The desktop's name for the program (X11 class, Wayland app id): the desktop entry's id,
    // so the desktop shows the entry's name and icon for the window.
    std::string appId = {};
    bool vsync = true;
    bool hidden = false;
};

// Whether the display may dim or lock while the game runs (the loading screen keeps it awake
// for good). Applies now and to windows opened later.
void setScreenSleepAllowed(bool allowed);
bool screenSleepAllowed();

class Window {
  public:
    // Receives each SDL event as a `const SDL_Event*` passed opaquely, so that only the
    // input layer needs the SDL headers.
    using EventCallback = std::function<void(const void* sdlEvent)>;

    // Opens the window and makes its context current. Returns null (and fills `error`)
    // when neither the display nor the offscreen fallback can give a GL 3.3 context.
    static std::unique_ptr<Window> open(const WindowOptions& options = {},
                                        std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Drains pending events: tracks resizes and close requests, then hands every event on.
    void pollEvents(const EventCallback& callback = {});
    bool closeRequested() const { return closeRequested_; }
    void clearCloseRequest() { closeRequested_ = false; }

    void swap();
    void makeCurrent();
    void toggleFullscreen();
    bool isFullscreen() const;
    bool isMaximized() const;
    // Whether the desktop tells a program where its window is (X11 does, Wayland does not).
    bool positionKnown() const;
    // The top-left corner of the window's frame on the desktop, where asking for it at
    // open() puts the window back (meaningful when positionKnown()).
    void position(int& x, int& y) const;
    void setTitle(const std::string& title);

    // Window size in points and drawable size in pixels (larger on high-DPI screens).
    int width() const { return width_; }
    int height() const { return height_; }
    int drawableWidth() const { return drawableWidth_; }
    int drawableHeight() const { return drawableHeight_; }
    bool hasFocus() const { return focused_; }

    // Name of the SDL video driver in use ("x11", "wayland", "offscreen", ...).
    const std::string& videoDriver() const { return driver_; }
    bool isOffscreen() const { return driver_ == "offscreen"; }
    // Description of the GL implementation, for logs ("llvmpipe ..." on machines without GPU).
    const std::string& glRenderer() const { return glRenderer_; }

  private:
    Window() = default;
    void refreshSizes();

    void* window_ = nullptr;   // SDL_Window*
    void* context_ = nullptr;  // SDL_GLContext
    // Fences after the last frames' swaps, oldest first: the game waits for the oldest
    // before queueing a third frame, so a renderer without vsync (llvmpipe, offscreen) does
    // not fall further and further behind, stalling whole seconds at the next texture change.
    std::vector<void*> framesInFlight_;
    std::string driver_;
    std::string glRenderer_;
    int width_ = 0, height_ = 0, drawableWidth_ = 0, drawableHeight_ = 0;
    int windowedWidth_ = 0, windowedHeight_ = 0;  // the size to return to from full screen
    bool closeRequested_ = false;
    bool focused_ = true;
};

}  // namespace ardun
