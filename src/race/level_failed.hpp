// The level-failed screen: shows the coin balance, shows an interstitial at once, and
// offers a direct retry of the same level with the same vehicle.
#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class LevelFailed : public Component {
  public:
    Ref<ui::Text> TotalScore;

    void Start() override;
    // "Retry", "Home", "MoreGames"; any other name does nothing.
    void LevelFailFunction(const std::string& ButtonClick);

    static void describe(TypeBuilder<LevelFailed>& t);
};

}  // namespace ardun
