// Finds the player's hover controller in a scene: the active one without a computer driver.
// Watchers that ask every frame keep the answer while it stays true instead of searching the
// whole scene again.
#pragma once

#include "platform/core/ref.hpp"

namespace ardun {

class Scene;
class OrvaHovercraftController;

class PlayerLookup {
  public:
    OrvaHovercraftController* find(Scene& scene);

  private:
    Ref<OrvaHovercraftController> cached_;
    const Scene* scene_ = nullptr;
};

}  // namespace ardun
