/*
 * Checks properties of the synthesized sound clips rather than exact samples, so a sound can be
 * retuned without rewriting the tests. Clips are looked up by name or taken from the full set,
 * then measured for level, length, seams and rough pitch.
 */
#include "platform/audio/synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ardun {
namespace {

// Estimates pitch in hertz. A plain tone changes sign twice per cycle, hence the division by 2:
// 880 changes in one second give 440. The clip must not be empty, since its length is a divisor.
double zeroCrossingRate(const AudioClip& clip) {
    auto s = clip.samples();
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / (2.0 * clip.lengthSeconds());
}

TEST(Synth, EveryClipIsAudibleBoundedAndEndsQuietly) {
    for (std::string_view name : synthClipNames()) {
        SCOPED_TRACE(std::string(name));
        std::optional<AudioClip> clip = synthClip(name);
        ASSERT_TRUE(clip.has_value());
        ASSERT_FALSE(clip->empty());
        EXPECT_EQ(clip->sampleRate(), 44100);
        float top = 0.0f;
        for (float v : clip->samples()) {
            ASSERT_TRUE(std::isfinite(v));
            top = std::max(top, std::abs(v));
        }
        EXPECT_LE(top, 1.0f);
        EXPECT_GT(top, 0.3f);
        // The engine clip is exempt because it loops: it has to join end to start, not fade out,
        // and the next test checks that.
        if (name != "engine") {
            EXPECT_LT(std::abs(clip->samples().front()), 0.01f);
            EXPECT_LT(std::abs(clip->samples().back()), 0.01f);
        }
    }
    EXPECT_FALSE(synthClip("horn").has_value());
}

TEST(Synth, EngineLoopHasNoSeam) {
    for (int rate : {44100, 22050}) {
        AudioClip engine = *synthClip("engine", rate);
        auto s = engine.samples();
        EXPECT_DOUBLE_EQ(engine.lengthSeconds(), 1.0);
        float largestStep = 0.0f;
        for (std::size_t i = 1; i < s.size(); ++i) {
            largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
        }
        // When the clip repeats, its last sample is followed by its first; that step may be no
        // larger than the biggest one inside the clip, or the loop would click.
        EXPECT_LE(std::abs(s.front() - s.back()), largestStep) << rate;
    }
}

TEST(Synth, ClipsAreDistinctAndBeepsDifferAsIntended) {
    SynthClips clips = synthesizeClips();
    // Compares the pairs 0-1, 0-2 and 1-2, so no two crash sounds may be identical.
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            auto sa = clips.crashes[a].samples();
            auto sb = clips.crashes[b].samples();
            EXPECT_FALSE(std::equal(sa.begin(), sa.end(), sb.begin(), sb.end())) << a << b;
        }
    }
    EXPECT_GT(clips.goBeep.lengthSeconds(), 2 * clips.countdownBeep.lengthSeconds());
    EXPECT_GT(zeroCrossingRate(clips.goBeep), zeroCrossingRate(clips.countdownBeep));
    EXPECT_LT(clips.click.lengthSeconds(), 0.1);
    EXPECT_EQ(clips.engine, *synthClip("engine"));  // made once, shared
}

}  // namespace
}  // namespace ardun
