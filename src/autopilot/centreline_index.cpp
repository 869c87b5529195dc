#include "autopilot/centreline_index.hpp"

#include <algorithm>

#include "trackgen/track.hpp"

namespace ardun {
namespace {

// Segments per box: small enough to skip most of a search window, large enough that the box
// tests cost little next to the segments they pass over.
constexpr std::size_t kRun = 8;
// Every box grows by this much and a run is passed over only when its box is farther than
// the best so far by this factor, which leaves float rounding no room to matter.
constexpr float kBoxMargin = 0.1f;
constexpr float kSkipFactor = 1.01f;

float boxDistanceSquared(Vec3 lo, Vec3 hi, Vec3 p) {
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void CentrelineIndex::build(const trackgen::TrackBuild& track) {
    track_ = &track;
    hash_ = track.hash;
    stations_ = track.stations.size();
    boxes_.clear();
    const std::size_t count = stations_;
    const Vec3 margin{kBoxMargin, kBoxMargin, kBoxMargin};
    for (std::size_t first = 0; first < count; first += kRun) {
        const std::size_t last = std::min(first + kRun, count);  // end station of the run
        Vec3 lo = track.stations[first].position, hi = lo;
        for (std::size_t k = first + 1; k <= last; ++k) {
            const Vec3 p = track.stations[k % count].position;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        boxes_.push_back({lo - margin, hi + margin});
    }
}

bool CentrelineIndex::isFor(const trackgen::TrackBuild& track) const {
    return track_ == &track && hash_ == track.hash && stations_ == track.stations.size();
}

float CentrelineIndex::nearestDistance(Vec3 point) const {
    return nearestDistance(point, 0, track_->length);
}

// TrackBuild::nearestDistance visits the window's segments in order and keeps the first one
// nearest to the point. Here the run in the middle of the window, where the point most likely
// is, goes first; the other runs follow in order, passed over when their box is clearly
// farther than the nearest so far. Among equally near segments the one earliest in the
// window's order still wins, so the answer is the same.
float CentrelineIndex::nearestDistance(Vec3 point, float near, float window) const {
    const trackgen::TrackBuild& track = *track_;
    const auto& stations = track.stations;
    const std::size_t count = stations.size();
    if (count == 0) return 0;
    const float length = track.length;
    float step = length / static_cast<float>(count);
    // Stations from `near - window` to `near + window`, or the whole lap.
    long span = window >= length * 0.5f ? static_cast<long>(count)
                                        : static_cast<long>(window / step) * 2 + 2;
    long first = window >= length * 0.5f ? 0 : static_cast<long>(track.wrap(near - window) / step);
    auto stationAt = [&](long i) {
        return static_cast<std::size_t>((first + i) % static_cast<long>(count));
    };

    float best = 1e30f, bestAt = 0;
    long bestIndex = -1;
    // Segments at window positions [begin, end), all in one run.
    auto scan = [&](long begin, long end) {
        std::size_t k = stationAt(begin);
        for (long i = begin; i < end; ++i, ++k) {
            Vec3 a = stations[k].position;
            Vec3 ab = stations[k + 1 == count ? 0 : k + 1].position - a;
            float t =
                std::clamp(dot(point - a, ab) / std::max(ab.lengthSquared(), 1e-12f), 0.0f, 1.0f);
            float d2 = (a + ab * t - point).lengthSquared();
            if (d2 < best || (d2 == best && bestIndex >= 0 && i < bestIndex)) {
                best = d2;
                bestAt = (static_cast<float>(k) + t) * step;
                bestIndex = i;
            }
        }
    };
    // The run holding window position i, cut to the window: [begin, end).
    auto runAround = [&](long i, long& begin, long& end) {
        const std::size_t k = stationAt(i);
        const std::size_t runStart = k - k % kRun;
        const std::size_t runEnd = std::min(runStart + kRun, count);
        begin = std::max(0L, i - static_cast<long>(k - runStart));
        end = std::min(span, i + static_cast<long>(runEnd - k));
    };
    auto farther = [&](long i) {
        const Box& box = boxes_[stationAt(i) / kRun];
        // Never true for a point with NaN in it, so such a search passes over nothing.
        return boxDistanceSquared(box.lo, box.hi, point) > best * kSkipFactor;
    };

    long seedBegin = 0, seedEnd = 0;
    runAround(span / 2, seedBegin, seedEnd);
    scan(seedBegin, seedEnd);
    for (long i = 0; i < span;) {
        long begin, end;
        runAround(i, begin, end);
        if (begin != seedBegin && !farther(i)) scan(begin, end);
        i = end;
    }
    return track.wrap(bestAt);
}

Vec3 CentrelineIndex::tangentAt(float distance) const {
    const trackgen::TrackBuild& track = *track_;
    const auto& stations = track.stations;
    if (stations.empty()) return {};
    const std::size_t count = stations.size();
    float s = track.wrap(distance);
    float step = track.length / static_cast<float>(count);
    auto k = std::min(static_cast<std::size_t>(s / step), count - 1);
    float f = std::clamp(s / step - static_cast<float>(k), 0.0f, 1.0f);
    const Vec3 a = stations[k].forward;
    const Vec3 b = stations[k + 1 == count ? 0 : k + 1].forward;
    return (a + (b - a) * f).normalized();
}

}  // namespace ardun
