// An on-screen driving button pressed through the interface's pointer events: its `input`
// rises while held and falls after release, so taps give partial commands.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/pointer_events.hpp"

namespace ardun {

class OrvaHovercraftUIButton : public Component, public ui::PointerEvents {
  public:
    float input = 0;
    float sensitivity = 1;

    static void describe(TypeBuilder<OrvaHovercraftUIButton>& t);

    void Update() override;
    void OnPointerDown();
    void OnPointerUp();
    void onPointerDown() override { OnPointerDown(); }
    void onPointerUp() override { OnPointerUp(); }

  private:
    bool pressing = false;
};

}  // namespace ardun
