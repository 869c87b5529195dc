/*
 * Turns each frame's input state into presses and clicks on the scene's UI.
 * UiInputSystem::beginFrame drives it: touches or the mouse are mapped to screen pixels first,
 * then key and pad edges are matched against the active binding table. Pointers and hold bindings
 * both end in press and release, which keep what went down in a Press record until the matching
 * up; click bindings go straight to the button. The owner and the scene's table are statics shared
 * by every UiEvents, while held state belongs to each one. followOwner has to run before routing,
 * because held bindings are stored by index into whichever table was active.
 */
#include "platform/ui/ui_events.hpp"

#include <algorithm>

#include "platform/input/input.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/gui.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/pointer_events.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/text.hpp"

namespace ardun::ui {

namespace {

// The order of names is a priority: Escape tries PauseClose first, and only when no such button
// can be pressed does it go on to Pause and then BackBtn.
std::vector<UiKeyBinding> defaultBindings() {
    using A = UiBindingAction;
    return {
        {{Key::Escape},
         {PadButton::Start, PadButton::B},
         A::Click,
         {"PauseClose", "Pause", "BackBtn"}},
        {{Key::Return},
         {PadButton::A},
         A::Click,
         {"ObjectiveClose", "PauseClose", "Next", "Retry", "Select", "Play"}},
        {{Key::LeftShift, Key::RightShift},
         {PadButton::LeftShoulder, PadButton::RightShoulder},
         A::Hold,
         {"Booster"}},
        {{Key::Left}, {PadButton::DpadLeft}, A::Click, {"Left"}},
        {{Key::Right}, {PadButton::DpadRight}, A::Click, {"Right"}},
    };
}

std::vector<UiKeyBinding>& bindings() {
    static std::vector<UiKeyBinding> b = defaultBindings();
    return b;
}

// Every key and pad button the bindings name, once each: looked at every frame, worked out
// when the bindings change.
struct BoundInputs {
    std::vector<Key> keys;
    std::vector<PadButton> pads;
    bool stale = true;
};
// Duplicates are dropped because beginFrame reports an edge once per entry: a key listed twice
// would click its button twice for one press.
void gatherInputs(const std::vector<UiKeyBinding>& table, BoundInputs& b) {
    b.keys.clear();
    b.pads.clear();
    for (const auto& binding : table) {
        for (Key k : binding.keys)
            if (std::find(b.keys.begin(), b.keys.end(), k) == b.keys.end()) b.keys.push_back(k);
        for (PadButton p : binding.padButtons)
            if (std::find(b.pads.begin(), b.pads.end(), p) == b.pads.end()) b.pads.push_back(p);
    }
    b.stale = false;
}

// Gathers again on the first call after setUiKeyBindings has marked the lists stale. An owner's
// lists are gathered at once in setInputOwner instead.
BoundInputs& boundInputs() {
    static BoundInputs b;
    if (b.stale) gatherInputs(bindings(), b);
    return b;
}

struct InputOwner {
    Ref<SceneObject> root;
    std::vector<UiKeyBinding> bindings;
    BoundInputs bound;
};
InputOwner& owner() {
    static InputOwner o;
    return o;
}

// The bindings that apply now: the input owner's while there is one.
const std::vector<UiKeyBinding>& activeBindings() {
    return owner().root ? owner().bindings : bindings();
}

// An object counts as being under itself, so the owner's root can be hit too. Callers test for a
// null root first, since here it would match nothing.
bool isUnder(const SceneObject* o, const SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

bool touchable(const SceneObject& o, const ScreenRect& rect, Vec2 p) {
    for (auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (auto* img = dynamic_cast<const Image*>(c.get())) {
            if (img->raycastTarget && rect.contains(p)) return true;
        } else if (auto* t = dynamic_cast<const Text*>(c.get())) {
            if (t->raycastTarget && rect.contains(p)) return true;
        } else if (auto* r = dynamic_cast<const RawImage*>(c.get())) {
            // A raw image with its own pixelRect is tested against that; an empty one falls back
            // to the laid-out rect.
            if (r->raycastTarget && (r->pixelRect.empty() ? rect : r->pixelRect).contains(p))
                return true;
        }
    }
    return false;
}

bool hasReceivers(const SceneObject& o) {
    for (auto& c : o.components())
        if (c->enabled() && dynamic_cast<PointerEvents*>(c.get())) return true;
    return false;
}

// Receivers on `o` that are alive and enabled (an object hidden while held still hears the
// release, so a held control never sticks).
std::vector<PointerEvents*> receivers(SceneObject& o) {
    // Collected into a separate list before any handler runs, so a handler that adds a component
    // does not disturb the walk over components().
    std::vector<PointerEvents*> out;
    for (auto& c : o.components())
        if (c->enabled() && c->isAlive())
            if (auto* pe = dynamic_cast<PointerEvents*>(c.get())) out.push_back(pe);
    return out;
}

// Keeps walking after the first match, so with nested canvases the outermost one is returned; null
// when the object is outside any canvas.
SceneObject* canvasRoot(SceneObject& o) {
    SceneObject* root = nullptr;
    for (SceneObject* p = &o; p; p = p->parent())
        if (p->getComponent<Canvas>()) root = p;
    return root;
}

// Tests `from` itself, then its ancestors up to and including the outermost canvas, so objects
// above the canvas never receive UI events. Without a canvas the walk runs to the top of the
// hierarchy.
template <class Pred>
SceneObject* bubble(SceneObject* from, Pred pred) {
    if (!from) return nullptr;
    SceneObject* stop = canvasRoot(*from);
    for (SceneObject* p = from; p; p = p->parent()) {
        if (pred(*p)) return p;
        if (p == stop) break;
    }
    return nullptr;
}

// A disabled Button is passed over, but an enabled one ends the search even when it cannot be
// pressed. press then takes no button at all, so a blocked button does not let the touch through
// to a button further up.
Button* nearestButton(SceneObject* hit) {
    SceneObject* o = bubble(hit, [](SceneObject& s) {
        auto* b = s.getComponent<Button>();
        return b && b->enabled();
    });
    return o ? o->getComponent<Button>() : nullptr;
}

// The object a Hold binding presses: a UI object of that name with receivers or a button,
// or a PointerTrigger whose press listener passes that name (under `root` when given).
SceneObject* findHoldTarget(Scene& scene, std::string_view name, const SceneObject* root) {
    // Object names are tried across the whole scene before listener arguments, so a control with
    // the exact name wins over a trigger that merely passes it.
    for (auto& o : scene.objects())
        if (o->activeInHierarchy() && !o->destroyPending() && o->name == name && underCanvas(*o) &&
            (hasReceivers(*o) || o->getComponent<Button>()) && (!root || isUnder(o.get(), root)))
            return o.get();
    for (auto* t : scene.findObjectsOfType<PointerTrigger>())
        if (t->enabled() && (!root || isUnder(&t->gameObject(), root)))
            for (auto& l : t->onPointerDownListeners)
                if (l.argument == name) return &t->gameObject();
    return nullptr;
}

}  // namespace

const std::vector<UiKeyBinding>& uiKeyBindings() { return bindings(); }
void setUiKeyBindings(std::vector<UiKeyBinding> b) {
    bindings() = std::move(b);
    boundInputs().stale = true;
}

Button* findButton(Scene& scene, std::string_view name, const SceneObject* root) {
    // A press by name stands for a tap: while an input owner is up, only its tree is there.
    if (!root) root = inputOwner();
    auto buttons = scene.findObjectsOfType<Button>();
    // Filtering first means a button that cannot be pressed never hides a pressable one with the
    // same name or argument.
    std::erase_if(buttons, [&](Button* b) {
        return !b->canBePressed() || (root && !isUnder(&b->gameObject(), root));
    });
    for (auto* b : buttons)
        if (b->gameObject().name == name) return b;
    for (auto* b : buttons)
        for (auto& l : b->onClick)
            if (l.argument == name) return b;
    return nullptr;
}

bool pressButtonByName(Scene& scene, std::string_view name, const SceneObject* root) {
    Button* b = findButton(scene, name, root);
    if (!b) return false;
    b->click();
    return true;
}

void setInputOwner(SceneObject& root, std::vector<UiKeyBinding> ownBindings) {
    InputOwner& o = owner();
    o.root.reset(&root);
    o.bindings = std::move(ownBindings);
    gatherInputs(o.bindings, o.bound);
    // Game code later in this frame already sees nothing.
    Input::current().setCaptured(true);
}

void clearInputOwner(const SceneObject& root) {
    InputOwner& o = owner();
    // Only the current owner can clear itself: a late call from a tree that has since been
    // replaced must not take the input from its successor.
    if (o.root.ptrUnchecked() != &root) return;
    o = {};
    Input::current().setCaptured(false);
}

SceneObject* inputOwner() { return owner().root.get(); }

SceneObject* UiEvents::hitTest(Vec2 p) const {
    Vec2 screen = uiScreenSize();
    // The right and bottom edges are outside: on a screen 800 wide, x = 799.5 can hit and x = 800
    // cannot.
    if (p.x < 0 || p.y < 0 || p.x >= screen.x || p.y >= screen.y) return nullptr;
    const SceneObject* root = inputOwner();
    auto nodes = layoutUi(scene_, screen);
    // Layout nodes come in draw order, so walking them backwards finds the element drawn last, the
    // one on top.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if ((!root || isUnder(it->object, root)) && touchable(*it->object, it->rect, p))
            return it->object;
    return nullptr;
}

void UiEvents::releaseAll() {
    // The maps are emptied before any handler runs, so a handler that asks isHeld or starts a new
    // press meets clean state. The null hit passed to release is what prevents a click.
    auto pointers = std::move(pointers_);
    pointers_.clear();
    for (auto& [id, p] : pointers) release(p, nullptr);
    auto held = std::move(bindingPress_);
    bindingPress_.clear();
    bindingHeld_.clear();
    for (auto& [index, p] : held) release(p, nullptr);
}

void UiEvents::followOwner() {
    SceneObject* now = inputOwner();
    // Both tests are needed: after an owner is destroyed, get() and now can both be null, and only
    // the raw pointer still shows that the held state belonged to it.
    if (bindingsOwner_.get() == now && bindingsOwner_.ptrUnchecked() == now) return;
    releaseAll();
    bindingsOwner_.reset(now);
}

void UiEvents::press(Press& p, SceneObject* hit) {
    if (Button* b = nearestButton(hit); b && b->canBePressed()) {
        p.button.reset(b);
        b->setHeld(true);
    }
    if (SceneObject* r = bubble(hit, [](SceneObject& s) { return hasReceivers(s); })) {
        p.receiver.reset(r);
        for (auto* pe : receivers(*r)) pe->onPointerDown();
    }
}

void UiEvents::release(Press& p, SceneObject* hitAtRelease) {
    // Pointer-up handlers run before the click. The button is looked up only afterwards, so one
    // that a handler destroyed is not touched.
    if (SceneObject* r = p.receiver.get())
        for (auto* pe : receivers(*r)) pe->onPointerUp();
    if (Button* b = p.button.get()) {
        b->setHeld(false);
        // Released over the button it went down on: a click.
        if (hitAtRelease && nearestButton(hitAtRelease) == b) b->click();
    }
}

void UiEvents::pointerDown(std::int64_t pointer, Vec2 position) {
    // A second down without an up first ends the old press at the new position, which clicks if
    // that is still over the same button.
    if (pointers_.count(pointer)) pointerUp(pointer, position);
    Press p;
    p.position = position;
    SceneObject* hit = hitTest(position);
    auto& slot = pointers_[pointer];
    // Stored before press runs, so handlers already see this pointer as held.
    slot = p;
    press(slot, hit);
}

void UiEvents::pointerMove(std::int64_t pointer, Vec2 position) {
    // Moving never changes what is pressed; a finger may leave a button and come back, and only
    // the position at release decides the click.
    if (auto it = pointers_.find(pointer); it != pointers_.end()) it->second.position = position;
}

void UiEvents::pointerUp(std::int64_t pointer, Vec2 position) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    Press p = it->second;
    pointers_.erase(it);
    // The hit is worked out before release calls any handler, so a pointer-up handler that moves
    // or hides the button does not cost the click.
    release(p, hitTest(position));
}

void UiEvents::binding(size_t index, bool down) {
    const auto& table = activeBindings();
    if (index >= table.size()) return;
    const UiKeyBinding& b = table[index];
    const SceneObject* root = inputOwner();
    if (b.action == UiBindingAction::Click) {
        if (!down) return;
        // Returns straight after a successful click, because that click may have closed the owner
        // and emptied the table b refers to.
        for (const auto& name : b.buttons)
            if (pressButtonByName(scene_, name, root)) return;
        return;
    }
    // Counts the sources holding this binding. With both Shift keys the count goes 0, 1, 2 and
    // back to 1, 0: the press happens at the first down and the release at the last up. An up with
    // no counted down is ignored. The count rises even when no target is found, so the search is
    // not repeated until all sources are up.
    int& held = bindingHeld_[index];
    if (down && held++ == 0) {
        for (const auto& name : b.buttons) {
            if (SceneObject* o = findHoldTarget(scene_, name, root)) {
                Press& p = bindingPress_[index];
                p = {};
                press(p, o);
                return;
            }
        }
    } else if (!down && held > 0 && --held == 0) {
        auto it = bindingPress_.find(index);
        if (it == bindingPress_.end()) return;
        Press p = it->second;
        bindingPress_.erase(it);
        // The button is let go here and dropped from the record, leaving release only the
        // receivers to notify; a hold never clicks.
        if (Button* btn = p.button.get()) btn->setHeld(false);
        p.button.reset();
        release(p, nullptr);
    }
}

void UiEvents::bindingEdge(bool down, const std::function<bool(const UiKeyBinding&)>& matches) {
    // Repeated for each edge because an earlier press in the same frame may have changed the
    // owner.
    followOwner();
    const auto& table = activeBindings();
    // The size is read again on each pass: if a click clears the owner, its table becomes empty in
    // place and the loop ends.
    for (size_t i = 0; i < table.size(); ++i)
        if (matches(table[i])) binding(i, down);
}

void UiEvents::keyDown(Key key) {
    bindingEdge(true, [key](const UiKeyBinding& b) {
        return std::find(b.keys.begin(), b.keys.end(), key) != b.keys.end();
    });
}

void UiEvents::keyUp(Key key) {
    bindingEdge(false, [key](const UiKeyBinding& b) {
        return std::find(b.keys.begin(), b.keys.end(), key) != b.keys.end();
    });
}

void UiEvents::padButtonDown(PadButton button) {
    bindingEdge(true, [button](const UiKeyBinding& b) {
        return std::find(b.padButtons.begin(), b.padButtons.end(), button) != b.padButtons.end();
    });
}

void UiEvents::padButtonUp(PadButton button) {
    bindingEdge(false, [button](const UiKeyBinding& b) {
        return std::find(b.padButtons.begin(), b.padButtons.end(), button) != b.padButtons.end();
    });
}

void UiInputSystem::beginFrame(Runtime& rt) {
    Input& in = Input::current();
    SceneObject* exclusive = inputOwner();
    // Set from the owner every frame, so the capture also ends when the root went away without
    // clearInputOwner.
    in.setCaptured(exclusive != nullptr);
    if (!rt.hasScene()) return;
    // Routing reads the real state; an owner's tree gets it through the checks below.
    Input::ReadThrough through(in);
    UiEvents& ev = rt.scene().service<UiEvents>();
    ev.followOwner();
    Vec2 screen = uiScreenSize();
    Vec2 window = in.windowSize();
    auto toScreen = [&](Vec2 p) {
        // Scales window to UI pixels: with a window 400 wide and a UI screen 800 wide, x = 100
        // becomes 200. A zero window size leaves the value unscaled instead of dividing by zero.
        return Vec2{window.x > 0 ? p.x * screen.x / window.x : p.x,
                    window.y > 0 ? p.y * screen.y / window.y : p.y};
    };
    const auto& touches = in.touches();
    for (const Touch& t : touches) {
        Vec2 p = toScreen(t.position);
        if (t.phase == TouchPhase::Began)
            ev.pointerDown(t.id, p);
        else if (t.phase == TouchPhase::Moved)
            ev.pointerMove(t.id, p);
        else if (t.phase == TouchPhase::Ended)
            ev.pointerUp(t.id, p);
    }
    // The primary pointer stands for the first touch while touches are down.
    Vec2 pointer = toScreen(in.pointerPosition());
    if (touches.empty()) {
        if (in.pointerDown())
            ev.pointerDown(UiEvents::kMousePointer, pointer);
        else if (in.pointerHeld())
            ev.pointerMove(UiEvents::kMousePointer, pointer);
        // Tested apart from the down case, so a press and release within one frame still gives
        // both calls, in that order.
        if (in.pointerUp()) ev.pointerUp(UiEvents::kMousePointer, pointer);
    }
    // The immediate-mode interface lies beneath any owner's tree.
    gui::feedPointer(pointer, in.pointerDown() && !exclusive, in.pointerUp() && !exclusive);

    // A screen with keyboard focus takes the keys it uses before the bindings see them; an
    // owner's tree above it leaves it nothing.
    FocusNavigator* focus = exclusive ? nullptr : rt.scene().findService<FocusNavigator>();
    if (focus) focus->handleInput(in, rt.time().unscaledTime);
    // A copy: a key's button may close the tree that owns the input, and its lists with it.
    const BoundInputs bound = exclusive ? owner().bound : boundInputs();
    for (Key k : bound.keys) {
        if (in.getKeyDown(k) && !(focus && focus->takes(k))) ev.keyDown(k);
        // Releases are passed on even for keys the focus takes; otherwise a hold begun before the
        // focus appeared would stay stuck.
        if (in.getKeyUp(k)) ev.keyUp(k);
    }
    for (PadButton p : bound.pads) {
        if (in.getPadButtonDown(p) && !(focus && focus->takes(p))) ev.padButtonDown(p);
        if (in.getPadButtonUp(p)) ev.padButtonUp(p);
    }
}

}  // namespace ardun::ui
