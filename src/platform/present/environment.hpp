// Scene-wide look: ambient light, distance fog and the sky (clear) colour. One per scene; the
// first active one counts.
#pragma once

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class Environment : public Component {
  public:
    Colour ambientColour{0.25f, 0.25f, 0.3f, 1};
    bool fog = true;
    Colour fogColour{0.6f, 0.7f, 0.8f, 1};
    float fogStart = 50;
    float fogEnd = 300;
    Colour skyColour{0.6f, 0.7f, 0.8f, 1};

    static void describe(TypeBuilder<Environment>& t);
    void Awake() override;
};

}  // namespace ardun
