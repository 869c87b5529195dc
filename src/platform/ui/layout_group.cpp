/*
 * Recomputes the anchored positions of the active children every frame from their current sizes,
 * so one that is added, resized or hidden needs no notification.
 */
#include "platform/ui/layout_group.hpp"

#include <vector>

#include "platform/core/types.hpp"
#include "platform/ui/canvas.hpp"

namespace ardun::ui {

void LayoutGroup::describe(TypeBuilder<LayoutGroup>& t) {
    t.field("direction", &LayoutGroup::direction).field("spacing", &LayoutGroup::spacing);
}

void LayoutGroup::LateUpdate() { arrange(); }

void LayoutGroup::arrange() {
    std::vector<UIRect*> rects;
    for (SceneObject* c : gameObject().children())
        if (c->activeSelf() && !c->destroyPending())
            if (auto* r = c->getComponent<UIRect>()) rects.push_back(r);
    // Also protects the next sum: size() - 1 is unsigned and would wrap round for an empty list.
    if (rects.empty()) return;
    const bool row = direction == LayoutDirection::Horizontal;
    float total = spacing * static_cast<float>(rects.size() - 1);
    for (auto* r : rects) total += row ? r->sizeDelta.x : r->sizeDelta.y;
    // Rows run left to right, columns top to bottom (canvas y points up).
    float at = row ? -total / 2 : total / 2;
    for (auto* r : rects) {
        r->anchorMin = r->anchorMax = {0.5f, 0.5f};
        const float size = row ? r->sizeDelta.x : r->sizeDelta.y;
        const float centre = row ? at + size / 2 : at - size / 2;
        // The anchored position places the pivot, not the centre, so an off-centre pivot shifts it
        // by its share of the size.
        r->anchoredPosition = row ? Vec2{centre + (r->pivot.x - 0.5f) * size, 0}
                                  : Vec2{0, centre + (r->pivot.y - 0.5f) * size};
        at += row ? size + spacing : -(size + spacing);
    }
}

}  // namespace ardun::ui
