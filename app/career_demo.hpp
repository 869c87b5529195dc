// Follows a headless run of the whole career (--demo career): one line per race as it ends,
// with the coins and the unlocked levels after it, and the end of the career: every level
// won, a level that is not built yet, or one lost three times in a row.
#pragma once

#include <string>
#include <vector>

#include "platform/core/runtime.hpp"

namespace ardun {

class RaceSummary;

class CareerDemo : public RuntimeSystem {
  public:
    explicit CareerDemo(const RaceSummary& races) : races_(races) {}

    void endFrame(Runtime& rt) override;
    void sceneLoaded(Runtime& rt) override;

    bool finished() const { return !ending_.empty(); }
    double secondsSinceFinish(const Runtime& rt) const { return rt.time().unscaledTime - endedAt_; }
    // The race lines, then how the career ended.
    std::string text() const;

  private:
    void finish(const Runtime& rt, std::string why);

    const RaceSummary& races_;
    std::vector<std::string> lines_;
    std::string ending_;
    double endedAt_ = 0;
};

}  // namespace ardun
