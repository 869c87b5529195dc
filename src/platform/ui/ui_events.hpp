// Routing of pointers, touches, keys and controller buttons to the UI of a scene.
//
// Each pointer (the mouse or one touch) goes down on the top-most touchable element under
// it: an enabled Image, Text or RawImage with raycastTarget on an active object inside an
// active canvas, later in draw order winning. From there it bubbles up the hierarchy to the
// nearest Button (clicked when the same pointer is released over it) and, separately, to the
// nearest object with PointerEvents receivers (pointer-down now, pointer-up on release).
// Pointers are independent, so steering and gas can be held at once.
//
// Keys and controller buttons press named on-screen buttons through one binding table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/input/keys.hpp"

namespace ardun::ui {

class Button;

enum class UiBindingAction {
    Click,  // clicks the first named button that is active and interactable
    Hold,   // pointer-down on the first named control on press, pointer-up on release
};

struct UiKeyBinding {
    std::vector<Key> keys;
    std::vector<PadButton> padButtons;
    UiBindingAction action = UiBindingAction::Click;
    std::vector<std::string> buttons;  // tried in order
};

// Escape / pad Start or B: close the pause panel, pause, or go back.
// Enter / pad A: the screen's main button. Shift / a pad shoulder: hold the booster.
// Left / Right arrows and the d-pad: the paging arrows.
const std::vector<UiKeyBinding>& uiKeyBindings();
void setUiKeyBindings(std::vector<UiKeyBinding> bindings);

// The active, interactable button named `name` in the scene (under `root` when given, else
// under the input owner's root while there is one, see below): its object's name, or else a
// click listener's argument (an arrow object "LeftBtn" calling LevelSelFunction("Left")).
Button* findButton(Scene& scene, std::string_view name, const SceneObject* root = nullptr);
// Clicks that button; false when there is none.
bool pressButtonByName(Scene& scene, std::string_view name, const SceneObject* root = nullptr);

// Exclusive input for one interface tree (a full-screen ad). While an owner is set, pointers
// and touches reach only elements under its root, only its own key bindings apply (to
// buttons under its root), the immediate-mode interface sees no presses, and Input is
// captured, so game code reading keys, pad, pointer or touches directly sees nothing. What
// was held when the owner took over is let go without a click. Clearing the owner, or its
// root going away, gives the input back.
void setInputOwner(SceneObject& root, std::vector<UiKeyBinding> bindings);
void clearInputOwner(const SceneObject& root);
SceneObject* inputOwner();

class UiEvents : public SceneService {
  public:
    static constexpr std::int64_t kMousePointer = -1;

    explicit UiEvents(Scene& scene) : scene_(scene) {}

    // Screen pixels, origin top-left (the layout's screen, see uiScreenSize()).
    void pointerDown(std::int64_t pointer, Vec2 position);
    void pointerMove(std::int64_t pointer, Vec2 position);
    void pointerUp(std::int64_t pointer, Vec2 position);
    bool isHeld(std::int64_t pointer) const { return pointers_.count(pointer) != 0; }

    void keyDown(Key key);
    void keyUp(Key key);
    void padButtonDown(PadButton button);
    void padButtonUp(PadButton button);

    // The top-most touchable element's object at a screen position (under the input
    // owner's root while there is one), or null.
    SceneObject* hitTest(Vec2 position) const;
    // Lets go of every held pointer and binding without clicking anything.
    void releaseAll();
    // Called each frame before input is routed: when the input owner changed, what was held
    // is let go, and the bindings of the new owner (or of the scene) apply from now on.
    void followOwner();

  private:
    struct Press {
        Ref<SceneObject> receiver;  // gets pointer-down/up
        Ref<Button> button;
        Vec2 position;
    };
    void press(Press& p, SceneObject* hit);
    void release(Press& p, SceneObject* hitAtRelease);
    void binding(size_t index, bool down);
    void bindingEdge(bool down, const std::function<bool(const UiKeyBinding&)>& matches);

    Scene& scene_;
    // The owner whose bindings the held-binding state belongs to (null: the scene's).
    Ref<SceneObject> bindingsOwner_;
    std::map<std::int64_t, Press> pointers_;
    std::map<size_t, int> bindingHeld_;  // binding index → sources held
    std::map<size_t, Press> bindingPress_;
};

// Feeds the current scene's UiEvents (and the immediate-mode GUI) from Input each frame;
// add it to the runtime after the Input system so it sees this frame's state.
class UiInputSystem : public RuntimeSystem {
  public:
    void beginFrame(Runtime& rt) override;
};

}  // namespace ardun::ui
