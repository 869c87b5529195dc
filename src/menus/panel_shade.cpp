/*
 * Works in LateUpdate, after the frame's Update calls may have moved the panel, and switches the
 * shade only when its state differs; a missing panel counts as hidden.
 */
#include "menus/panel_shade.hpp"

#include "platform/core/types.hpp"

namespace ardun {

void PanelShade::LateUpdate() {
    SceneObject* panel = Panel.get();
    SceneObject* shade = Shade.get();
    if (!shade) return;
    bool shown = panel && panel->activeInHierarchy() && panel->transform().localPosition().y == 0;
    if (shade->activeSelf() != shown) shade->setActive(shown);
}

void PanelShade::describe(TypeBuilder<PanelShade>& t) {
    t.field("Panel", &PanelShade::Panel).field("Shade", &PanelShade::Shade);
}

}  // namespace ardun
