// The SDL side of Input: event translation and game controller hot-plug.
#include <SDL.h>

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/input/input.hpp"

namespace ardun {

namespace {

// The last button's number stands in for the whole order. handleEvent() passes SDL button numbers
// through unconverted, so the two enums must agree.
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == kPadButtonCount - 1,
              "PadButton follows SDL's game controller button order");

// Works on key codes, not scan codes, so letters follow the player's keyboard layout. Letters,
// digits and F1 to F12 are consecutive in both enums and map by offset: SDLK_d - SDLK_a is 3,
// which gives Key::D.
std::optional<Key> keyFromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        default:
            return std::nullopt;
    }
}

// Sint16 reaches -32768, which divided by 32767 falls just below -1, hence the clamp.
float stickFromSdl(Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f); }

}  // namespace

// Translates one SDL event into queued events. Window size and the opening and closing of
// controllers take effect at once; the rest waits in the queue for a frame. An unregistered
// instance stops here, before it could open a controller that it would never use.
void Input::handleEvent(const void* sdlEvent) {
    if (!sdlEvent || !registered_) return;
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // SDL resends key-down while a key is held; only the first one is a press.
            if (e.key.repeat) return;
            if (auto key = keyFromSdl(e.key.keysym.sym))
                queue({e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp,
                       static_cast<int>(*key)});
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events; SDL's mouse copies of them would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            // The braces follow the field order of Event: type, code, id, position. Mouse events
            // have no code or id, hence the zeros.
            queue({e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp, 0, 0,
                   Vec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            queue({EventType::MouseMove, 0, 0,
                   Vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            EventType type = e.type == SDL_FINGERDOWN ? EventType::TouchDown
                             : e.type == SDL_FINGERUP ? EventType::TouchUp
                                                      : EventType::TouchMove;
            // SDL gives finger positions as fractions of the window: (0.5, 0.25) in a 1280x800
            // window becomes (640, 200). Scaling happens on arrival, so a later resize leaves
            // queued touches as they are.
            Vec2 p{e.tfinger.x * windowSize_.x, e.tfinger.y * windowSize_.y};
            queue({type, 0, static_cast<std::int64_t>(e.tfinger.fingerId), p});
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added device `which` is a device index, while the other controller events
            // carry an instance id. The id is therefore asked for after opening and used as the
            // key in pads_.
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) {
                logLine(std::string("Input: cannot open game controller: ") + SDL_GetError());
                return;
            }
            std::int64_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            Pad& pad = pads_[id];
            if (pad.controller) {
                SDL_GameControllerClose(c);  // already open; drop the extra reference
                return;
            }
            pad.controller = c;
            const char* name = SDL_GameControllerName(c);
            // SDL may have no name for the controller, and a null pointer must not reach
            // std::string.
            logLine(std::string("Input: game controller connected: ") + (name ? name : "unnamed"));
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            if (it != pads_.end() && it->second.controller) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second.controller));
                // Clearing the handle keeps closeControllers() from closing it a second time. The
                // map entry stays for now; the queued PadRemoved follows any button events of this
                // controller that are still waiting.
                it->second.controller = nullptr;
                logLine("Input: game controller disconnected");
            }
            queue({EventType::PadRemoved, 0, e.cdevice.which});
            return;
        }
        case SDL_CONTROLLERAXISMOTION:
            // Only the left stick is used; the right stick and the triggers are dropped. Code 0 is
            // x and 1 is y, with y still pointing down.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                queue({EventType::PadAxis,
                       e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1,
                       e.caxis.which,
                       {},
                       stickFromSdl(e.caxis.value)});
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Newer SDL versions number extra buttons after the d-pad; those would index past
            // padButtons_.
            if (e.cbutton.button < kPadButtonCount)
                queue({e.type == SDL_CONTROLLERBUTTONDOWN ? EventType::PadButtonDown
                                                          : EventType::PadButtonUp,
                       e.cbutton.button, e.cbutton.which});
            return;
        case SDL_WINDOWEVENT:
            // Applied at once, so finger events that come after the resize are scaled by the new
            // size.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                setWindowSize(e.window.data1, e.window.data2);
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                queue({EventType::ReleaseAllKeys});  // their key-up events go elsewhere
            return;
        default:
            return;
    }
}

bool Input::startControllers() {
    // When the subsystem is already running, controllersStarted_ is not touched, so
    // closeControllers() shuts down only what this instance started. A second call is harmless.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        logLine(std::string("Input: no game controller support: ") + SDL_GetError());
        return false;
    }
    controllersStarted_ = true;
    return true;
}

// Handles are closed before the subsystem that owns them quits. Cleared pointers and the cleared
// flag make a repeated call do nothing.
void Input::closeControllers() {
    for (auto& [id, pad] : pads_) {
        if (pad.controller)
            SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
        pad.controller = nullptr;
    }
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllersStarted_ = false;
}

}  // namespace ardun
