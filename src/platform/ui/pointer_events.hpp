// Pointer-down and pointer-up for components on a pressed UI object. A component that also
// derives from PointerEvents gets them when a pointer or touch goes down on its object (or
// on a child of it without a receiver of its own), and the matching up when that pointer is
// released, wherever it is then.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/ui_types.hpp"

namespace ardun::ui {

class PointerEvents {
  public:
    virtual ~PointerEvents() = default;
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}
};

// Scene-wired pointer-down and pointer-up, for controls held rather than clicked (the boost
// control calls one handler on press and another on release).
class PointerTrigger : public Component, public PointerEvents {
  public:
    UiListenerList onPointerDownListeners;
    UiListenerList onPointerUpListeners;

    static void describe(TypeBuilder<PointerTrigger>& t);

    void onPointerDown() override;
    void onPointerUp() override;
};

}  // namespace ardun::ui
