/*
 * Turns immediate-mode calls into records that the drawing code reads afterwards. Outside the
 * repaint pass label, button and drawTexture return at once; inside it each builds a Record and
 * hands it to record(), which files it under the current scene. Clicks are judged from one pointer
 * state shared by all scenes, so feedPointer has to run before the buttons of the same frame.
 */
#include "platform/ui/gui.hpp"

#include "platform/core/runtime.hpp"

namespace ardun::ui::gui {

namespace {

// Records live with their scene, so a new scene never shows an old one's.
struct Records : SceneService {
    Records() = default;
    explicit Records(Scene&) {}
    std::vector<Record> list;
    long frame = -1;
};

struct PointerState {
    Vec2 pointer;
    Vec2 pressedAt;
    bool held = false;
    bool releasedThisFrame = false;
    long frame = -1;
};

PointerState& pointerState() {
    static PointerState s;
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

// Without a scene the records go to one static list, so calls made with no runtime can still be
// read back through records().
Records* recordsOf(Scene* scene) {
    if (scene) return &scene->service<Records>();
    static Records detached;
    return &detached;
}

Scene* currentScene() {
    Runtime* rt = Runtime::current();
    return rt && rt->hasScene() ? &rt->scene() : nullptr;
}

void record(Record r) {
    Records* rs = recordsOf(currentScene());
    long f = frameNow();
    // The first record of a frame empties the list, so repeated frames replace their records
    // instead of piling them up.
    if (rs->frame != f) {
        rs->list.clear();
        rs->frame = f;
    }
    rs->list.push_back(std::move(r));
}

}  // namespace

void feedPointer(Vec2 position, bool down, bool up) {
    PointerState& s = pointerState();
    s.pointer = position;
    if (down) {
        s.held = true;
        s.pressedAt = position;
    }
    // Reads `held` before the next line clears it: an up with no earlier down is no release, while
    // a down and an up fed together count as a full press.
    s.releasedThisFrame = up && s.held;
    if (up) s.held = false;
    s.frame = frameNow();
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
    PointerState& s = pointerState();
    // If the pointer was not fed this frame, releasedThisFrame is left over from an earlier one
    // and must not click again.
    bool current = s.frame == frameNow();
    bool clicked =
        current && s.releasedThisFrame && rect.contains(s.pressedAt) && rect.contains(s.pointer);
    Record r;
    r.kind = RecordKind::Button;
    r.rect = rect;
    r.text = std::string(text);
    r.style.alignment = TextAlignment::MiddleCenter;
    r.held = s.held && rect.contains(s.pressedAt);
    record(std::move(r));
    return clicked;
}

void drawTexture(const Rect& rect, std::shared_ptr<const Texture> texture, Colour tint) {
    if (!repainting()) return;
    Record r;
    r.kind = RecordKind::Texture;
    r.rect = rect;
    r.texture = std::move(texture);
    r.tint = tint;
    record(std::move(r));
}

const std::vector<Record>& records(Scene& scene) {
    static const std::vector<Record> none;
    Records* rs = scene.findService<Records>();
    // Only this frame's records, or those of the frame just completed, are current.
    long f = frameNow();
    // A list stamped 10 is returned in frames 10 and 11 but not in 12, so a GUI that stops
    // recording disappears.
    if (!rs || (rs->frame != f && rs->frame != f - 1)) return none;
    return rs->list;
}

const std::vector<Record>& records() {
    if (Scene* s = currentScene()) return records(*s);
    return recordsOf(nullptr)->list;
}

}  // namespace ardun::ui::gui
