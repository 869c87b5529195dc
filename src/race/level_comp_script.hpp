// The level-complete screen: pays 1000 coins, unlocks the next level when the highest
// unlocked one was just won, shows an interstitial shortly after it opens, and handles the
// screen's buttons.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class LevelCompScript : public Component {
  public:
    static constexpr int kLevelReward = 1000;

    Ref<ui::Text> LevelScore;
    Ref<ui::Text> TotalScore;

    void Start() override;
    // "Retry", "Home", "Next", "Face"; any other name does nothing.
    void LevelCompFunction(const std::string& ButtonClick);
    void ShowAd();

    static void describe(TypeBuilder<LevelCompScript>& t);
};

}  // namespace ardun
