// Rearranges its object while the screen stands taller than wide: an interface rect takes the
// portrait anchors, pivot, position and size given here, a camera the portrait position and
// field of view; both go back when the screen turns to landscape again.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class PortraitLayout : public Component {
  public:
    bool Rect = false;  // move the object's UIRect
    Vec2 AnchorMin{0.5f, 0.5f};
    Vec2 AnchorMax{0.5f, 0.5f};
    Vec2 Pivot{0.5f, 0.5f};
    Vec2 Position{0, 0};
    Vec2 Size{100, 100};
    bool Camera = false;  // move the object and its camera
    Vec3 CameraPosition{0, 0, 0};
    float FieldOfView = 60;

    void Start() override;
    void Update() override;

    static void describe(TypeBuilder<PortraitLayout>& t);

  private:
    void apply(bool portrait);

    struct Pose {
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Vec3 cameraPosition;
        float fieldOfView = 60;
    } landscape_;
    int applied_ = -1;  // 0 landscape, 1 portrait
};

}  // namespace ardun
