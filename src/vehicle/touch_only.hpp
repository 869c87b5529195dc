// Keeps an object (the on-screen driving buttons) only where touch controls are in use: on
// the desktop, where the player's craft reads the keyboard, the object switches itself off.
// With `desktopOnly` it is the other way round (a quit button, which a phone has no use for).
#pragma once

#include "platform/core/component.hpp"

namespace ardun {

class TouchOnly : public Component {
  public:
    bool desktopOnly = false;

    static void describe(TypeBuilder<TouchOnly>& t);
    void Awake() override;
};

}  // namespace ardun
