// Turns its object about the vertical axis at a steady rate (a vehicle on show).
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class Turntable : public Component {
  public:
    float degreesPerSecond = 20;

    void Update() override;

    static void describe(TypeBuilder<Turntable>& t);
};

}  // namespace ardun
