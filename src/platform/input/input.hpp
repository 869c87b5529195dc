// Keyboard, game controller, mouse and touch input, gathered between frames and turned into
// one frame's state at the start of each frame.
//
// Events (real ones through handleEvent, scripted ones through pressKey() and friends) queue
// up and take effect at the next beginFrame. Pressed-this-frame and released-this-frame
// edges hold for exactly that frame. When one key, button, pointer or touch changes twice
// within one frame (a press and release faster than a frame), the second change and every
// event behind it wait for the next frame, so each press is seen and order is kept.
//
// Axes "Vertical" (Up/W positive) and "Horizontal" (Right/D positive), each -1..1:
// - keys and the controller's d-pad move the axis toward the held direction at
//   kAxisSensitivity units/s and back to 0 at kAxisGravity units/s; pressing the opposite
//   direction snaps the axis to 0 first. Smoothing runs on unscaled time, so it keeps
//   working while the game's time scale is 0.
// - a controller's left stick is taken directly, past a radial dead zone of kStickDeadZone.
// - whichever of the two is larger in magnitude wins; an axis override replaces both.
//
// Pointer positions are window coordinates (as the window reports its size), origin at the
// top-left corner, y growing downward.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/runtime.hpp"
#include "platform/input/input_script.hpp"
#include "platform/input/keys.hpp"

namespace ardun {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    std::int64_t id = 0;
    Vec2 position;  // window coordinates, origin top-left
    TouchPhase phase = TouchPhase::Began;
};

class Input : public RuntimeSystem {
  public:
    static constexpr float kAxisSensitivity = 3.0f;  // units/s toward the held direction
    static constexpr float kAxisGravity = 3.0f;      // units/s back to 0 when released
    static constexpr float kStickDeadZone = 0.2f;    // of the stick's full deflection

    // The newest live instance becomes current; it hands back to the previous on destruction.
    Input();
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The current instance, or a do-nothing one (every query 0/false) when none exists.
    static Input& current();

    void beginFrame(Runtime& rt) override;

    // ---- queries for game code ----
    float getAxis(std::string_view name) const;     // smoothed; unknown names give 0
    float getAxisRaw(std::string_view name) const;  // -1, 0 or 1 from keys; stick as is
    bool getKey(Key key) const;
    bool getKeyDown(Key key) const;
    bool getKeyUp(Key key) const;
    bool anyKeyDown() const;
    // Any connected controller; the d-pad also drives the axes.
    bool getPadButton(PadButton button) const;
    bool getPadButtonDown(PadButton button) const;
    bool getPadButtonUp(PadButton button) const;
    int connectedPads() const;
    // The left stick with the most deflection past the dead zone, x right and y up, each
    // -1..1 (0 inside the dead zone); not mixed with keys or overrides.
    Vec2 leftStick() const;

    // The primary pointer: the left mouse button, or the first touch when no other touch is
    // down. The position stays where it was last seen after a release.
    Vec2 pointerPosition() const { return pointerPosition_; }
    bool pointerDown() const { return pointerDown_ && !blocked(); }  // pressed this frame
    bool pointerUp() const { return pointerUp_ && !blocked(); }      // released this frame
    bool pointerHeld() const { return pointerOwner_ != PointerOwner::None && !blocked(); }
    // Touches in the order they began; an ended touch is listed for one frame.
    const std::vector<Touch>& touches() const;

    // ---- capture ----
    // While captured (a full-screen ad on top of everything), game code sees no input: keys,
    // controller buttons, pointer and touches read as released and the axes as 0. The layer
    // that captured it reads the real state inside a ReadThrough scope.
    void setCaptured(bool captured) { captured_ = captured; }
    bool captured() const { return captured_; }
    class ReadThrough {
      public:
        explicit ReadThrough(Input& in) : in_(in), saved_(in.readThrough_) {
            in.readThrough_ = true;
        }
        ~ReadThrough() { in_.readThrough_ = saved_; }
        ReadThrough(const ReadThrough&) = delete;
        ReadThrough& operator=(const ReadThrough&) = delete;

      private:
        Input& in_;
        bool saved_;
    };

    // True on the desktop, so the player's vehicle reads the keyboard; false in touch mode,
    // where the game behaves as on a phone.
    bool isDevelopmentBuild() const { return !touchMode_; }
    void setTouchMode(bool on) { touchMode_ = on; }
    bool touchMode() const { return touchMode_; }

    // Window size in the same units as mouse positions; touch positions are scaled by it.
    void setWindowSize(int width, int height);
    Vec2 windowSize() const { return windowSize_; }

    // ---- event intake ----
    // Takes a `const SDL_Event*`. Quit and window-close events are left to the window.
    void handleEvent(const void* sdlEvent);
    // Starts SDL's game controller support so controllers plugged in now or later report in;
    // false (and a log line) when SDL cannot provide it. Needs SDL's event system running.
    bool startControllers();

    // ---- scripted input (headless runs and tests): queued like real events ----
    void pressKey(Key key);
    void releaseKey(Key key);
    void pressPadButton(PadButton button);
    void releasePadButton(PadButton button);
    void setAxisOverride(std::string_view name, float value);
    void clearAxisOverride(std::string_view name);
    void pointerPress(Vec2 position);
    void pointerMove(Vec2 position);
    void pointerRelease(Vec2 position);
    void touchBegin(std::int64_t id, Vec2 position);
    void touchMove(std::int64_t id, Vec2 position);
    void touchEnd(std::int64_t id, Vec2 position);

    // Plays a script against the runtime's unscaled time; replaces any earlier script.
    void setScript(InputScript script);
    bool scriptFinished() const { return nextAction_ >= script_.actions().size(); }

  private:
    struct FallbackTag {};
    explicit Input(FallbackTag);

    enum class EventType {
        KeyDown,
        KeyUp,
        ReleaseAllKeys,
        PadButtonDown,
        PadButtonUp,
        PadAxis,
        PadRemoved,
        MouseDown,
        MouseMove,
        MouseUp,
        TouchDown,
        TouchMove,
        TouchUp,
        SetAxis,
        ClearAxis,
    };
    struct Event {
        EventType type{};
        int code = 0;         // key, pad button, pad axis (0 = left x, 1 = left y) or axis index
        std::int64_t id = 0;  // touch id or pad instance
        Vec2 position{};
        float value = 0;
    };
    struct Digital {
        bool held = false, down = false, up = false;
        bool changed = false;  // changed this frame: another change waits a frame
    };
    struct Pad {
        void* controller = nullptr;  // SDL_GameController* when we opened it
        std::bitset<kPadButtonCount> buttons;
        float leftX = 0, leftY = 0;  // -1..1, y down as SDL reports it
    };
    struct AxisState {
        float smoothed = 0;
        bool overridden = false;
        float overrideValue = 0;
    };
    enum class PointerOwner { None, Mouse, Touch };
    static constexpr int kAxisCount = 2;  // 0 Vertical, 1 Horizontal
    static constexpr std::int64_t kScriptPad = -1;

    bool blocked() const { return captured_ && !readThrough_; }
    void queue(Event e) {
        if (registered_) queue_.push_back(e);  // the fallback never runs a frame
    }
    void queueAxis(EventType type, std::string_view name, float value);
    int axisIndex(std::string_view name) const;  // -1 (and a log line once) when unknown
    void startFrame();
    void playScript(double now);
    bool apply(const Event& e);  // false: it must wait for the next frame
    bool applyDigital(Digital& d, bool press);
    bool setPadButton(std::int64_t pad, int button, bool press);
    bool pointerPressFrom(PointerOwner owner, std::int64_t touchId, Vec2 position);
    bool pointerReleaseFrom(PointerOwner owner, std::int64_t touchId, Vec2 position);
    Touch* findTouch(std::int64_t id);
    bool anyActiveTouch() const;
    void advanceAxes(float dt);
    float keyTarget(int axis) const;
    float stickValue(int axis) const;
    void closeControllers();

    Digital keys_[kKeyCount];
    Digital padButtons_[kPadButtonCount];
    std::map<std::int64_t, Pad> pads_;
    AxisState axes_[kAxisCount];
    mutable std::set<std::string, std::less<>> reportedAxes_;

    PointerOwner pointerOwner_ = PointerOwner::None;
    std::int64_t pointerTouch_ = 0;
    Vec2 pointerPosition_;
    bool pointerDown_ = false, pointerUp_ = false, pointerChanged_ = false;
    std::vector<Touch> touches_;
    std::vector<std::int64_t> touchesChanged_;  // began or ended this frame

    std::vector<Event> queue_;
    InputScript script_;
    size_t nextAction_ = 0;
    Vec2 windowSize_{1280, 800};  // the window's default size
    bool touchMode_ = false;
    bool controllersStarted_ = false;
    bool captured_ = false;
    bool readThrough_ = false;
    bool registered_ = false;
    Input* previous_ = nullptr;
};

}  // namespace ardun
