// Watches a race from the outside for the end-of-run summary: result, race time, final
// position, laps and top speed.
#pragma once

#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "vehicle/player_lookup.hpp"

namespace ardun {

class RaceSummary : public RuntimeSystem {
  public:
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
    void startRace();
    std::string line() const;

    std::string race_;
    std::string result_;
    double raceTime_ = 0;
    double endWall_ = 0;
    float topSpeed_ = 0;
    int position_ = 0;
    int laps_ = 0;
    PlayerLookup player_;
    std::vector<std::string> lines_;
};

// "Level" followed by a level number: a race scene.
int raceLevelNumber(const std::string& scene);

}  // namespace ardun
