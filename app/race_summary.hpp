// Watches races from the outside for the end-of-run summary (result, race time, final
// position, laps and top speed of the last race) and for the local analytics: a race is
// started when the player first gets control, and finished when its end screen loads.
#pragma once

#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/services/analytics.hpp"
#include "state/scene_names.hpp"
#include "vehicle/player_lookup.hpp"

namespace ardun {

class Car;

class RaceSummary : public RuntimeSystem {
  public:
    void sceneLoaded(Runtime& rt) override;
    void endFrame(Runtime& rt) override;

    // The last race driven has ended (a new race starts the watch again).
    bool finished() const { return !result_.empty(); }
    double secondsSinceFinish(const Runtime& rt) const { return rt.time().unscaledTime - endWall_; }
    // "won" / "lost" once the race has ended, else "".
    const std::string& result() const { return result_; }
    std::string text() const;
    // One line per race ended in this run, oldest first: "Level1 won in 1:40.8, leading,
    // 2 laps, top speed 145 km/h".
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::string line() const;
    static std::string kindOf(const Car* car);
    analytics::RaceEvent event(const char* name) const;

    std::string race_;
    std::string kind_;
    bool started_ = false;
    std::string result_;
    double raceTime_ = 0;
    double endWall_ = 0;
    float topSpeed_ = 0;
    int position_ = 0;
    int laps_ = 0;
    int rescues_ = 0;  // of the player's craft
    PlayerLookup player_;
    std::vector<std::string> lines_;
};

}  // namespace ardun
