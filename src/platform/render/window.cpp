/*
 * Opens an SDL window with an OpenGL 3.3 core context, first on the regular video driver where one
 * seems usable, then on the offscreen one. A failed attempt shuts the video subsystem down again,
 * so the next starts afresh. Once open, the window tracks its sizes, focus and close requests from
 * the event queue, and swapping limits how many frames wait on the GPU. Teardown runs in reverse:
 * fences, context, window, then SDL's subsystems.
 */
#include "platform/render/window.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/log.hpp"

namespace ardun {

namespace {

bool gScreenSleepAllowed = false;  // SDL keeps the screen awake for a game window by default

// Does nothing until the video subsystem runs; the flag keeps the choice, and open() applies it
// once a driver is up.
void applyScreenSleep() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (gScreenSleepAllowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

// A variable that is set but empty counts as no display.
bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

void setWindowError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

// Either both handles are set and the error is empty, or both are null and the error says why.
// Nothing here frees the handles: the taker owns them.
struct Attempt {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string error;
};

// Where the window goes: the asked-for corner when a title bar's worth of the window would be
// on some display (a display unplugged since must not hide the window), else the centre.
void placement(const WindowOptions& options, int& x, int& y) {
    // The centre stands unless a display below accepts the corner; one coordinate without the
    // other is not enough.
    x = y = int(SDL_WINDOWPOS_CENTERED);
    if (!options.x || !options.y) return;
    // The bar is at most 200 by 40. On a lone 1920 wide display, x = 1880 leaves 40 units of it
    // visible and is accepted, while x = 1900 leaves 20 and the window is centred.
    const SDL_Rect bar{*options.x, *options.y, std::min(options.width, 200), 40};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        SDL_Rect overlap;
        if (SDL_GetDisplayUsableBounds(i, &bounds) == 0 &&
            SDL_IntersectRect(&bar, &bounds, &overlap) && overlap.w >= 40 && overlap.h >= 20) {
            x = *options.x;
            y = *options.y;
            return;
        }
    }
}

// Tries one video driver (empty: SDL's own choice) and a 3.3 core context on it.
Attempt tryDriver(const char* driver, const WindowOptions& options) {
    Attempt out;
    if (SDL_VideoInit(driver) != 0) {
        out.error = std::string("video driver ") + (driver ? driver : "default") +
                    " failed: " + SDL_GetError();
        return out;
    }
    // The attributes must be set before the window is created, because SDL picks the window's
    // pixel format from them. The reset clears what an earlier attempt left.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    int x = 0, y = 0;
    placement(options, x, y);
    out.window =
        SDL_CreateWindow(options.title.c_str(), x, y, options.width, options.height, flags);
    if (!out.window) {
        // The error text is fetched before the cleanup calls, which could replace it.
        out.error = std::string("cannot create window: ") + SDL_GetError();
        SDL_VideoQuit();
        return out;
    }
    out.context = SDL_GL_CreateContext(out.window);
    if (!out.context) {
        out.error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(out.window);
        out.window = nullptr;
        SDL_VideoQuit();
        return out;
    }
    // Epoxy reports the version as ten times the major plus the minor, so 33 means 3.3. It asks
    // the current context, which SDL_GL_CreateContext has just made current.
    if (epoxy_gl_version() < 33) {
        out.error = "OpenGL 3.3 is not available (got " + std::to_string(epoxy_gl_version()) + ")";
        SDL_GL_DeleteContext(out.context);
        SDL_DestroyWindow(out.window);
        // Drops the dead handles but keeps the message, so the caller sees a failed attempt.
        out = Attempt{nullptr, nullptr, out.error};
        SDL_VideoQuit();
    }
    return out;
}

}  // namespace

void setScreenSleepAllowed(bool allowed) {
    gScreenSleepAllowed = allowed;
    applyScreenSleep();
}

bool screenSleepAllowed() { return gScreenSleepAllowed; }

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
    // Events are started apart from video, so they stay up while tryDriver() starts and stops the
    // video subsystem.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0 && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        setWindowError(error, std::string("cannot start SDL: ") + SDL_GetError());
        return nullptr;
    }
    // SDL reads the window's class and app id from these at window creation; a value the
    // user set wins.
    if (!options.appId.empty()) {
        // The final 0 tells setenv to leave an existing value alone.
        setenv("SDL_VIDEO_X11_WMCLASS", options.appId.c_str(), 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.appId.c_str(), 0);
    }
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    bool forcedOffscreen = requested && std::string(requested) == "offscreen";
    Attempt attempt;
    std::string firstError;
    // The regular driver is tried when a display is announced or the user named a driver other
    // than offscreen. Otherwise firstError stays empty, and going offscreen is not logged as a
    // fallback.
    if (!forcedOffscreen && (displayAvailable() || (requested && *requested))) {
        attempt = tryDriver(nullptr, options);
        firstError = attempt.error;
    }
    if (!attempt.window) {
        attempt = tryDriver("offscreen", options);
        if (!attempt.window) {
            std::string message = attempt.error;
            // When both attempts fail, both reasons are reported, the regular driver's first.
            if (!firstError.empty()) message = firstError + "; offscreen fallback: " + message;
            setWindowError(error, message);
            // tryDriver() has already shut video down, so only the event subsystem is left to
            // stop.
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
            return nullptr;
        }
        if (!firstError.empty()) logLine("Window: " + firstError + "; using offscreen driver");
    }

    applyScreenSleep();
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<Window> w(new Window());
    w->window_ = attempt.window;
    w->context_ = attempt.context;
    // A null name must not reach std::string, hence the empty fallback here and for the renderer's
    // name.
    w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    w->glRenderer_ = rendererName ? rendererName : "";
    if (options.vsync) {
        // Adaptive first, then plain vsync; a driver that offers neither just runs free.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    // Gives a window opened in full screen a size to return to on the first toggle.
    w->windowedWidth_ = options.width;
    w->windowedHeight_ = options.height;
    w->refreshSizes();
    return w;
}

// The fences belong to the context, so they are deleted while it still exists, and the context
// goes before its window.
Window::~Window() {
    if (context_) {
        for (void* f : framesInFlight_) glDeleteSync(static_cast<GLsync>(f));
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_VideoQuit();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The two sizes differ on high-DPI screens: at a scale of 2, 1280 points are 2560 pixels wide.
void Window::refreshSizes() {
    auto* w = static_cast<SDL_Window*>(window_);
    SDL_GetWindowSize(w, &width_, &height_);
    SDL_GL_GetDrawableSize(w, &drawableWidth_, &drawableHeight_);
}

void Window::pollEvents(const EventCallback& callback) {
    SDL_Event event;
    const Uint32 ourId = SDL_GetWindowID(static_cast<SDL_Window*>(window_));
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            closeRequested_ = true;
        } else if (event.type == SDL_WINDOWEVENT && event.window.windowID == ourId) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    closeRequested_ = true;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    refreshSizes();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focused_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    focused_ = false;
                    break;
                default:
                    break;
            }
        }
        // Runs after the state is updated, so a callback handling a resize already reads the new
        // sizes.
        if (callback) callback(&event);
    }
}

// Puts a fence behind the swapped frame, then waits until at most two are left. The third swap
// makes the list three long, so it waits for the first frame's fence and drops it.
void Window::swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    constexpr size_t kMaxFramesInFlight = 2;
    constexpr GLuint64 kWaitNanoseconds = 1'000'000'000;  // a lost fence must not hang the game
    framesInFlight_.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    while (framesInFlight_.size() > kMaxFramesInFlight) {
        auto oldest = static_cast<GLsync>(framesInFlight_.front());
        // The flush bit sends the fence to the GPU if it is still queued; without it the wait
        // might not end before the timeout. The fence is dropped whether it was reached or the one
        // second ran out.
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNanoseconds);
        glDeleteSync(oldest);
        framesInFlight_.erase(framesInFlight_.begin());
    }
}

void Window::makeCurrent() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

void Window::toggleFullscreen() {
    auto* w = static_cast<SDL_Window*>(window_);
    if (isFullscreen()) {
        SDL_SetWindowFullscreen(w, 0);
        // Not every driver gives the window its size back (the offscreen one keeps the
        // screen's); asking for it again is harmless where it does.
        if (!isMaximized()) SDL_SetWindowSize(w, windowedWidth_, windowedHeight_);
    } else {
        // A maximized size is not remembered, since it would later come back as the ordinary
        // windowed size.
        if (!isMaximized()) {
            windowedWidth_ = width_;
            windowedHeight_ = height_;
        }
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    // Updates the sizes at once, so callers need not wait for the resize event to be polled.
    refreshSizes();
}

bool Window::isFullscreen() const {
    // Tests for either bit, so both kinds of SDL full screen count.
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool Window::isMaximized() const {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool Window::positionKnown() const { return driver_ == "x11"; }

void Window::position(int& x, int& y) const {
    auto* w = static_cast<SDL_Window*>(window_);
    SDL_GetWindowPosition(w, &x, &y);
    // SDL tells where the drawing area is, but a window manager places a new window by its
    // frame: the frame's corner is what brings the window back to the same place.
    int top = 0, left = 0, bottom = 0, right = 0;
    // With the drawing area at (105, 130), a left border of 5 and a top one of 30, the result is
    // (100, 100). If SDL cannot tell the borders, the drawing area's corner is returned as it is.
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0) {
        x -= left;
        y -= top;
    }
}

void Window::setTitle(const std::string& title) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

}  // namespace ardun
