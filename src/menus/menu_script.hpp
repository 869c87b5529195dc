// The main menu: the way to the level selection, settings and store, the maker's page in
// the app store, and a quit confirmation that the device's back key opens. The panel is
// parked off-screen at local y 1000 while hidden and brought to y 0 to show it.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class MenuScript : public Component {
  public:
    static constexpr float kHiddenY = 1000;
    static constexpr float kQuitDelay = 0.5f;

    Ref<SceneObject> QuitOBj;

    void Start() override;
    void Update() override;
    // "Play", "Settings", "Store", "MoreGames", "Yes", "No"; any other name does nothing.
    void MenuBTnActions(const std::string& Button);
    Routine QuitOn();

    static void describe(TypeBuilder<MenuScript>& t);

  private:
    void placeQuitPanel(float y);
};

// Whether the device's back key went down this frame: Escape, or B on a game controller.
bool backKeyDown();

}  // namespace ardun
