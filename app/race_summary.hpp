// Watches a race from the outside for the end-of-run summary: result, race time, final
// position, laps and top speed.
#pragma once

#include <string>

#include "platform/core/runtime.hpp"
#include "vehicle/player_lookup.hpp"

namespace ardun {

class RaceSummary : public RuntimeSystem {
  public:
    void endFrame(Runtime& rt) override;

    bool finished() const { return !result_.empty(); }
    double secondsSinceFinish(const Runtime& rt) const { return rt.time().unscaledTime - endWall_; }
    // "won" / "lost" once the race has ended, else "".
    const std::string& result() const { return result_; }
    std::string text() const;

  private:
    std::string race_;
    std::string result_;
    double raceTime_ = 0;
    double endWall_ = 0;
    float topSpeed_ = 0;
    int position_ = 0;
    int laps_ = 0;
    PlayerLookup player_;
};

// "Level" followed by a level number: a race scene.
int raceLevelNumber(const std::string& scene);

}  // namespace ardun
