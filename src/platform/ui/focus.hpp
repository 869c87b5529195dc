// Keyboard and gamepad focus over a screen's buttons.
//
// A FocusGroup on a panel or canvas object makes the Buttons under it that can be pressed
// and lie on screen reachable without a pointer: arrows, the d-pad and the left stick move
// the focus to the nearest button that way (held, they repeat), Tab and Shift+Tab step
// through the buttons in reading order, Enter, Space and pad A press the focused one, and
// Escape and pad B press the group's back button. A ring is drawn around the focused one.
//
// Of the groups that are active and have something on screen, the one with the highest
// priority takes the keys (on a tie, the one enabled last), so a dialog opened over a
// screen takes over and hands back when it closes. While a group takes them, the keys it
// uses do not reach the key bindings of ui_events.hpp. A pointer press on a focusable
// item, or the mouse moving onto one, moves the focus there.
//
// Screens with buttons that are not interface Buttons (world-space level buttons, say) add
// them through `extraItems`; screens that page with the arrows take moves through `onMove`.
//
//   auto& group = canvas.addComponent<FocusGroup>();
//   group.firstSelected.reset(&playButton);
//   group.onMove = [&](FocusMove m) { return m == FocusMove::Right && nextPage(); };
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/input/keys.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun {
class Input;
}  // namespace ardun

namespace ardun::ui {

enum class FocusMove { Up, Down, Left, Right, Next, Previous };

struct FocusItem {
    SceneObject* object = nullptr;
    ScreenRect rect;              // pixels on the current screen, origin top-left
    std::function<void()> press;  // empty: click the object's Button
};

class FocusGroup : public Component {
  public:
    Ref<SceneObject> firstSelected;  // focused when the group opens; else the first item
    Ref<SceneObject> backButton;     // pressed by Escape / pad B; unset: those keys pass on
    int priority = 0;
    Colour highlightColor{0.25f, 0.78f, 1.0f, 1};  // the race screens' cyan
    float highlightWidth = 5;                      // canvas units
    float highlightPadding = 7;                    // canvas units between the item and the ring

    // Further items, asked for whenever the group looks at its items.
    std::function<std::vector<FocusItem>()> extraItems;
    // Sees every move first; returns true when the screen took it (the focus stays).
    std::function<bool(FocusMove)> onMove;

    static void describe(TypeBuilder<FocusGroup>& t);
    void OnEnable() override;
    void OnDisable() override;

    // What can take the focus now, in reading order (rows top to bottom, then left to right).
    std::vector<FocusItem> items() const;
    // The focused item: the one asked for while it is an item, else `firstSelected`, else
    // the first item. Nothing when the group has no items.
    std::optional<FocusItem> focusedItem() const;
    SceneObject* focused() const;
    // Asks for the focus on `object`; it shows once the object is an item (now or later).
    void focus(SceneObject* object);
    // What was last asked for (by focus(), a move or the pointer), item or not; null if nothing.
    SceneObject* requested() const { return wanted_.get(); }
    // The item a move would reach from the focused one, or null.
    SceneObject* neighbour(FocusMove move) const;
    // Runs a move as the keys do: `onMove` first, then the nearest item that way. False when
    // nothing happened.
    bool move(FocusMove move);
    bool pressFocused();
    // Presses the back button; false when there is none to press.
    bool back();
    bool hasBack() const;

    // Pixels per canvas unit for the ring (the canvas above the group, else the screen's).
    float pixelScale() const;

  private:
    Ref<SceneObject> wanted_;
};

// The groups of one scene, in the order they were enabled.
class FocusNavigator : public SceneService {
  public:
    explicit FocusNavigator(Scene&) {}

    void add(FocusGroup& group);
    void remove(FocusGroup& group);
    // The group that takes the keys now, or null.
    FocusGroup* active() const;

    // Reads this frame's keys, pad and pointer; `now` is unscaled time (menus over a paused
    // game still move). Returns the group that took the keys, or null.
    FocusGroup* handleInput(const Input& input, double now);
    // Whether the group that took this frame's keys uses these (the key bindings skip them).
    bool takes(Key key) const;
    bool takes(PadButton button) const;

  private:
    void repeatMove(FocusGroup& group, std::optional<FocusMove> held, double now);

    std::vector<Ref<FocusGroup>> groups_;
    FocusGroup* taking_ = nullptr;
    bool tookKeys_ = false;  // a group took this frame's keys
    bool tookBack_ = false;  // and Escape / pad B with them
    std::optional<FocusMove> heldMove_;
    double nextRepeat_ = 0;
    Vec2 lastPointer_{-1, -1};
};

// The ring around the focused item of the scene's active group, for drawing.
struct FocusRing {
    SceneObject* object = nullptr;
    ScreenRect rect;  // outer edge, pixels
    float width = 0;  // pixels
    Colour color;
};
std::optional<FocusRing> focusRing(Scene& scene);

}  // namespace ardun::ui
