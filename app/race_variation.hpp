// Varies the computer drivers of each race a little by a seed, so that outcomes can be
// measured over several runs: every computer car's cruising throttle is scaled by a factor
// within ±5 %, and the rivals swap their start places (the boss, tagged "Enemy", keeps its
// own). The same seed gives the same variation; each race of a run draws its own from it.
// Without a seed nothing is touched and races stay reproducible to the bit.
#pragma once

#include <cstdint>

#include "platform/core/runtime.hpp"

namespace ardun {

class RaceVariation : public RuntimeSystem {
  public:
    explicit RaceVariation(std::uint32_t seed) : seed_(seed) {}
    void sceneLoaded(Runtime& rt) override;

  private:
    std::uint32_t seed_;
    std::uint32_t races_ = 0;
};

}  // namespace ardun
