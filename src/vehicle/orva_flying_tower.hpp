// Scenery that turns slowly about its own up axis: the floating towers and rings of the
// planets (prefab "FlyingTower").
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class OrvaFlyingTower : public Component {
  public:
    float rotatespeed = 0.2f;  // degrees per second

    void Update() override;

    static void describe(TypeBuilder<OrvaFlyingTower>& t);
};

}  // namespace ardun
