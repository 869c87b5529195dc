/*
 * Turns a long run into one line per race and decides when that run is over. endFrame picks up
 * each race newly added to the summary, adds the stored coins, levels and vehicle of that moment,
 * then looks for a losing streak or a completed career; sceneLoaded looks for a race scene that
 * failed to load. The first ending found goes through finish, after which both do nothing more.
 */
#include "app/career_demo.hpp"

#include <fmt/format.h>

#include "app/race_summary.hpp"
#include "state/keys.hpp"

namespace ardun {

void CareerDemo::endFrame(Runtime& rt) {
    if (finished()) return;
    const auto& races = races_.lines();
    while (lines_.size() < races.size()) {
        lines_.push_back(fmt::format("Race {}: {}; coins {}, levels unlocked {}, vehicle {}",
                                     lines_.size() + 1, races[lines_.size()],
                                     keys::TotalScore.get(), keys::UnlockedLevels.get(),
                                     keys::SelectedVehicleNo.get()));
    }
    // A driver that keeps losing one level would go round for ever.
    constexpr size_t kTries = 3;
    if (lines_.size() >= kTries && races.size() >= kTries) {
        const std::string& last = races.back();
        const std::string level = last.substr(0, last.find(' '));
        size_t lost = 0;
        // Counts back from the newest race while the line starts with this level and " lost":
        // after one win and two losses of Level3 it stops at 2. The space keeps Level1 from
        // matching Level10.
        for (size_t i = races.size(); i-- > 0 && races[i].rfind(level + " lost", 0) == 0;) ++lost;
        if (lost >= kTries) {
            finish(rt, level + " lost " + std::to_string(lost) + " times in a row");
            return;
        }
    }
    constexpr int kLevels = 16;
    if (keys::UnlockedLevels.get() > kLevels && rt.activeSceneName() == scenes::LevelSelection)
        finish(rt, "every level won");
}

void CareerDemo::sceneLoaded(Runtime& rt) {
    // A race that is not built yet sends the career back to the menu: that is its end here.
    if (!finished() && raceLevelNumber(rt.lastFailedScene()))
        finish(rt, rt.lastFailedScene() + " is not built yet");
}

// The reason must not be empty, since finished() tests just that text.
void CareerDemo::finish(const Runtime& rt, std::string why) {
    ending_ = std::move(why);
    endedAt_ = rt.time().unscaledTime;
}

std::string CareerDemo::text() const {
    std::string out;
    for (const auto& l : lines_) out += l + "\n";
    if (lines_.empty()) out += "No race was driven.\n";
    out += fmt::format("Career: {} race(s), {} coins, levels unlocked {}; {}.\n", lines_.size(),
                       keys::TotalScore.get(), keys::UnlockedLevels.get(),
                       finished() ? ending_ : "stopped before its end");
    return out;
}

}  // namespace ardun
