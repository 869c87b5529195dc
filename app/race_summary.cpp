/*
 * Follows one race from its scene load to its result and turns it into analytics events and text.
 * sceneLoaded() resets the figures when a race level loads, endFrame() gathers them while that
 * scene is active, and loading "LevelComplete" or "LevelFailed" then closes the race. A race
 * counts as started at the first frame in which the player has control, and without that no result
 * is recorded.
 */
#include "app/race_summary.hpp"

#include <fmt/format.h>

#include "ai/ai_controller.hpp"
#include "platform/services/analytics.hpp"
#include "race/car.hpp"
#include "race/rescue.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

void RaceSummary::sceneLoaded(Runtime& rt) {
    const std::string& scene = rt.activeSceneName();
    if (raceLevelNumber(scene)) {
        // A new race (a retry loads the same scene again).
        race_ = scene;
        result_.clear();
        raceTime_ = 0;
        topSpeed_ = 0;
        position_ = laps_ = rescues_ = 0;
        started_ = false;
        kind_.clear();
        return;
    }
    if (race_.empty() || finished() || !started_) return;
    if (scene == "LevelComplete") result_ = "won";
    if (scene == "LevelFailed") result_ = "lost";
    // Any other scene leaves the race open, so its result can still come with a later load.
    if (!finished()) return;
    endWall_ = rt.time().unscaledTime;
    analytics::RaceEvent e = event(analytics::kRaceFinished);
    e.result = result_;
    e.raceSeconds = raceTime_;
    e.rescues = rescues_;
    analytics::record(e);
    lines_.push_back(line());
}

std::string RaceSummary::line() const {
    // 125.3 seconds split into 2 minutes and 5.3 seconds, shown as 2:05.3; the width of 4 pads the
    // seconds with a zero.
    int minutes = static_cast<int>(raceTime_) / 60;
    return fmt::format("{} {} in {}:{:04.1f}, {}, {} laps, top speed {:.0f} km/h", race_, result_,
                       minutes, raceTime_ - minutes * 60,
                       position_ == 1 ? "leading" : "behind the leader", laps_, topSpeed_);
}

void RaceSummary::endFrame(Runtime& rt) {
    if (!rt.hasScene() || race_.empty() || finished() || rt.activeSceneName() != race_) return;
    OrvaHovercraftController* player = player_.find(rt.scene());
    bool driving = player && player->canControl;
    // The standings at the moment the player's race ends, not as rivals drive on after it.
    if (driving) {
        if (!started_) {
            started_ = true;
            // Must be set before event() is called, which copies kind_ into the started event.
            kind_ = kindOf(player->gameObject().getComponent<Car>());
            analytics::record(event(analytics::kRaceStarted));
        }
        raceTime_ += rt.time().deltaTime;
        position_ = keys::PlayerPosition.get();
        laps_ = Car::currentlp;
    }
    // Outside the driving branch, so rescues still count in frames without control. The
    // component's own total is copied, not added up.
    if (player)
        if (auto* rescue = player->gameObject().getComponent<Rescue>()) rescues_ = rescue->rescues;
    topSpeed_ = std::max(topSpeed_, OrvaHovercraftController::PresentSpeed);
}

std::string RaceSummary::kindOf(const Car* car) {
    if (!car) return "";
    // A lap, collect or boss race may carry the time flag too, as its time limit.
    if (car->BossLevel) return "boss";
    // The order decides: LapLevel with TimeLevel gives "lap", and only TimeLevel on its own gives
    // "timed". A car with no flag falls back to "lap".
    if (car->PointsCollectLevel) return "collect";
    if (car->LapLevel) return "lap";
    return car->TimeLevel ? "timed" : "lap";
}

analytics::RaceEvent RaceSummary::event(const char* name) const {
    analytics::RaceEvent e;
    e.name = name;
    // Taken from the remembered race, because the result scene is already the active one when the
    // finish is recorded.
    e.level = raceLevelNumber(race_);
    e.kind = kind_;
    e.vehicle = keys::SelectedVehicleNo.get();
    return e;
}

std::string RaceSummary::text() const {
    if (race_.empty()) return "No race was driven.\n";
    int minutes = static_cast<int>(raceTime_) / 60;
    double seconds = raceTime_ - minutes * 60;
    return fmt::format(
        "Race {}: {}\nRace time: {}:{:04.1f}\nFinal position: {}\nLaps: {}\nTop speed: {:.0f} "
        "km/h\n",
        race_, result_.empty() ? "not finished" : result_, minutes, seconds,
        position_ == 1 ? "1 (leading)" : "behind the leader", laps_, topSpeed_);
}

}  // namespace ardun
