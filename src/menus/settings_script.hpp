// The settings screen: sound on or off (the engine's global listener volume, kept for as long
// as the game runs and full again at the next start), the maker's app-store page, and home.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class SettingsScript : public Component {
  public:
    Ref<SceneObject> SoundOff;  // shown while sound is on (pressing turns it off)
    Ref<SceneObject> SoundOn;   // shown while sound is off
    bool SoundBool = false;     // false: sound on, true: sound off

    void Start() override;
    // "Home", "Sound", "MoreGames"; any other name does nothing.
    void SettingsFunction(const std::string& Button);
    void SoundOnOffFun();

    static void describe(TypeBuilder<SettingsScript>& t);

  private:
    void showControls();
};

}  // namespace ardun
