// The automatic render scale against simulated machines whose frames cost a fixed part plus
// a part that grows with the pixels drawn (the square of the scale), with and without vsync.
#include "platform/present/render_scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ardun {
namespace {

struct Machine {
    const char* name;
    float fixedMs;       // game, physics, interface: the same at any scale
    float fillMs;        // the 3D scene's pixels at scale 1
    float lowest;        // the scale it should settle at or above ...
    float highest;       // ... and at or below
    bool vsync = false;  // frames wait for the next 60 Hz refresh
};

// Runs `seconds` of frames; returns the work times of the last five seconds (milliseconds).
std::vector<float> run(RenderScaleGovernor& governor, const Machine& m, float seconds) {
    std::vector<float> times;
    float scale = governor.scale();
    const float refreshMs = 1000.0f / 60;
    for (float t = 0; t < seconds;) {
        const float work = m.fixedMs + m.fillMs * scale * scale;
        const float frame = m.vsync ? std::ceil(work / refreshMs) * refreshMs : work;
        t += frame / 1000;
        if (t > seconds - 5) times.push_back(work);
        scale = governor.observe(frame / 1000, (frame - work) / 1000);
    }
    return times;
}

float median(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(RenderScale, SettlesWhereFramesFitAndClimbsBackWhenTheyGetCheap) {
    const Machine machines[] = {
        {"fast GPU", 3, 4, 1, 1},
        {"a little slow", 6, 12, 0.8f, 0.95f},
        {"fill-bound, 1080p", 5, 30, 0.5f, 0.7f},
        // The fixed part alone is over budget: the scale stops at its floor and no lower.
        {"slow everywhere", 20, 10, 0.5f, 0.5f},
        // Paced by vsync, a frame of 60 Hz is on time however long it waited.
        {"fast GPU, vsync", 3, 4, 1, 1, true},
        {"fill-bound, vsync", 5, 30, 0.5f, 0.7f, true},
    };
    for (const Machine& m : machines) {
        RenderScaleGovernor governor;
        const std::vector<float> settled = run(governor, m, 30);
        EXPECT_GE(governor.scale(), m.lowest) << m.name;
        EXPECT_LE(governor.scale(), m.highest) << m.name;
        EXPECT_GE(governor.scale(), RenderScaleGovernor::kAutomaticMinimum) << m.name;
        if (m.fixedMs < 14)
            EXPECT_LT(median(settled), 1000 * RenderScaleGovernor::kFrameBudget) << m.name;
        // Settled means settled: no step in the last five seconds.
        const float before = governor.scale();
        run(governor, m, 5);
        EXPECT_EQ(governor.scale(), before) << m.name;
    }
    // When the load goes (a menu after the race), the scale comes back to 1.
    RenderScaleGovernor governor;
    run(governor, {"race", 5, 30, 0, 1}, 20);
    EXPECT_LT(governor.scale(), 0.8f);
    run(governor, {"menu", 2, 3, 0, 1}, 20);
    EXPECT_EQ(governor.scale(), 1.0f);
    EXPECT_LT(governor.lowest(), 0.8f);
}

TEST(RenderScale, LoadsAndPausesSayNothingAndAFixedScaleStays) {
    RenderScaleGovernor automatic;
    for (int i = 0; i < 600; ++i) automatic.observe(i % 10 ? 0.008f : 2.0f);  // a load a second
    EXPECT_EQ(automatic.scale(), 1.0f);

    RenderScaleGovernor fixed(0.7f);
    for (int i = 0; i < 600; ++i) fixed.observe(0.05f);
    EXPECT_FALSE(fixed.automatic());
    EXPECT_FLOAT_EQ(fixed.scale(), 0.7f);
    EXPECT_EQ(RenderScaleGovernor(3.0f).scale(), 1.0f);
    EXPECT_EQ(RenderScaleGovernor(0.0f).scale(), 0.25f);
}

}  // namespace
}  // namespace ardun
