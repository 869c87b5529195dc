// The rays the planners will cast in the coming fixed update, with their answers, looked up
// by the ray itself when it is cast. A plan holds while nothing rays see has changed since it
// was made: the epoch it was made in is still the world's and the world's structure is
// clean. Private to src/platform/physics.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/ref.hpp"
#include "platform/physics/ray_claim.hpp"
#include "platform/physics/ray_planner.hpp"
#include "platform/physics/ray_tests.hpp"

namespace ardun {

class Component;

// A planned ray, its answer and where it is with it fill one cache line, which one thread
// writes and the game thread reads.
struct alignas(64) RayAnswer {
    Vec3 origin, direction;
    float maxDistance = 0;
    RayClaim claim;
    RayResult result;
    bool hitTriggers = true;
};
static_assert(sizeof(RayAnswer) == 64);

class PlannedRays {
  public:
    void addPlanner(Component& planner);
    bool hasPlanners() const { return !planners_.empty(); }

    // Takes the rays of the active planners for the coming fixed update, their answers still
    // to be cast, when `castable` (else plans none); returns how many.
    int plan(bool castable, std::uint64_t epoch);
    void drop() { ready_ = false; }
    int size() const { return count_; }
    RayAnswer& operator[](int i) { return answers_[i]; }

    bool holds(std::uint64_t epoch, bool structureDirty) const {
        return ready_ && !structureDirty && epoch == epoch_;
    }
    // A planner's rays follow its object: true when one of the planners has moved, turned or
    // come or gone since the plan was made (game code turning a craft as a step's events go
    // out), so that its rays in the plan are no longer those it will cast.
    bool plannersMoved() const;
    // The planned ray i that is this ray, to the bit, or -1. A ray the plan lacks, asked for
    // while the plan holds with the planners' rays in it, is counted as a miss.
    int find(Vec3 origin, Vec3 direction, float maxDistance, bool hitTriggers) {
        const std::uint32_t mask = std::uint32_t(table_.size() - 1);
        for (std::uint32_t i = hash(origin, direction, maxDistance) & mask;; i = (i + 1) & mask) {
            const int a = table_[i];
            if (a < 0) {
                if (asked_) ++missed_;
                return -1;
            }
            if (same(answers_[a], origin, direction, maxDistance, hitTriggers)) {
                ++answered_;
                return a;
            }
        }
    }
    // Rays answered from plans, and rays missing from the plan that held when they were cast.
    long answered() const { return answered_; }
    long missed() const { return missed_; }

  private:
    static std::uint32_t hash(Vec3 origin, Vec3 direction, float maxDistance) {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (float f :
             {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z, maxDistance})
            h = (h ^ std::bit_cast<std::uint32_t>(f)) * 0x100000001b3ull;
        return std::uint32_t(h ^ (h >> 29));
    }
    static bool same(const RayAnswer& a, Vec3 origin, Vec3 direction, float maxDistance,
                     bool hitTriggers) {
        auto bits = [](float x, float y) {
            return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
        };
        return bits(a.origin.x, origin.x) && bits(a.origin.y, origin.y) &&
               bits(a.origin.z, origin.z) && bits(a.direction.x, direction.x) &&
               bits(a.direction.y, direction.y) && bits(a.direction.z, direction.z) &&
               bits(a.maxDistance, maxDistance) && a.hitTriggers == hitTriggers;
    }
    void index();

    struct Planner {
        Ref<Component> component;
        RayPlanner* planner;
        bool asked = false;       // gave rays to the plan in hand
        std::uint64_t stamp = 0;  // of its object's transform up the hierarchy, as it did
    };
    std::vector<Planner> planners_;
    std::vector<PlannedRay> planned_;
    std::unique_ptr<RayAnswer[]> answers_;
    int count_ = 0, capacity_ = 0;
    std::vector<int> table_;  // open addressing by the ray's hash: an index into answers_, or -1
    std::uint64_t epoch_ = 0;
    bool ready_ = false;
    bool asked_ = false;  // the planners gave their rays
    long answered_ = 0, missed_ = 0;
};

}  // namespace ardun
