/*
 * Settles a won level as the screen opens, then leaves the rest to the buttons. The unlock and the
 * reward are both written to keys in Start, so they are done before any button can change the
 * scene.
 */
#include "race/level_comp_script.hpp"

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "services/ad_manager.hpp"
#include "state/keys.hpp"

namespace ardun {

void LevelCompScript::Start() {
    Invoke("ShowAd", 0.1f);
    // With level 4 selected and 4 unlocked, the count becomes 5. Replaying level 2 then changes
    // nothing, though the reward is still paid.
    if (keys::SelectedLevel.get() == keys::UnlockedLevels.get())
        keys::UnlockedLevels.set(keys::UnlockedLevels.get() + 1);
    if (auto* t = LevelScore.get()) t->text = std::to_string(kLevelReward);
    // The reward is added before the label is filled, so a balance of 2500 is shown as 3500.
    keys::TotalScore.set(keys::TotalScore.get() + kLevelReward);
    if (auto* t = TotalScore.get()) t->text = std::to_string(keys::TotalScore.get());
}

void LevelCompScript::ShowAd() {
    // The screen works without an ad manager (a build or test that starts here).
    if (auto* ads = AdManager::Instance()) ads->ShowInterstitial();
}

void LevelCompScript::LevelCompFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Retry") {
        logLine("LevelCompleteRetry");
        Runtime::get().loadScene(scenes::LevelSelection);
    } else if (ButtonClick == "Home") {
        logLine("LevelCompleteHome");
        Runtime::get().loadScene(scenes::Menu);
    } else if (ButtonClick == "Next") {
        // The level selection opens on the page of the newest unlocked level.
        logLine("LevelCompleteNext");
        Runtime::get().loadScene(scenes::LevelSelection);
    } else if (ButtonClick == "Face") {
        logLine("LevelCompleteNext");
    }
}

void LevelCompScript::describe(TypeBuilder<LevelCompScript>& t) {
    // ShowAd is registered under the same name that Start passes to Invoke.
    t.field("LevelScore", &LevelCompScript::LevelScore)
        .field("TotalScore", &LevelCompScript::TotalScore)
        .method("ShowAd", &LevelCompScript::ShowAd)
        .handler("LevelCompFunction", &LevelCompScript::LevelCompFunction);
}

}  // namespace ardun
