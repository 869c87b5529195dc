// A clickable UI button. A press that starts on the button and is released over it clicks
// it; the click calls the scene's listener list, then the listeners added from code. While
// held, an Image or Text on the same object is tinted by `pressedColor`; a button that is
// not interactable is tinted by `disabledColor` and ignores presses.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun::ui {

class Button : public Component {
  public:
    bool interactable = true;
    Colour pressedColor{0.78f, 0.78f, 0.78f, 1};
    Colour disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    UiListenerList onClick;

    static void describe(TypeBuilder<Button>& t);

    void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void removeAllListeners() { listeners_.clear(); }

    // Runs the click as if tapped (keys, the autopilot and tests use it too).
    void click();
    // Called on every click of any button before its listeners: the game's click sound.
    static void setPressFeedback(std::function<void()> feedback);
    // Active, enabled and interactable.
    bool canBePressed() const { return interactable && isActiveAndEnabled(); }

    // The tint its object's graphics are drawn with now.
    Colour tint() const;
    bool isHeld() const { return held_ > 0; }
    void setHeld(bool held) { held_ = std::max(0, held_ + (held ? 1 : -1)); }

  private:
    std::vector<std::function<void()>> listeners_;
    int held_ = 0;  // pointers holding it
};

}  // namespace ardun::ui
