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
// ... or whose median whole frame, vsync wait included, is this much over the budget.
constexpr float kMissedRefresh = 1.5f;
// A window with its median under this share and its 90th percentile within the budget has
// time to spare; after kCalmWindows of them in a row the scale climbs a step.
constexpr float kSpareMedian = 0.6f;
constexpr int kCalmWindows = 4;
constexpr float kStep = 0.05f;
constexpr int kSettleFrames = 5;

}  // namespace

RenderScaleGovernor::RenderScaleGovernor(std::optional<float> fixed)
    : automatic_(!fixed),
      scale_(fixed && std::isfinite(*fixed) ? std::clamp(*fixed, 0.25f, 1.0f) : 1.0f),
      lowest_(scale_) {}

float RenderScaleGovernor::observe(float frameSeconds, float vsyncWaitSeconds) {
    if (!automatic_ || !std::isfinite(frameSeconds) || frameSeconds <= 0 ||
        frameSeconds > kOutlierSeconds || !std::isfinite(vsyncWaitSeconds))
        return scale_;
    if (settle_ > 0) {
        --settle_;
        return scale_;
    }
    work_[std::size_t(count_)] = std::max(0.0f, frameSeconds - vsyncWaitSeconds);
    frames_[std::size_t(count_++)] = frameSeconds;
    if (count_ == kWindow) {
        judgeWindow();
        count_ = 0;
    }
    return scale_;
}

void RenderScaleGovernor::judgeWindow() {
    std::sort(work_.begin(), work_.end());
    std::sort(frames_.begin(), frames_.end());
    const float median = work_[kWindow / 2];
    const float tail = work_[kWindow * 9 / 10];
    // Paced by vsync, a frame that misses a refresh waits for the next: it takes two.
    const bool missingRefreshes = frames_[kWindow / 2] > kMissedRefresh * kFrameBudget;
    const float before = scale_;
    if (median > kSlowMedian * kFrameBudget || tail > kSlowTail * kFrameBudget ||
        missingRefreshes) {
        calmWindows_ = 0;
        // Far over, straight to about the scale that fits if drawing pixels were all the
        // frame did (it is not, so it may take a step or two more): a big window settles
        // within a second or two instead of stuttering through ten steps.
        const float worst = std::max({median, tail / kSlowTail, frames_[kWindow / 2]});
        const float fit = scale_ * std::sqrt(kSlowMedian * kFrameBudget * 0.85f / worst);
        scale_ =
            std::max(kAutomaticMinimum, std::min(scale_ - kStep, std::floor(fit / kStep) * kStep));
    } else if (median < kSpareMedian * kFrameBudget && tail <= kFrameBudget &&
               frames_[kWindow * 9 / 10] <= kMissedRefresh * kFrameBudget) {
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
