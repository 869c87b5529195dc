// The intro story, shown once before the first race: four lines typed letter by letter,
// then, 15 seconds after the scene started, the loading screen takes the player to level 1.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/gui_text.hpp"

namespace ardun {

class IntroScript : public Component {
  public:
    static constexpr float kHandOverSeconds = 15;
    static const std::string kStory;

    std::string message;
    Ref<ui::GUIText> HelpText;
    float letterPause = 0.01f;

    void Start() override;
    Routine TypeText();
    void CallnextLevel();

    static void describe(TypeBuilder<IntroScript>& t);
};

}  // namespace ardun
