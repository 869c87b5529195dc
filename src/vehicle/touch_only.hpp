// Keeps an object (the on-screen driving buttons) only where touch controls are in use: on
// the desktop, where the player's craft reads the keyboard, the object switches itself off.
#pragma once

#include "platform/core/component.hpp"

namespace ardun {

class TouchOnly : public Component {
  public:
    static void describe(TypeBuilder<TouchOnly>&) {}
    void Awake() override;
};

}  // namespace ardun
