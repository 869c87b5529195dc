// Dims the screen behind a panel that hides by moving off-screen (the quit panel parks at
// local y 1000): the shade shows exactly while the panel stands at local y 0, and catches
// the presses meant for what lies under it.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class PanelShade : public Component {
  public:
    Ref<SceneObject> Panel;
    Ref<SceneObject> Shade;

    void LateUpdate() override;

    static void describe(TypeBuilder<PanelShade>& t);
};

}  // namespace ardun
