// The SoundTest scene's start beep through the Presentation's loopback output: its pitch
// shows in the frequency actually mixed, and every source and every load of the scene plays
// the one synthesized clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_loader.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/present.hpp"
#include "platform/present/presentation.hpp"

namespace ardun {
namespace {

constexpr int kRate = 44100;
constexpr double kGoHz = 1320;  // the "go" beep's fundamental; its overtones add no crossings

// Sign changes of the left channel per second, halved: the frequency of a clean tone.
double measuredHz(const std::vector<float>& stereo) {
    int crossings = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2)
        crossings += (stereo[i - 2] < 0) != (stereo[i] < 0);
    return crossings / (2.0 * double(stereo.size() / 2) / kRate);
}

float peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::abs(v));
    return p;
}

TEST(LoopbackSound, DoublePitchDoublesTheMixedFrequency) {
    registerPresentComponents();
    AudioListener::setGlobalVolume(1);
    std::string error;
    auto p = Presentation::open({.headless = true, .audioMode = AudioMode::Loopback}, &error);
    if (!p) GTEST_SKIP() << error;
    ASSERT_EQ(p->audio().sampleRate(), kRate);
    Runtime rt;
    rt.addSystem(p.get());
    SceneLoader loader(PRESENTATION_TEST_DATA "/scenes");
    loader.install(rt);
    ASSERT_TRUE(rt.loadSceneNow("SoundTest", &error)) << error;
    auto& beep = *rt.scene().find("Beep")->getComponent<AudioSourceComponent>();

    double hz[3] = {};
    for (float pitch : {1.0f, 2.0f}) {
        SCOPED_TRACE(pitch);
        beep.pitch = pitch;
        beep.play();
        rt.runFrame(1.0f / 60);
        p->audio().render(kRate / 50);  // past the fade-in
        // 0.2 s: inside the beep's 0.6 s (0.3 s at double speed) before its fade-out.
        const std::vector<float> block = p->audio().render(kRate / 5);
        EXPECT_GT(peak(block), 0.1f) << "the beep sounds";
        hz[int(pitch)] = measuredHz(block);
        beep.stop();
        rt.runFrame(1.0f / 60);
        p->audio().render(kRate / 10);
    }
    EXPECT_NEAR(hz[1], kGoHz, kGoHz * 0.02);
    EXPECT_NEAR(hz[2], 2 * kGoHz, kGoHz * 0.04);
    EXPECT_NEAR(hz[2] / hz[1], 2.0, 0.03);
    rt.removeSystem(p.get());
}

TEST(LoopbackSound, OneClipServesEverySourceAndEveryLoad) {
    registerPresentComponents();
    AudioListener::setGlobalVolume(1);
    std::string error;
    auto p = Presentation::open({.headless = true, .audioMode = AudioMode::Loopback}, &error);
    if (!p) GTEST_SKIP() << error;
    Runtime rt;
    rt.addSystem(p.get());
    SceneLoader loader(PRESENTATION_TEST_DATA "/scenes");
    loader.install(rt);
    const auto source = [&](const char* name) -> AudioSourceComponent& {
        return *rt.scene().find(name)->getComponent<AudioSourceComponent>();
    };

    ASSERT_TRUE(rt.loadSceneNow("SoundTest", &error)) << error;
    const AudioClip clip = source("Beep").clip;
    EXPECT_EQ(source("Echo").clip, clip) << "one set of samples for both sources";
    // Both play at once; stopping one leaves the other sounding at its own pitch.
    source("Beep").play();
    source("Echo").play();
    rt.runFrame(1.0f / 60);
    p->audio().render(kRate / 50);
    EXPECT_GT(peak(p->audio().render(kRate / 20)), 0.1f);
    source("Beep").stop();
    rt.runFrame(1.0f / 60);
    const std::vector<float> echo = p->audio().render(kRate / 10);
    EXPECT_GT(peak(echo), 0.1f) << "the echo keeps playing";
    EXPECT_NEAR(measuredHz(echo), 2 * kGoHz, kGoHz * 0.04);
    source("Echo").stop();
    rt.runFrame(1.0f / 60);
    p->audio().render(kRate / 10);

    // A second load takes the same clip, and it still plays after the first scene is gone.
    ASSERT_TRUE(rt.loadSceneNow("SoundTest", &error)) << error;
    EXPECT_EQ(source("Beep").clip, clip);
    source("Beep").play();
    rt.runFrame(1.0f / 60);
    p->audio().render(kRate / 50);
    const std::vector<float> again = p->audio().render(kRate / 5);
    EXPECT_GT(peak(again), 0.1f);
    EXPECT_NEAR(measuredHz(again), kGoHz, kGoHz * 0.02);
    rt.removeSystem(p.get());
}

}  // namespace
}  // namespace ardun
