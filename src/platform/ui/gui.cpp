#include "platform/ui/gui.hpp"

#include "platform/core/runtime.hpp"

namespace ardun::ui::gui {

namespace {

struct State {
    std::vector<Record> records;
    long recordedFrame = -1;
    Vec2 pointer;
    Vec2 pressedAt;
    bool held = false;
    bool releasedThisFrame = false;
    long pointerFrame = -1;
};

State& state() {
    static State s;
    return s;
}

long frameNow() {
    Runtime* rt = Runtime::current();
    return rt ? rt->time().frameCount : 0;
}

bool repainting() {
    Runtime* rt = Runtime::current();
    return !rt || rt->isRepaintPass();
}

void record(Record r) {
    State& s = state();
    long f = frameNow();
    if (s.recordedFrame != f) {
        s.records.clear();
        s.recordedFrame = f;
    }
    s.records.push_back(std::move(r));
}

}  // namespace

void feedPointer(Vec2 position, bool down, bool up) {
    State& s = state();
    s.pointer = position;
    if (down) {
        s.held = true;
        s.pressedAt = position;
    }
    s.releasedThisFrame = up && s.held;
    if (up) s.held = false;
    s.pointerFrame = frameNow();
}

void label(const Rect& rect, std::string_view text, const Style& style) {
    if (!repainting()) return;
    Record r;
    r.kind = RecordKind::Label;
    r.rect = rect;
    r.text = std::string(text);
    r.style = style;
    record(std::move(r));
}

bool button(const Rect& rect, std::string_view text) {
    if (!repainting()) return false;
    State& s = state();
    bool current = s.pointerFrame == frameNow();
    bool clicked = current && s.releasedThisFrame && rect.contains(s.pressedAt) &&
                   rect.contains(s.pointer);
    Record r;
    r.kind = RecordKind::Button;
    r.rect = rect;
    r.text = std::string(text);
    r.style.alignment = TextAlignment::MiddleCenter;
    r.held = s.held && rect.contains(s.pressedAt);
    record(std::move(r));
    return clicked;
}

void drawTexture(const Rect& rect, std::shared_ptr<const Texture> texture, Color tint) {
    if (!repainting()) return;
    Record r;
    r.kind = RecordKind::Texture;
    r.rect = rect;
    r.texture = std::move(texture);
    r.tint = tint;
    record(std::move(r));
}

const std::vector<Record>& records() {
    State& s = state();
    // Records of an older frame than the one just drawn are stale.
    if (s.recordedFrame < frameNow() - 1) s.records.clear();
    return s.records;
}

}  // namespace ardun::ui::gui
