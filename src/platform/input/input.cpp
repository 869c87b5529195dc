/*
 * Turns queued input events into state that stays fixed for a frame. Each beginFrame clears the
 * last frame's edges, queues the script actions now due, applies events in order until one has to
 * wait, then moves the smoothed axes. An event waits when its key, button, pointer or touch has
 * already changed this frame, so a press and release that arrive together are seen in two
 * successive frames, and what is queued behind it waits as well to keep the order. Instances link
 * through previous_, the newest being the one current() returns.
 */
#include "platform/input/input.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"

namespace ardun {

namespace {

Input* g_current = nullptr;

// The position in this array is the axis number used throughout: 0 is vertical and 1 horizontal in
// keyTarget, stickValue and leftStick, so reordering the names would swap the axes.
constexpr std::string_view kAxisNames[] = {"Vertical", "Horizontal"};
// Script times come from a sum of frame deltas; a hair of slack keeps "at 1" on frame 60.
constexpr double kScriptTimeSlack = 1e-6;

// Lands exactly on the target when it is within a step, so a value never overshoots and jitters:
// 0.95 toward 1 with step 0.1 gives 1. The step must not be negative.
float moveToward(float value, float target, float step) {
    if (std::abs(target - value) <= step) return target;
    return value + (target > value ? step : -step);
}

}  // namespace

// Remembers the instance it displaces so the destructor can bring it back; this nesting relies on
// instances being destroyed in reverse order of creation.
Input::Input() : registered_(true), previous_(g_current) { g_current = this; }

// Leaves g_current alone, so an instance constructed later takes over from the fallback without
// linking to it.
Input::Input(FallbackTag) {}

Input::~Input() {
    closeControllers();
    if (registered_ && g_current == this) g_current = previous_;
}

Input& Input::current() {
    if (g_current) return *g_current;
    static Input fallback{FallbackTag{}};
    return fallback;
}

// ---- queries ----

int Input::axisIndex(std::string_view name) const {
    for (int i = 0; i < kAxisCount; ++i)
        if (name == kAxisNames[i]) return i;
    // An unknown name is logged only the first time this instance meets it, so a query repeated
    // every frame does not flood the log.
    if (reportedAxes_.find(name) == reportedAxes_.end()) {
        reportedAxes_.emplace(name);
        logLine("Input: unknown axis \"" + std::string(name) + "\"");
    }
    return -1;
}

float Input::getAxis(std::string_view name) const {
    int i = axisIndex(name);
    if (i < 0 || blocked()) return 0;
    // An override beats both devices, even when it is 0. Otherwise the larger magnitude wins and a
    // tie goes to the keys: stick -0.5 against keys 0.3 gives -0.5.
    if (axes_[i].overridden) return axes_[i].overrideValue;
    float stick = stickValue(i);
    float keys = axes_[i].smoothed;
    return std::abs(stick) > std::abs(keys) ? stick : keys;
}

float Input::getAxisRaw(std::string_view name) const {
    int i = axisIndex(name);
    if (i < 0 || blocked()) return 0;
    if (axes_[i].overridden) return axes_[i].overrideValue;
    float stick = stickValue(i);
    // Takes the keys' target directly, so a pressed key counts as a full 1 or -1 at once instead
    // of ramping up.
    float keys = keyTarget(i);
    return std::abs(stick) > std::abs(keys) ? stick : keys;
}

// Blocking hides the answer but not the tracking: a key pressed while blocked and still down
// afterwards reads as held, though its down edge has passed unseen.
bool Input::getKey(Key key) const { return keys_[static_cast<int>(key)].held && !blocked(); }
bool Input::getKeyDown(Key key) const { return keys_[static_cast<int>(key)].down && !blocked(); }
bool Input::getKeyUp(Key key) const { return keys_[static_cast<int>(key)].up && !blocked(); }

bool Input::anyKeyDown() const {
    return !blocked() &&
           std::any_of(std::begin(keys_), std::end(keys_), [](const Digital& d) { return d.down; });
}

bool Input::getPadButton(PadButton b) const {
    return padButtons_[static_cast<int>(b)].held && !blocked();
}
bool Input::getPadButtonDown(PadButton b) const {
    return padButtons_[static_cast<int>(b)].down && !blocked();
}
bool Input::getPadButtonUp(PadButton b) const {
    return padButtons_[static_cast<int>(b)].up && !blocked();
}

const std::vector<Touch>& Input::touches() const {
    // The function returns a reference, so the empty answer needs a vector that outlives the call.
    static const std::vector<Touch> none;
    return blocked() ? none : touches_;
}

int Input::connectedPads() const {
    // Scripted button presses create an entry under kScriptPad, which is no real device and is
    // left out of the count.
    return static_cast<int>(std::count_if(pads_.begin(), pads_.end(),
                                          [](const auto& p) { return p.first != kScriptPad; }));
}

float Input::keyTarget(int axis) const {
    auto held = [this](Key k) { return keys_[static_cast<int>(k)].held; };
    auto pad = [this](PadButton b) { return padButtons_[static_cast<int>(b)].held; };
    bool positive, negative;
    if (axis == 0) {
        positive = held(Key::Up) || held(Key::W) || pad(PadButton::DpadUp);
        negative = held(Key::Down) || held(Key::S) || pad(PadButton::DpadDown);
    } else {
        positive = held(Key::Right) || held(Key::D) || pad(PadButton::DpadRight);
        negative = held(Key::Left) || held(Key::A) || pad(PadButton::DpadLeft);
    }
    // Opposite directions held together cancel to 0; two keys for the same direction still give
    // just 1.
    return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
}

// Each component picks its strongest pad separately, so with two pads in use x and y can come from
// different ones.
Vec2 Input::leftStick() const { return {stickValue(1), stickValue(0)}; }

float Input::stickValue(int axis) const {
    float best = 0;
    for (const auto& [id, pad] : pads_) {
        float x = pad.leftX, y = -pad.leftY;  // SDL's stick y grows downward
        float m = std::sqrt(x * x + y * y);
        if (m < kStickDeadZone) continue;
        // Rescales the length so output starts at 0 on the edge of the dead zone and reaches at
        // most 1, keeping the direction. With a dead zone of 0.2, a stick at (0.6, 0) has length
        // 0.6, giving 0.4 / 0.8 = 0.5 along x.
        float s = std::min(1.0f, (m - kStickDeadZone) / (1.0f - kStickDeadZone)) / m;
        float v = (axis == 0 ? y : x) * s;
        if (std::abs(v) > std::abs(best)) best = v;
    }
    return best;
}

void Input::setWindowSize(int width, int height) {
    windowSize_ = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

// ---- scripted input ----

void Input::pressKey(Key key) { queue({EventType::KeyDown, static_cast<int>(key)}); }
void Input::releaseKey(Key key) { queue({EventType::KeyUp, static_cast<int>(key)}); }
void Input::pressPadButton(PadButton b) {
    queue({EventType::PadButtonDown, static_cast<int>(b), kScriptPad});
}
void Input::releasePadButton(PadButton b) {
    queue({EventType::PadButtonUp, static_cast<int>(b), kScriptPad});
}

void Input::queueAxis(EventType type, std::string_view name, float value) {
    int i = axisIndex(name);
    // The name is resolved and the value clamped now, but the override only takes effect when the
    // event is applied. Unknown names queue nothing.
    if (i >= 0) queue({type, i, 0, {}, std::clamp(value, -1.0f, 1.0f)});
}
void Input::setAxisOverride(std::string_view name, float value) {
    queueAxis(EventType::SetAxis, name, value);
}
void Input::clearAxisOverride(std::string_view name) { queueAxis(EventType::ClearAxis, name, 0); }

void Input::pointerPress(Vec2 p) { queue({EventType::MouseDown, 0, 0, p}); }
void Input::pointerMove(Vec2 p) { queue({EventType::MouseMove, 0, 0, p}); }
void Input::pointerRelease(Vec2 p) { queue({EventType::MouseUp, 0, 0, p}); }
void Input::touchBegin(std::int64_t id, Vec2 p) { queue({EventType::TouchDown, 0, id, p}); }
void Input::touchMove(std::int64_t id, Vec2 p) { queue({EventType::TouchMove, 0, id, p}); }
void Input::touchEnd(std::int64_t id, Vec2 p) { queue({EventType::TouchUp, 0, id, p}); }

void Input::setScript(InputScript script) {
    // Playback starts from the first action again, so actions whose time has already passed are
    // all queued at the next beginFrame.
    script_ = std::move(script);
    nextAction_ = 0;
}

void Input::playScript(double now) {
    const auto& actions = script_.actions();
    // Stops at the first action not yet due, so the actions must be sorted by time; a late one
    // would hold back those after it.
    while (nextAction_ < actions.size() && actions[nextAction_].time <= now + kScriptTimeSlack) {
        const InputAction& a = actions[nextAction_++];
        switch (a.kind) {
            case InputAction::Kind::PressKey:
                pressKey(a.key);
                break;
            case InputAction::Kind::ReleaseKey:
                releaseKey(a.key);
                break;
            case InputAction::Kind::PressPadButton:
                pressPadButton(a.padButton);
                break;
            case InputAction::Kind::ReleasePadButton:
                releasePadButton(a.padButton);
                break;
            case InputAction::Kind::Tap:
                // Both events are queued at once, but the release cannot share a frame with the
                // press, so the tap shows as down in one frame and up in a later one.
                pointerPress(a.position);
                pointerRelease(a.position);
                break;
            case InputAction::Kind::PointerPress:
                pointerPress(a.position);
                break;
            case InputAction::Kind::PointerMove:
                pointerMove(a.position);
                break;
            case InputAction::Kind::PointerRelease:
                pointerRelease(a.position);
                break;
            case InputAction::Kind::SetAxis:
                setAxisOverride(a.axis, a.value);
                break;
            case InputAction::Kind::ClearAxis:
                clearAxisOverride(a.axis);
                break;
        }
    }
}

// ---- the frame ----

void Input::beginFrame(Runtime& rt) {
    startFrame();
    // Runs before the queue is drained, so due actions can take effect this frame, behind any
    // events still waiting from earlier.
    playScript(rt.time().unscaledTime);
    size_t done = 0;
    while (done < queue_.size() && apply(queue_[done])) ++done;
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(done));
    advanceAxes(rt.time().unscaledDeltaTime);
}

void Input::startFrame() {
    for (auto& d : keys_) d.down = d.up = d.changed = false;
    for (auto& d : padButtons_) d.down = d.up = d.changed = false;
    pointerDown_ = pointerUp_ = pointerChanged_ = false;
    // An ended touch stays visible for the rest of its frame and goes here. This has to precede
    // the loop below, which would turn it back into a stationary touch.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (auto& t : touches_) t.phase = TouchPhase::Stationary;
    touchesChanged_.clear();
}

void Input::advanceAxes(float dt) {
    for (int i = 0; i < kAxisCount; ++i) {
        float target = keyTarget(i);
        float& v = axes_[i].smoothed;
        if (target != 0) {
            // Reversing direction drops the old value at once: at 0.5 with target -1 the product
            // is negative, so the move toward -1 starts from 0.
            if (v * target < 0) v = 0;
            v = moveToward(v, target, kAxisSensitivity * dt);
        } else {
            v = moveToward(v, 0, kAxisGravity * dt);
        }
    }
}

// Returns true when the event is used up, including repeats that change nothing, and false when it
// must be retried next frame.
bool Input::applyDigital(Digital& d, bool press) {
    if (d.held == press) return true;
    if (d.changed) return false;
    d.held = press;
    (press ? d.down : d.up) = true;
    d.changed = true;
    return true;
}

bool Input::setPadButton(std::int64_t padId, int button, bool press) {
    Pad& pad = pads_[padId];
    if (pad.buttons[button] == press) return true;
    // A button counts as held while at least one pad holds it. If two pads hold it and one lets
    // go, the shared state stays down and no up edge appears.
    bool others = std::any_of(pads_.begin(), pads_.end(), [&](const auto& p) {
        return p.first != padId && p.second.buttons[button];
    });
    if (!others && !applyDigital(padButtons_[button], press)) return false;
    // Recorded only once the shared state has accepted the change; set earlier, the retry would
    // take the early return and the edge would be lost.
    pad.buttons[button] = press;
    return true;
}

Touch* Input::findTouch(std::int64_t id) {
    for (auto& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

bool Input::anyActiveTouch() const {
    return std::any_of(touches_.begin(), touches_.end(),
                       [](const Touch& t) { return t.phase != TouchPhase::Ended; });
}

bool Input::pointerPressFrom(PointerOwner owner, std::int64_t touchId, Vec2 position) {
    // The pointer has one owner at a time; a press from another source is used up without effect.
    if (pointerOwner_ != PointerOwner::None) return true;
    if (pointerChanged_) return false;
    pointerOwner_ = owner;
    pointerTouch_ = touchId;
    pointerPosition_ = position;
    pointerDown_ = pointerChanged_ = true;
    return true;
}

bool Input::pointerReleaseFrom(PointerOwner owner, std::int64_t touchId, Vec2 position) {
    // A release counts only from the owner, and for touch only from the finger that pressed, so
    // lifting a second finger leaves the pointer down.
    if (pointerOwner_ != owner || (owner == PointerOwner::Touch && pointerTouch_ != touchId))
        return true;
    if (pointerChanged_) return false;
    pointerOwner_ = PointerOwner::None;
    pointerPosition_ = position;
    pointerUp_ = pointerChanged_ = true;
    return true;
}

bool Input::apply(const Event& e) {
    auto changedTouch = [this](std::int64_t id) {
        return std::find(touchesChanged_.begin(), touchesChanged_.end(), id) !=
               touchesChanged_.end();
    };
    switch (e.type) {
        case EventType::KeyDown:
        case EventType::KeyUp:
            return applyDigital(keys_[e.code], e.type == EventType::KeyDown);
        case EventType::ReleaseAllKeys:
            // Checked for all keys before any is released, because the results of the loop below
            // are ignored: a key pressed this frame would refuse and stay held.
            if (std::any_of(std::begin(keys_), std::end(keys_),
                            [](const Digital& d) { return d.held && d.changed; }))
                return false;
            for (auto& d : keys_) applyDigital(d, false);
            return true;
        case EventType::PadButtonDown:
        case EventType::PadButtonUp:
            return setPadButton(e.id, e.code, e.type == EventType::PadButtonDown);
        case EventType::PadAxis: {
            Pad& pad = pads_[e.id];
            (e.code == 0 ? pad.leftX : pad.leftY) = e.value;
            return true;
        }
        case EventType::PadRemoved: {
            auto it = pads_.find(e.id);
            if (it == pads_.end()) return true;
            // A first pass without changes: if a button only this pad holds has already changed
            // this frame, the removal waits. Otherwise the pad would be erased with its button
            // stuck down in the shared state.
            for (int b = 0; b < kPadButtonCount; ++b) {
                bool others = std::any_of(pads_.begin(), pads_.end(), [&](const auto& p) {
                    return p.first != e.id && p.second.buttons[b];
                });
                if (it->second.buttons[b] && !others && padButtons_[b].changed) return false;
            }
            for (int b = 0; b < kPadButtonCount; ++b) setPadButton(e.id, b, false);
            pads_.erase(e.id);
            return true;
        }
        case EventType::MouseDown:
            return pointerPressFrom(PointerOwner::Mouse, 0, e.position);
        case EventType::MouseMove:
            if (pointerOwner_ != PointerOwner::Touch) pointerPosition_ = e.position;
            return true;
        case EventType::MouseUp:
            return pointerReleaseFrom(PointerOwner::Mouse, 0, e.position);
        case EventType::TouchDown: {
            // An id that began or ended this frame waits, so a reused id is not mistaken for the
            // ended touch still in the list.
            if (changedTouch(e.id)) return false;
            if (Touch* t = findTouch(e.id)) {
                t->position = e.position;
                return true;
            }
            bool first = !anyActiveTouch();
            // Only a finger that lands when no other is down tries to take the pointer. This comes
            // before the touch is added, so a retry does not find it half begun.
            if (first && !pointerPressFrom(PointerOwner::Touch, e.id, e.position)) return false;
            touches_.push_back({e.id, e.position, TouchPhase::Began});
            touchesChanged_.push_back(e.id);
            return true;
        }
        case EventType::TouchMove: {
            Touch* t = findTouch(e.id);
            if (!t || t->phase == TouchPhase::Ended) return true;
            t->position = e.position;
            // A touch that began this frame keeps that phase, so its start is not hidden by a
            // quick move.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            if (pointerOwner_ == PointerOwner::Touch && pointerTouch_ == e.id)
                pointerPosition_ = e.position;
            return true;
        }
        case EventType::TouchUp: {
            Touch* t = findTouch(e.id);
            if (!t || t->phase == TouchPhase::Ended) return true;
            if (changedTouch(e.id)) return false;
            // The pointer is released before the touch is marked ended; if the release has to
            // wait, the touch is still intact for the retry.
            if (!pointerReleaseFrom(PointerOwner::Touch, e.id, e.position)) return false;
            t->position = e.position;
            t->phase = TouchPhase::Ended;
            touchesChanged_.push_back(e.id);
            return true;
        }
        case EventType::SetAxis:
            axes_[e.code].overridden = true;
            axes_[e.code].overrideValue = e.value;
            return true;
        case EventType::ClearAxis:
            // The smoothed value kept following the keys during the override, so the axis resumes
            // from there and not from the overridden value.
            axes_[e.code].overridden = false;
            return true;
    }
    return true;
}

}  // namespace ardun
