// Fast per-frame centreline queries for the autopilot, with exactly the answers of the
// track's own queries (TrackBuild::nearestDistance and tangentAt): the same stations, visited
// in the same order with the same arithmetic, so a craft driven by them drives the same.
//
// The nearest-point search keeps a box around each run of centreline segments and passes
// over a run whose box lies clearly farther away than the nearest point found so far; such a
// run cannot change the answer. The tangent is interpolated without the rest of the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/math.hpp"

namespace ardun::trackgen {
struct TrackBuild;
}

namespace ardun {

class CentrelineIndex {
  public:
    // Indexes `track`, which must outlive the index and stay unchanged while it is used.
    void build(const trackgen::TrackBuild& track);
    // Whether the index was built for this very track (same object, same build).
    bool isFor(const trackgen::TrackBuild& track) const;

    // TrackBuild::nearestDistance(point) and (point, near, window).
    float nearestDistance(Vec3 point) const;
    float nearestDistance(Vec3 point, float near, float window) const;
    // TrackBuild::tangentAt(distance).
    Vec3 tangentAt(float distance) const;

  private:
    struct Box {
        Vec3 lo, hi;
    };

    const trackgen::TrackBuild* track_ = nullptr;
    std::uint64_t hash_ = 0;
    std::size_t stations_ = 0;
    std::vector<Box> boxes_;  // boxes_[b] holds segments b * kRun ... b * kRun + kRun - 1
};

}  // namespace ardun
