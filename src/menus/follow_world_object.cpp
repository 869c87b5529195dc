/*
 * Projects the target's position plus Offset through the camera each LateUpdate and moves the
 * element's rect there.
 */
#include "menus/follow_world_object.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/ui/canvas.hpp"

namespace ardun {

void FollowWorldObject::LateUpdate() {
    SceneObject* target = Target.get();
    auto* rect = getComponent<ui::UIRect>();
    auto* cam = findObjectOfType<CameraComponent>();
    auto* canvas = gameObject().getComponentInParent<ui::Canvas>();
    if (!target || !rect || !cam || !canvas) return;
    const Vec2 screen = ui::uiScreenSize();
    Vec2 pixel;
    // When the projection fails, the rect keeps its last position.
    if (!cam->renderCamera().worldToScreen(target->transform().position() + Offset, screen, pixel))
        return;
    const float s = canvas->scaleFactor(screen);
    rect->anchorMin = rect->anchorMax = {0, 0};
    // Pixels become canvas units, with y flipped to count from the bottom: pixel.y 200 on a
    // 1080-high screen at scale 2 gives 440.
    rect->anchoredPosition = {pixel.x / s, (screen.y - pixel.y) / s};
}

void FollowWorldObject::describe(TypeBuilder<FollowWorldObject>& t) {
    t.field("Target", &FollowWorldObject::Target).field("Offset", &FollowWorldObject::Offset);
}

}  // namespace ardun
