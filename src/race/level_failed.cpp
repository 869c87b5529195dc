/*
 * Shows the result of a lost race and waits for a button. It writes no key, so the coin balance,
 * the selected level and the unlocked levels stay as they were.
 */
#include "race/level_failed.hpp"

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "services/ad_manager.hpp"
#include "state/keys.hpp"

namespace ardun {

void LevelFailed::Start() {
    logLine(std::to_string(keys::SelectedLevel.get()));
    if (auto* t = TotalScore.get()) t->text = std::to_string(keys::TotalScore.get());
    // The screen works without an ad manager (a build or test that starts here).
    if (auto* ads = AdManager::Instance()) ads->ShowInterstitial();
}

void LevelFailed::LevelFailFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Retry") {
        logLine("LevelFailRetry");
        // The scene name is built from the SelectedLevel key, so a retry depends on that key still
        // holding the level just played.
        Runtime::get().loadScene(levelSceneName(keys::SelectedLevel.get()));
    } else if (ButtonClick == "Home") {
        logLine("LevelFailHome");
        Runtime::get().loadScene(scenes::Menu);
    } else if (ButtonClick == "MoreGames") {
        // The address comes from the settings, so it can change without touching this code.
        openUrl(settings::get("MoreGamesUrl"));
        logLine("LevelFailMoreGames");
    }
}

void LevelFailed::describe(TypeBuilder<LevelFailed>& t) {
    t.field("TotalScore", &LevelFailed::TotalScore)
        .handler("LevelFailFunction", &LevelFailed::LevelFailFunction);
}

}  // namespace ardun
