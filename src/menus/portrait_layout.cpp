/*
 * Switches an object between two poses: the portrait one from its fields and the landscape one it
 * had when Start ran. Update compares the screen's orientation with the one last applied and calls
 * apply only when they differ. Between turns nothing is written, so changes made elsewhere last
 * until the next turn.
 */
#include "menus/portrait_layout.hpp"

#include "platform/core/types.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/ui/canvas.hpp"

namespace ardun {

// The landscape pose has to be saved before Update runs, which may overwrite it with the portrait
// one.
void PortraitLayout::Start() {
    if (auto* r = getComponent<ui::UIRect>())
        landscape_ = {r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition,
                      r->sizeDelta, {},           60};
    landscape_.cameraPosition = transform().localPosition();
    if (auto* c = getComponent<CameraComponent>()) landscape_.fieldOfView = c->fieldOfView;
    Update();
}

void PortraitLayout::Update() {
    Vec2 screen = ui::uiScreenSize();
    // A square screen counts as landscape.
    bool portrait = screen.y > screen.x;
    // applied_ starts at -1, which matches neither orientation, so the first call always applies a
    // pose.
    if (int(portrait) != applied_) apply(portrait);
}

void PortraitLayout::apply(bool portrait) {
    applied_ = int(portrait);
    const Pose want =
        portrait ? Pose{AnchorMin, AnchorMax, Pivot, Position, Size, CameraPosition, FieldOfView}
                 : landscape_;
    if (auto* r = getComponent<ui::UIRect>(); r && Rect) {
        r->anchorMin = want.anchorMin;
        r->anchorMax = want.anchorMax;
        r->pivot = want.pivot;
        r->anchoredPosition = want.position;
        r->sizeDelta = want.size;
    }
    // The object moves even if it has no CameraComponent; only the field of view needs one.
    if (Camera) {
        transform().setLocalPosition(want.cameraPosition);
        if (auto* c = getComponent<CameraComponent>()) c->fieldOfView = want.fieldOfView;
    }
}

void PortraitLayout::describe(TypeBuilder<PortraitLayout>& t) {
    t.field("Rect", &PortraitLayout::Rect)
        .field("AnchorMin", &PortraitLayout::AnchorMin)
        .field("AnchorMax", &PortraitLayout::AnchorMax)
        .field("Pivot", &PortraitLayout::Pivot)
        .field("Position", &PortraitLayout::Position)
        .field("Size", &PortraitLayout::Size)
        .field("Camera", &PortraitLayout::Camera)
        .field("CameraPosition", &PortraitLayout::CameraPosition)
        .field("FieldOfView", &PortraitLayout::FieldOfView);
}

}  // namespace ardun
