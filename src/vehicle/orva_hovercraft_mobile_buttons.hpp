// Names the race screen's four driving buttons for the vehicle controllers.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class OrvaHovercraftMobileButtons : public Component {
  public:
    Ref<SceneObject> accelerateButton;
    Ref<SceneObject> reverseButton;
    Ref<SceneObject> leftButton;
    Ref<SceneObject> rightButton;

    static void describe(TypeBuilder<OrvaHovercraftMobileButtons>& t);
};

}  // namespace ardun
