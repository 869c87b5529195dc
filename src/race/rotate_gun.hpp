// Turns a scene object about its up axis: horizontal pointer drags spin it, and a slow
// constant spin keeps it moving. The last drag's speed carries on after the drag ends.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class RotateGun : public Component {
  public:
    Ref<SceneObject> RotatingGun;
    Vec3 IniialValue{0, 0, 0};
    Vec3 DiffValue{0, 0, 0};
    bool Scroller = false;

    void Update() override;

    // A pointer position in pixels from the bottom-left corner as fractions of the screen.
    Vec3 ConvertToViewport(Vec3 MousePos) const;

    static void describe(TypeBuilder<RotateGun>& t);

  private:
    void turn(float degrees);
};

}  // namespace ardun
