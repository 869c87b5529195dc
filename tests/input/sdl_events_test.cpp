// SDL events built by hand (no SDL_Init needed) must give the same frame state as the
// equivalent scripted input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/runtime.hpp"
#include "platform/input/input.hpp"

using namespace ardun;

namespace {

// Checks that an Input fed raw SDL events ends each frame in the same state as one driven by
// direct calls. Small builders fill zeroed SDL_Event structs, and the fixture hands them to one
// Input through handleEvent while a script drives the other. Both are systems of the same Runtime,
// so one runFrame advances them together, after which their text snapshots are compared. Checks on
// fixed values stand beside the comparison, because two inputs that both missed something would
// still agree. The stick test uses such values alone.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

// A `which` of 0 stands for an ordinary mouse; passing SDL_TOUCH_MOUSEID marks the event as one
// SDL made up from a touch.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// x and y are fractions of the window, not pixels: in the fixture's 800x600 window, (0.5, 0.25) is
// the point (400, 150).
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event padButton(Uint32 type, SDL_JoystickID pad, SDL_GameControllerButton button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

// `value` runs from -32768 to 32767, and on the Y axes negative is up.
SDL_Event padAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return e;
}

// Everything a game can read, for comparing two inputs frame by frame.
std::string snapshot(const Input& in) {
    std::string s;
    for (int k = 0; k < kKeyCount; ++k) {
        Key key = static_cast<Key>(k);
        // Idle keys are left out, so a mismatch prints short. The marks are + for held, v for went
        // down and ^ for went up: a key that is both held and newly down reads as its name
        // followed by "+v".
        if (in.getKey(key) || in.getKeyDown(key) || in.getKeyUp(key))
            s += std::string(keyName(key)) + (in.getKey(key) ? "+" : "") +
                 (in.getKeyDown(key) ? "v" : "") + (in.getKeyUp(key) ? "^" : "") + " ";
    }
    for (int b = 0; b < kPadButtonCount; ++b) {
        PadButton button = static_cast<PadButton>(b);
        if (in.getPadButton(button) || in.getPadButtonDown(button) || in.getPadButtonUp(button))
            s += std::string(padButtonName(button)) + (in.getPadButton(button) ? "+" : "") +
                 (in.getPadButtonDown(button) ? "v" : "") + (in.getPadButtonUp(button) ? "^" : "") +
                 " ";
    }
    // std::to_string keeps six decimals, so the axes must agree to that precision, smoothing
    // included.
    s += "V=" + std::to_string(in.getAxis("Vertical")) +
         " H=" + std::to_string(in.getAxis("Horizontal"));
    Vec2 p = in.pointerPosition();
    s += " P(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")" +
         (in.pointerHeld() ? "+" : "") + (in.pointerDown() ? "v" : "") +
         (in.pointerUp() ? "^" : "");
    // Touches are written in the order the Input lists them, so a different order fails the
    // comparison too.
    for (const auto& t : in.touches())
        s += " T" + std::to_string(t.id) + ":" + std::to_string(static_cast<int>(t.phase)) + "@" +
             std::to_string(t.position.x) + "," + std::to_string(t.position.y);
    return s;
}

class SdlEventsTest : public ::testing::Test {
  protected:
    SdlEventsTest() {
        rt.addSystem(&fromSdl);
        rt.addSystem(&scripted);
        // Finger events carry only fractions, so the window size must be set before any arrive for
        // them to land on the scripted pixel positions.
        fromSdl.setWindowSize(800, 600);
        scripted.setWindowSize(800, 600);
    }
    void send(SDL_Event e) { fromSdl.handleEvent(&e); }
    // Feeds both inputs one frame's worth of events, steps, and compares what they show.
    void step(std::initializer_list<SDL_Event> events, const std::function<void(Input&)>& script) {
        // All the events go in before the single runFrame, so they count as happening within one
        // frame.
        for (auto e : events) send(e);
        // Passing {} gives an empty std::function, which would throw if called; it means the
        // events must change nothing that the script would have to mirror.
        if (script) script(scripted);
        rt.runFrame(1.0f / 60);
        EXPECT_EQ(snapshot(fromSdl), snapshot(scripted)) << "frame " << ++frames;
    }

    Runtime rt;
    Input fromSdl;
    Input scripted;
    int frames = 0;
};

TEST_F(SdlEventsTest, KeysMatchScriptedKeys) {
    step({keyEvent(SDL_KEYDOWN, SDLK_w), keyEvent(SDL_KEYDOWN, SDLK_LSHIFT)},
         [](Input& in) { in.pressKey(Key::W), in.pressKey(Key::LeftShift); });
    step({keyEvent(SDL_KEYDOWN, SDLK_w, 1)}, {});  // auto-repeat is no new press
    step({keyEvent(SDL_KEYUP, SDLK_w), keyEvent(SDL_KEYDOWN, SDLK_AC_BACK)},
         [](Input& in) { in.releaseKey(Key::W), in.pressKey(Key::Escape); });
    // Down and up arrive within one frame, so a tap shorter than a frame must leave the same trace
    // as the scripted press and release.
    step({keyEvent(SDL_KEYDOWN, SDLK_F11), keyEvent(SDL_KEYUP, SDLK_F11)},
         [](Input& in) { in.pressKey(Key::F11), in.releaseKey(Key::F11); });
    step({}, {});
    EXPECT_TRUE(fromSdl.getKey(Key::Escape));
    EXPECT_TRUE(fromSdl.getKey(Key::LeftShift));
    EXPECT_FALSE(fromSdl.getKey(Key::F11));
}

TEST_F(SdlEventsTest, FocusLossReleasesHeldKeys) {
    step({keyEvent(SDL_KEYDOWN, SDLK_UP)}, [](Input& in) { in.pressKey(Key::Up); });
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // No SDL_KEYUP is sent; losing the focus alone has to act as the release.
    step({focus}, [](Input& in) { in.releaseKey(Key::Up); });
    EXPECT_TRUE(fromSdl.getKeyUp(Key::Up));
}

TEST_F(SdlEventsTest, MouseAndTouchMatchScriptedPointer) {
    step({mouseMotion(30, 40)}, [](Input& in) { in.pointerMove({30, 40}); });
    step({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200)}, [](Input& in) {
        in.pointerPress({100, 200});
    });
    // The right button must not show up as a pointer press, so the script mirrors only the motion.
    step({mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, 0, SDL_BUTTON_RIGHT), mouseMotion(120, 210)},
         [](Input& in) {
             in.pointerMove({120, 210});
         });
    step({mouseButton(SDL_MOUSEBUTTONUP, 120, 210)}, [](Input& in) {
        in.pointerRelease({120, 210});
    });
    // A touch: finger events in window fractions, plus SDL's mouse copies, which must not count.
    step({finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f),
          mouseButton(SDL_MOUSEBUTTONDOWN, 400, 150, SDL_TOUCH_MOUSEID)},
         [](Input& in) {
             in.touchBegin(3, {400, 150});
         });
    EXPECT_TRUE(fromSdl.pointerDown());
    step({finger(SDL_FINGERMOTION, 3, 0.75f, 0.5f), mouseMotion(600, 300, SDL_TOUCH_MOUSEID)},
         [](Input& in) {
             in.touchMove(3, {600, 300});
         });
    step({finger(SDL_FINGERUP, 3, 0.75f, 0.5f),
          mouseButton(SDL_MOUSEBUTTONUP, 600, 300, SDL_TOUCH_MOUSEID)},
         [](Input& in) {
             in.touchEnd(3, {600, 300});
         });
    EXPECT_TRUE(fromSdl.pointerUp());
    // The pointer stays where the finger lifted: 0.75 * 800 = 600 and 0.5 * 600 = 300.
    EXPECT_EQ(fromSdl.pointerPosition(), Vec2(600, 300));
    step({}, {});
}

TEST_F(SdlEventsTest, ControllerButtonsAndDpadMatchScriptedButtons) {
    step({padButton(SDL_CONTROLLERBUTTONDOWN, 4, SDL_CONTROLLER_BUTTON_START),
          padButton(SDL_CONTROLLERBUTTONDOWN, 4, SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
         [](Input& in) {
             in.pressPadButton(PadButton::Start), in.pressPadButton(PadButton::DpadLeft);
         });
    EXPECT_TRUE(fromSdl.getPadButtonDown(PadButton::Start));
    EXPECT_GT(fromSdl.getAxis("Horizontal"), -0.1f) << "the d-pad is smoothed like keys";
    // A direct reading would be -1 at once; after one frame of 1/60 s the smoothed value has left
    // 0 but not yet reached -0.1.
    EXPECT_LT(fromSdl.getAxis("Horizontal"), 0.0f);
    step({padButton(SDL_CONTROLLERBUTTONUP, 4, SDL_CONTROLLER_BUTTON_START)},
         [](Input& in) { in.releasePadButton(PadButton::Start); });
    EXPECT_TRUE(fromSdl.getPadButtonUp(PadButton::Start));
    // Unplugging releases what the controller held.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // For a removal event this is the instance id, the same number the button events carried,
    // which ties the held d-pad button to the lost controller.
    removed.cdevice.which = 4;
    step({removed}, [](Input& in) { in.releasePadButton(PadButton::DpadLeft); });
    EXPECT_TRUE(fromSdl.getPadButtonUp(PadButton::DpadLeft));
    EXPECT_EQ(fromSdl.connectedPads(), 0);
}

TEST_F(SdlEventsTest, LeftStickIsDirectPastTheDeadZone) {
    struct Case {
        Sint16 x, y;
        float horizontal, vertical;
    };
    // Vertical has the opposite sign to SDL's Y. Past the dead zone the value is rescaled to start
    // from 0 and still reach 1: -16384 is about half travel, so a dead zone of 0.2, say, would
    // give (0.5 - 0.2) / 0.8 = 0.375.
    const Case cases[] = {
        {0, -32767, 0, 1},  // stick up: full forward at once, no smoothing
        {32767, 0, 1, 0},
        {-32767, 0, -1, 0},
        {0, 32767, 0, -1},
        {4000, -4000, 0, 0},  // inside the dead zone
        {0, -16384, 0, (0.5f - Input::kStickDeadZone) / (1 - Input::kStickDeadZone)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Each event carries one axis and the Input lives on through all the cases, so both axes
        // are sent each time; otherwise the first case's -32767 on Y would leak into the second.
        send(padAxis(2, SDL_CONTROLLER_AXIS_LEFTX, c.x));
        send(padAxis(2, SDL_CONTROLLER_AXIS_LEFTY, c.y));
        rt.runFrame(1.0f / 60);
        EXPECT_NEAR(fromSdl.getAxis("Horizontal"), c.horizontal, 1e-3f);
        EXPECT_NEAR(fromSdl.getAxis("Vertical"), c.vertical, 1e-3f);
        // The raw and the plain axis must agree after a single frame, which shows that the stick
        // skips the smoothing.
        EXPECT_NEAR(fromSdl.getAxisRaw("Vertical"), c.vertical, 1e-3f);
        // The stick on its own, as menus read it to move their focus.
        EXPECT_NEAR(fromSdl.leftStick().x, c.horizontal, 1e-3f);
        EXPECT_NEAR(fromSdl.leftStick().y, c.vertical, 1e-3f);
    }
}

}  // namespace
