// The one piece of the work ahead of a step (StepAhead) that rides with each planned ray.
// Private to src/platform/physics.
#pragma once

#include <atomic>

namespace ardun {

// Where a planned ray is with its cast: open, being cast, answered. Written by the thread
// that claims it, read by the game thread that asks for it.
class RayClaim {
  public:
    void reopen() { state_.store(kOpen, std::memory_order_relaxed); }
    // True for the one thread that takes the ray up.
    bool claim() {
        int expected = kOpen;
        return state_.load(std::memory_order_relaxed) == kOpen &&
               state_.compare_exchange_strong(expected, kCasting);
    }
    void answer() { state_.store(kAnswered, std::memory_order_release); }
    bool answered() const { return state_.load(std::memory_order_acquire) == kAnswered; }

  private:
    enum : int { kOpen = 0, kCasting = 1, kAnswered = 2 };
    std::atomic<int> state_{kOpen};
};

}  // namespace ardun
