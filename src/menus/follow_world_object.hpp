// Keeps an interface element over a point of the 3D scene: each frame its rect's anchored
// position becomes the screen point of the target (plus an offset) as the scene's camera sees
// it, so numbers and locks ride along with 3D buttons. The element is anchored to the lower
// left corner of its parent, which should span the canvas.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class FollowWorldObject : public Component {
  public:
    Ref<SceneObject> Target;
    Vec3 Offset{0, 0, 0};  // world units from the target

    void LateUpdate() override;

    static void describe(TypeBuilder<FollowWorldObject>& t);
};

}  // namespace ardun
