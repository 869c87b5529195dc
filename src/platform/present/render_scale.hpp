// The render scale frame by frame: a fixed one, or an automatic one that drops while frames
// run long and climbs back once they have time to spare. A software rasteriser spends most
// of a frame filling pixels, so a 0.8 scale (64 % of the pixels) is often the difference
// between a smooth 60 frames a second and a stutter; a fast GPU never leaves 1.
//
//   RenderScaleGovernor governor;          // automatic
//   renderer.setRenderScale(governor.observe(secondsSinceLastFrame));
#pragma once

#include <array>
#include <optional>

namespace ardun {

class RenderScaleGovernor {
  public:
    static constexpr float kFrameBudget = 1.0f / 60.0f;
    // The automatic scale stays at or above this: lower, the road's edges and the cars
    // blur past reading.
    static constexpr float kAutomaticMinimum = 0.5f;
    static constexpr int kWindow = 20;  // frames judged together, a third of a second at 60 Hz

    // `fixed`: always that scale (clamped to 0.25..1); unset: automatic, starting at 1.
    explicit RenderScaleGovernor(std::optional<float> fixed = std::nullopt);

    // The wall time of the frame just drawn and how much of it went on waiting for the
    // screen's refresh; returns the scale to draw the next one at. A frame paced by vsync
    // is judged by its work, and as slow only when it misses refreshes.
    float observe(float frameSeconds, float vsyncWaitSeconds = 0);

    float scale() const { return scale_; }
    bool automatic() const { return automatic_; }
    // The lowest scale drawn at so far.
    float lowest() const { return lowest_; }

  private:
    void judgeWindow();

    bool automatic_;
    float scale_ = 1;
    float lowest_ = 1;
    std::array<float, kWindow> work_{};    // frame minus vsync wait
    std::array<float, kWindow> frames_{};  // whole frames
    int count_ = 0;
    int settle_ = 0;       // frames left out after a change, while the new size settles
    int calmWindows_ = 0;  // windows in a row with time to spare
};

}  // namespace ardun
