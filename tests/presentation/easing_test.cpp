// Easing curves the tween suite leaves out, and the quarter points that tell the two halves
// of the in-out curves apart.
#include "platform/tween/easing.hpp"

#include <gtest/gtest.h>

namespace ardun {
namespace {

TEST(EasingCurves, RemainingCurvesAndInOutQuarters) {
    struct Case {
        Ease curve;
        float t, expected;
    };
    // At a quarter the first half gives 2t² = 0.125 for InOutQuad and 8t⁴ = 0.03125 for
    // InOutQuart; at three quarters the second half gives one minus that. At 0.5 the halves meet,
    // so a mix-up would not show there.
    const Case cases[] = {
        {Ease::OutQuad, 0, 0},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutQuad, 1, 1},
        {Ease::InCubic, 0, 0},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::InCubic, 1, 1},
        {Ease::InOutQuad, 0, 0},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InOutQuad, 1, 1},
        {Ease::InOutQuart, 0.25f, 0.03125f},
        {Ease::InOutQuart, 0.75f, 0.96875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << int(c.curve) << " at " << c.t);
        EXPECT_NEAR(ease(c.curve, c.t), c.expected, 1e-5);
    }
}

TEST(EasingCurves, BackCurvesDipAndOvershootByTenPercent) {
    // The starting values are beaten by the first samples that matter: InBack starts at 0, below
    // 1, and OutBack rises above 0.
    float low = 1, lowAt = 0, high = 0, highAt = 0;
    // Steps of 0.001 are fine enough to place the extremes within 0.01. OutBack mirrors InBack, so
    // its peak is at 1 - 0.42 = 0.58.
    for (int i = 0; i <= 1000; ++i) {
        const float t = i / 1000.0f;
        const float in = ease(Ease::InBack, t), out = ease(Ease::OutBack, t);
        if (in < low) {
            low = in;
            lowAt = t;
        }
        if (out > high) {
            high = out;
            highAt = t;
        }
    }
    EXPECT_NEAR(low, -0.1f, 1e-3);
    EXPECT_NEAR(lowAt, 0.42f, 0.01f);
    EXPECT_NEAR(high, 1.1f, 1e-3);
    EXPECT_NEAR(highAt, 0.58f, 0.01f);
}

}  // namespace
}  // namespace ardun
