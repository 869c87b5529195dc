/*
 * Moves a focus among the pressable items of one group at a time and turns keys, pad and pointer
 * into moves and clicks. Groups register with the scene's FocusNavigator when enabled; each frame
 * handleInput picks the active one, lets the pointer set the focus, then applies moves, then a
 * press or back. Items are gathered afresh on each query, so the focus is stored only as a wanted
 * object and resolved against whatever is available now. takes() reports on the latest
 * handleInput, so that call has to come first in a frame.
 */
#include "platform/ui/focus.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"

namespace ardun::ui {

namespace {

constexpr double kRepeatDelay = 0.45;  // seconds an arrow is held before it repeats
constexpr double kRepeatEvery = 0.14;
constexpr float kStickPush = 0.5f;  // stick deflection that counts as a push

Vec2 centreOf(const ScreenRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Partly visible is enough, but touching an edge is not: on a 1280-wide screen a rect starting at
// x = 1279 counts and one at 1280 does not.
bool onScreen(const ScreenRect& r, Vec2 screen) {
    return !r.empty() && r.x + r.width > 0 && r.y + r.height > 0 && r.x < screen.x &&
           r.y < screen.y;
}

void collectButtons(SceneObject& o, Vec2 screen, std::vector<FocusItem>& out) {
    if (!o.activeInHierarchy() || o.destroyPending()) return;
    // A button that cannot be pressed is left out, yet its children are still searched. The item's
    // press stays empty, which makes pressFocused click the Button.
    if (auto* b = o.getComponent<Button>(); b && b->canBePressed()) {
        UiNode n;
        if (layoutOf(o, screen, n) && onScreen(n.rect, screen)) out.push_back({&o, n.rect, {}});
    }
    for (auto* c : o.children()) collectButtons(*c, screen, out);
}

// Rows top to bottom (centres within half the lower item's height share a row), then left
// to right.
void sortReadingOrder(std::vector<FocusItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const FocusItem& a, const FocusItem& b) {
        Vec2 ca = centreOf(a.rect), cb = centreOf(b.rect);
        float tolerance = std::min(a.rect.height, b.rect.height) / 2;
        if (std::abs(ca.y - cb.y) > tolerance) return ca.y < cb.y;
        return ca.x < cb.x;
    });
}

// Screen directions, with y growing downwards like the item rects. Next and Previous have none;
// neighbour deals with them before asking.
Vec2 directionOf(FocusMove m) {
    switch (m) {
        case FocusMove::Up:
            return {0, -1};
        case FocusMove::Down:
            return {0, 1};
        case FocusMove::Left:
            return {-1, 0};
        case FocusMove::Right:
            return {1, 0};
        default:
            return {0, 0};
    }
}

// The direction held on the keys, the d-pad or the stick, if exactly one way is.
std::optional<FocusMove> heldDirection(const Input& in) {
    Vec2 stick = in.leftStick();
    bool up = in.getKey(Key::Up) || in.getPadButton(PadButton::DpadUp) || stick.y > kStickPush;
    bool down =
        in.getKey(Key::Down) || in.getPadButton(PadButton::DpadDown) || stick.y < -kStickPush;
    bool left =
        in.getKey(Key::Left) || in.getPadButton(PadButton::DpadLeft) || stick.x < -kStickPush;
    bool right =
        in.getKey(Key::Right) || in.getPadButton(PadButton::DpadRight) || stick.x > kStickPush;
    // The bools add up to the number of ways held. A diagonal or two opposite keys therefore read
    // as nothing held, and going back to a single way counts as a new push.
    if (up + down + left + right != 1) return std::nullopt;
    if (up) return FocusMove::Up;
    if (down) return FocusMove::Down;
    return left ? FocusMove::Left : FocusMove::Right;
}

}  // namespace

void FocusGroup::describe(TypeBuilder<FocusGroup>& t) {
    t.field("firstSelected", &FocusGroup::firstSelected)
        .field("backButton", &FocusGroup::backButton)
        .field("priority", &FocusGroup::priority)
        .field("highlightColor", &FocusGroup::highlightColor)
        .field("highlightWidth", &FocusGroup::highlightWidth)
        .field("highlightPadding", &FocusGroup::highlightPadding);
}

void FocusGroup::OnEnable() {
    if (Scene* s = gameObject().scene()) s->service<FocusNavigator>().add(*this);
}

// The navigator keeps a plain pointer to the group it served last, so a group has to leave the
// list when it goes away.
void FocusGroup::OnDisable() {
    if (Scene* s = gameObject().scene())
        if (auto* nav = s->findService<FocusNavigator>()) nav->remove(*this);
}

std::vector<FocusItem> FocusGroup::items() const {
    Vec2 screen = uiScreenSize();
    std::vector<FocusItem> out;
    collectButtons(gameObject(), screen, out);
    if (extraItems)
        for (FocusItem& i : extraItems())
            if (i.object && i.object->activeInHierarchy() && onScreen(i.rect, screen))
                out.push_back(std::move(i));
    sortReadingOrder(out);
    return out;
}

std::optional<FocusItem> FocusGroup::focusedItem() const {
    auto all = items();
    if (all.empty()) return std::nullopt;
    // The wanted object is not forgotten while it is missing from the items: the focus falls back
    // for now and returns to it once it is available again.
    for (const SceneObject* want : {wanted_.get(), firstSelected.get()})
        for (auto& i : all)
            if (want && i.object == want) return i;
    return all.front();
}

SceneObject* FocusGroup::focused() const {
    auto i = focusedItem();
    return i ? i->object : nullptr;
}

void FocusGroup::focus(SceneObject* object) { wanted_.reset(object); }

SceneObject* FocusGroup::neighbour(FocusMove move) const {
    // Items are compared by object, not by address, because focusedItem returns a copy taken from
    // its own list.
    auto all = items();
    auto from = focusedItem();
    if (!from) return nullptr;
    if (move == FocusMove::Next || move == FocusMove::Previous) {
        auto at = std::find_if(all.begin(), all.end(),
                               [&](const FocusItem& i) { return i.object == from->object; });
        long n = long(all.size()), k = long(at - all.begin());
        // Stepping back adds n - 1 rather than subtracting 1, so the index never goes negative:
        // with 3 items, Previous from 0 gives (0 + 2) % 3 = 2. A lone item wraps to itself and
        // yields null.
        k = (k + (move == FocusMove::Next ? 1 : n - 1)) % n;
        return all[size_t(k)].object == from->object ? nullptr : all[size_t(k)].object;
    }
    // The nearest item whose centre lies that way, sideways offsets counting double.
    Vec2 d = directionOf(move);
    Vec2 c = centreOf(from->rect);
    SceneObject* best = nullptr;
    float bestScore = 0;
    for (auto& i : all) {
        if (i.object == from->object) continue;
        Vec2 v = centreOf(i.rect) - c;
        float along = v.x * d.x + v.y * d.y;
        // An item must lie at least one pixel that way, so one exactly beside the focus is not
        // reached by Up or Down. Unlike Next, arrows do not wrap.
        if (along < 1) continue;
        float side = std::abs(v.x * d.y - v.y * d.x);
        // Going right from (100, 100), an item at (200, 150) scores 100 + 2 * 50 = 200 and one at
        // (250, 100) scores 150, so the straighter one wins. On equal scores the earlier in
        // reading order stays.
        float score = along + 2 * side;
        if (!best || score < bestScore) {
            best = i.object;
            bestScore = score;
        }
    }
    return best;
}

bool FocusGroup::move(FocusMove m) {
    if (onMove && onMove(m)) return true;
    SceneObject* to = neighbour(m);
    if (!to) return false;
    focus(to);
    return true;
}

bool FocusGroup::pressFocused() {
    // This is a copy, so its press function survives even if calling it closes the panel or
    // changes the group's items.
    auto i = focusedItem();
    if (!i) return false;
    // Later presses ask for this item again, even when it was only the fallback.
    focus(i->object);
    if (i->press) {
        i->press();
        return true;
    }
    // An extra item may have neither a press function nor a Button, in which case nothing is
    // pressed.
    auto* b = i->object->getComponent<Button>();
    if (!b || !b->canBePressed()) return false;
    b->click();
    return true;
}

bool FocusGroup::hasBack() const {
    SceneObject* o = backButton.get();
    auto* b = o ? o->getComponent<Button>() : nullptr;
    return b && b->canBePressed();
}

bool FocusGroup::back() {
    if (!hasBack()) return false;
    backButton->getComponent<Button>()->click();
    return true;
}

float FocusGroup::pixelScale() const {
    UiNode n;
    if (layoutOf(gameObject(), uiScreenSize(), n)) return n.canvas->scaleFactor();
    Vec2 s = uiScreenSize();
    // Without a canvas the scale is the geometric mean of the ratios to 1280 × 800, as for a
    // Canvas with default settings: 640 × 400 gives 0.5.
    return std::sqrt(s.x / 1280 * s.y / 800);
}

void FocusNavigator::add(FocusGroup& group) {
    // Removing first keeps a group in the list once and moves it to the end, where active()
    // prefers it among equal priorities.
    remove(group);
    groups_.emplace_back(&group);
}

void FocusNavigator::remove(FocusGroup& group) {
    // Entries whose group no longer exists are dropped on the way.
    std::erase_if(groups_, [&](const Ref<FocusGroup>& g) { return !g || g.get() == &group; });
    if (taking_ == &group) taking_ = nullptr;
}

FocusGroup* FocusNavigator::active() const {
    FocusGroup* best = nullptr;
    for (const auto& ref : groups_) {
        FocusGroup* g = ref.get();
        if (!g || !g->isActiveAndEnabled() || g->destroyPending()) continue;
        // Only a strictly lower priority loses, so the later of two equals wins. This test comes
        // before focused(), which has to gather the group's items.
        if (best && g->priority < best->priority) continue;
        // A group with nothing to focus is passed over, leaving the keys to one of lower priority.
        if (!g->focused()) continue;
        best = g;
    }
    return best;
}

void FocusNavigator::repeatMove(FocusGroup& group, std::optional<FocusMove> held, double now) {
    // A change moves at once and starts the long delay; a release only clears the state. An arrow
    // held from time 0 moves at 0, 0.45, then about every 0.14 s, at 0.59 and 0.73.
    if (held != heldMove_) {
        heldMove_ = held;
        if (held) {
            group.move(*held);
            nextRepeat_ = now + kRepeatDelay;
        }
        return;
    }
    if (held && now >= nextRepeat_) {
        group.move(*held);
        nextRepeat_ = now + kRepeatEvery;
    }
}

FocusGroup* FocusNavigator::handleInput(const Input& in, double now) {
    FocusGroup* g = active();
    // An arrow still held when the group changes looks newly pushed to repeatMove: it moves once
    // in the new group and then waits the full delay.
    if (g != taking_) heldMove_.reset();  // a new group starts from released keys
    taking_ = g;
    // What the group takes is settled before it acts: pressing its back button may close it
    // within this frame, and the key must not reach the bindings then (Escape would reopen
    // the panel it just closed).
    tookKeys_ = g != nullptr;
    tookBack_ = g && g->hasBack();
    if (!g) return nullptr;

    // The pointer: a press on an item, or the mouse moving onto one, focuses it.
    Vec2 window = in.windowSize(), screen = uiScreenSize();
    Vec2 p = in.pointerPosition();
    // Pointer positions are in window units and item rects in UI pixels: with a 1280-wide window
    // and a 2560-wide screen, x = 100 becomes 200.
    p = {window.x > 0 ? p.x * screen.x / window.x : p.x,
         window.y > 0 ? p.y * screen.y / window.y : p.y};
    // Only a moving mouse takes the focus; a resting one would otherwise undo each arrow move on
    // the next frame. lastPointer_ starts at -1, so the first reading does not count as movement.
    bool moved = p.x != lastPointer_.x || p.y != lastPointer_.y;
    if (in.pointerDown() || (moved && lastPointer_.x >= 0 && in.touches().empty()))
        for (auto& i : g->items())
            if (i.rect.contains(p)) g->focus(i.object);
    lastPointer_ = p;

    if (in.getKeyDown(Key::Tab)) {
        bool shift = in.getKey(Key::LeftShift) || in.getKey(Key::RightShift);
        g->move(shift ? FocusMove::Previous : FocusMove::Next);
    }
    repeatMove(*g, heldDirection(in), now);
    // Presses come after the moves, so an arrow and Enter in the same frame press the item just
    // reached. When press and back arrive together, press wins.
    if (in.getKeyDown(Key::Return) || in.getKeyDown(Key::Space) ||
        in.getPadButtonDown(PadButton::A)) {
        g->pressFocused();
    } else if (in.getKeyDown(Key::Escape) || in.getPadButtonDown(PadButton::B)) {
        g->back();
    }
    return g;
}

// The movement and press keys are taken even when they changed nothing, such as an arrow at the
// edge. Escape is held back only if a back button could be pressed when the frame's input was
// read.
bool FocusNavigator::takes(Key key) const {
    if (!tookKeys_) return false;
    switch (key) {
        case Key::Up:
        case Key::Down:
        case Key::Left:
        case Key::Right:
        case Key::Tab:
        case Key::Return:
        case Key::Space:
            return true;
        case Key::Escape:
            return tookBack_;
        default:
            return false;
    }
}

bool FocusNavigator::takes(PadButton button) const {
    if (!tookKeys_) return false;
    switch (button) {
        case PadButton::DpadUp:
        case PadButton::DpadDown:
        case PadButton::DpadLeft:
        case PadButton::DpadRight:
        case PadButton::A:
            return true;
        case PadButton::B:
            return tookBack_;
        default:
            return false;
    }
}

std::optional<FocusRing> focusRing(Scene& scene) {
    auto* nav = scene.findService<FocusNavigator>();
    FocusGroup* g = nav ? nav->active() : nullptr;
    if (!g) return std::nullopt;
    auto item = g->focusedItem();
    if (!item) return std::nullopt;
    float s = g->pixelScale();
    // The ring never gets thinner than one pixel, however small the scale. At scale 1 with the
    // default padding 7 and width 5, a 100-pixel item gets a ring 124 wide that starts 12 pixels
    // to its left.
    float pad = g->highlightPadding * s, w = std::max(1.0f, g->highlightWidth * s);
    const ScreenRect& r = item->rect;
    return FocusRing{
        item->object,
        {r.x - pad - w, r.y - pad - w, r.width + 2 * (pad + w), r.height + 2 * (pad + w)},
        w,
        g->highlightColor};
}

}  // namespace ardun::ui
