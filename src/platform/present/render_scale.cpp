#include "platform/present/render_scale.hpp"

#include <algorithm>
#include <cmath>

namespace ardun {

namespace {

// Frames longer than this are a scene load, a pause of the process or a dragged window, not
// the cost of drawing; they say nothing about the scale.
constexpr float kOutlierSeconds = 0.25f;
// A window whose median frame takes more than this share of the budget is too slow: the
// rest of the budget is the headroom that keeps the slow frames under a frame and a half.
constexpr float kSlowMedian = 0.85f;
// ... or whose 90th-percentile frame takes more than this share.
constexpr float kSlowTail = 1.4f;
// A window with its median under this share and its 90th percentile within the budget has
// time to spare; after kCalmWindows of them in a row the scale climbs a step.
constexpr float kSpareMedian = 0.6f;
constexpr int kCalmWindows = 4;
constexpr float kStep = 0.05f;
constexpr int kSettleFrames = 10;

}  // namespace

RenderScaleGovernor::RenderScaleGovernor(std::optional<float> fixed)
    : automatic_(!fixed),
      scale_(fixed && std::isfinite(*fixed) ? std::clamp(*fixed, 0.25f, 1.0f) : 1.0f),
      lowest_(scale_) {}

float RenderScaleGovernor::observe(float frameSeconds) {
    if (!automatic_ || !std::isfinite(frameSeconds) || frameSeconds <= 0 ||
        frameSeconds > kOutlierSeconds)
        return scale_;
    if (settle_ > 0) {
        --settle_;
        return scale_;
    }
    window_[std::size_t(count_++)] = frameSeconds;
    if (count_ == kWindow) {
        judgeWindow();
        count_ = 0;
    }
    return scale_;
}

void RenderScaleGovernor::judgeWindow() {
    std::sort(window_.begin(), window_.end());
    const float median = window_[kWindow / 2];
    const float tail = window_[kWindow * 9 / 10];
    const float before = scale_;
    if (median > kSlowMedian * kFrameBudget || tail > kSlowTail * kFrameBudget) {
        calmWindows_ = 0;
        // Far over: two steps at once, so a big window reaches its scale within seconds.
        const float step = median > 1.25f * kFrameBudget ? 2 * kStep : kStep;
        scale_ = std::max(kAutomaticMinimum, scale_ - step);
    } else if (median < kSpareMedian * kFrameBudget && tail <= kFrameBudget) {
        if (++calmWindows_ >= kCalmWindows) {
            calmWindows_ = 0;
            scale_ = std::min(1.0f, scale_ + kStep);
        }
    } else {
        calmWindows_ = 0;
    }
    // Steps of exactly a twentieth, whatever the float sums left behind.
    scale_ = std::round(scale_ / kStep) * kStep;
    if (scale_ != before) settle_ = kSettleFrames;
    lowest_ = std::min(lowest_, scale_);
}

}  // namespace ardun
