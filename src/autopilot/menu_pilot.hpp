// Drives the menus as a player with a keyboard would: on each screen it moves the focus to
// the button the career needs next (Tab, or the arrows that page) and presses Enter, all
// through the ordinary input path. From a fresh store that plays the whole career: "Play",
// the newest unlocked level, the best owned craft (buying the next one whenever the coins
// allow), the race, "Next", and round again.
#pragma once

#include <optional>
#include <string>

#include "platform/core/runtime.hpp"
#include "platform/input/keys.hpp"

namespace ardun {

class Input;

class MenuPilot : public RuntimeSystem {
  public:
    static constexpr double kSettle = 0.8;  // seconds a new screen is left to open
    static constexpr double kPace = 0.25;   // seconds between two key presses

    explicit MenuPilot(Input& input) : input_(input) {}

    void endFrame(Runtime& rt) override;
    void sceneLoaded(Runtime& rt) override;

  private:
    // The key that brings the career forward on this screen now, if any.
    std::optional<Key> nextKey(Scene& scene);
    void tap(Key key, double now);

    Input& input_;
    std::optional<Key> held_;
    double readyAt_ = 0;  // unscaled time of the next press
    int tabs_ = 0;        // Tab presses on this screen without reaching the button
};

}  // namespace ardun
