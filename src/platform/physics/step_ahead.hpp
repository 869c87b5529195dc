// Work started as a step ends, for the coming step, run by the worker threads while the game
// goes on: the coming step's collision detection and the rays planned for its fixed update.
// The simulation that work reads lives in here; edit() is the one way to it for changing it,
// and first finishes whatever is running. Private to src/platform/physics.
//
// Who does what: the first worker thread to start takes the detection; its narrow phase is
// shared out pair by pair once the pairs are found, and whoever finishes the last pair ends
// it. A planned ray is claimed by whoever gets to it first: a worker thread, or the game
// thread when it asks for a ray nobody has taken up yet.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/physics/physics_tuning.hpp"
#include "platform/physics/planned_rays.hpp"
#include "platform/physics/simulation.hpp"

namespace ardun {

// A number for each collision detection, unique in the process.
std::uint64_t nextDetectionRound();

class StepAhead {
  public:
    StepAhead(const PhysicsTuning& tuning, PlannedRays& plan);
    ~StepAhead();
    StepAhead(const StepAhead&) = delete;
    StepAhead& operator=(const StepAhead&) = delete;

    // The simulation, for reading or changing it on the game thread: whatever work ahead is
    // running is finished first.
    Simulation& edit() {
        finish();
        return sim_;
    }
    // Work ahead is set out and may be running.
    bool pending() const { return pending_; }

    // As a step ends, in `epoch`: the coming step's detection when `detect` (nothing changed
    // at the last sync), and the planned rays, set out for the worker threads.
    void start(bool detect, std::uint64_t epoch);
    // Before a fixed update with no work ahead: the planned rays cast at once, on the worker
    // threads too.
    void castPlanned(std::uint64_t epoch);
    // The answer to planned ray i, cast here if no worker thread has taken it up yet.
    const RayAnswer& answer(int i) {
        const RayAnswer& a = plan_[i];
        if (pending_ && !a.claim.answered()) awaitAnswer(i);
        return a;
    }

  private:
    void finish();
    void detect();
    void endDetection();
    void runPairs();
    void claimDetection();
    void helpDetection();
    void claimRays();
    void castAhead(int i);
    void awaitAnswer(int i);
    void cast(int i);
    static void task(void* self);

    Simulation sim_;
    PlannedRays& plan_;
    const bool enabled_;
    const int threads_;  // of the worker pool, for this world
    int rays_ = 0;
    std::atomic<int> nextRay_{0};
    std::atomic<int> raysDone_{0};
    std::atomic<bool> detectionClaimed_{false}, detectionDone_{false};
    int pairs_ = 0;
    std::atomic<bool> pairsOpen_{false};
    // The rays are planned while the detection runs: `rays_` and the answers are set when
    // this is.
    std::atomic<bool> raysOpen_{false};
    std::atomic<int> nextPair_{0}, pairsDone_{0};
    bool backward_ = false;  // the worker threads take the rays last first
    bool offered_ = false;   // the worker threads have it
    bool pending_ = false;   // some of it may be unclaimed or running
};

}  // namespace ardun
