// Keeps the scene object it stands on alive across scene loads.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class KeepAcrossScenes : public Component {
  public:
    static void describe(TypeBuilder<KeepAcrossScenes>& t);
    void Awake() override;
};

}  // namespace ardun
