/*
 * Exercises audio playback through sources attached to a device, using generated sine tones and no
 * sound files. In loopback mode the tests pull mixed samples out with render, which also moves
 * playback time on, so both the sound and the clock can be checked without speakers. In silent
 * mode render returns nothing and update moves the clock. The parameterized tests run the same
 * play, pause and loop checks in both modes, and the remaining ones cover voice limits and sources
 * that outlive a closed or destroyed device.
 */
#include "platform/audio/audio_device.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_source.hpp"

namespace ardun {

// GoogleTest finds this by argument-dependent lookup, so it must sit in the enum's own namespace
// and not in the anonymous one below. The text also becomes the suffix of the parameterized test
// names. The table is indexed by the enum's value, so its order must follow the enum's.
void PrintTo(AudioMode mode, std::ostream* os) {
    constexpr const char* names[] = {"Closed", "Default", "Loopback", "Silent"};
    *os << names[static_cast<int>(mode)];
}

namespace {

constexpr int kRate = 44100;

// Makes a mono sine with a peak of 0.5, well above the 0.1 the tests take as audible. At 440 Hz,
// clips of 0.5, 1 or 2 seconds hold whole cycles, so looping them adds no jump.
AudioClip tone(double seconds, double hz = 440.0) {
    std::vector<float> s(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    }
    return AudioClip::fromFloat(std::move(s), kRate, "tone");
}

// Returns the largest absolute sample, and 0 for an empty block, so a silence check should be
// paired with one that proves samples do arrive.
float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float v : samples) p = std::max(p, std::abs(v));
    return p;
}

// Energy of the left and right channels of an interleaved stereo block.
std::pair<double, double> channelEnergy(const std::vector<float>& s) {
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        left += s[i] * s[i];
        right += s[i + 1] * s[i + 1];
    }
    return {left, right};
}

// Converts seconds to sample frames, rounding down: 0.25 s gives 11025 frames, which is 22050
// floats in stereo.
int frames(double seconds) { return static_cast<int>(seconds * kRate); }

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value.
std::unique_ptr<AudioDevice> loopback(int maxVoices = 32) {
    auto device = std::make_unique<AudioDevice>();
    EXPECT_TRUE(device->open(AudioMode::Loopback, {kRate, maxVoices}));
    EXPECT_EQ(device->mode(), AudioMode::Loopback);
    return device;
}

TEST(AudioLoopback, SoundWhilePlayingSilenceAfterStop) {
    auto device = loopback();
    AudioSource source(*device);
    source.setClip(tone(1.0));
    EXPECT_TRUE(device->render(frames(0.05)).size() == static_cast<std::size_t>(frames(0.05)) * 2);

    source.play();
    EXPECT_GT(peak(device->render(frames(0.1))), 0.1f);
    source.stop();
    // This block is thrown away, so the exact zero check below covers only output from after the
    // stop has had time to take effect.
    device->render(1024);
    EXPECT_EQ(peak(device->render(frames(0.1))), 0.0f);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0);
}

TEST(AudioLoopback, GlobalVolumeZeroMutesAndOneRestores) {
    auto device = loopback();
    AudioSource source(*device);
    source.setClip(tone(1.0));
    source.setLoop(true);
    source.play();
    device->setVolume(0.0f);
    device->render(1024);
    EXPECT_EQ(peak(device->render(frames(0.1))), 0.0f);
    // Muting must not stop the source: it keeps playing, which is why raising the volume again is
    // enough to hear it.
    EXPECT_TRUE(source.isPlaying());

    device->setVolume(1.0f);
    device->render(1024);
    EXPECT_GT(peak(device->render(frames(0.1))), 0.1f);
    // A volume above the range is expected to be clamped to 1.
    device->setVolume(7.0f);
    EXPECT_EQ(device->volume(), 1.0f);
}

TEST(AudioLoopback, PositionPansInGameAxes) {
    auto device = loopback();
    AudioSource source(*device);
    source.setClip(tone(1.0));
    source.setLoop(true);
    source.setPosition({5, 0, 0});
    source.play();

    struct Case {
        float blend;
        float listenerYaw;
        int louder;  // +1 right, -1 left, 0 even
    };
    // The source sits 5 units along +x: to the right of an unturned listener, to the left after a
    // half turn about the up axis, and centred when the blend is 0 and position no longer counts.
    for (Case c : {Case{1.0f, 0.0f, +1}, Case{1.0f, 180.0f, -1}, Case{0.0f, 0.0f, 0}}) {
        source.setSpatialBlend(c.blend);
        device->setListenerRotation(Quat::angleAxis(c.listenerYaw, Vec3::up()));
        // Drops the frames in which the new blend and rotation are still taking effect, so the
        // energies measured next belong to this case alone.
        device->render(2048);
        auto [left, right] = channelEnergy(device->render(frames(0.1)));
        // Runs from -1, all left, to +1, all right. Multiplying by the expected sign lets one
        // check serve both sides; 0.3 means the louder side has about 1.86 times the energy of the
        // other.
        const double balance = (right - left) / (right + left);
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " yaw " << c.listenerYaw);
        if (c.louder == 0) {
            EXPECT_NEAR(balance, 0.0, 0.01);
        } else {
            EXPECT_GT(balance * c.louder, 0.3);
        }
    }
}

// Play-state behaviour must be the same whether OpenAL mixes or the layer only keeps time.
class PlayState : public testing::TestWithParam<AudioMode> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(device.open(GetParam(), {kRate, 32}));
        // Opening can succeed in a mode other than the one requested, and the test would then
        // cover the wrong one.
        ASSERT_EQ(device.mode(), GetParam());
    }
    // Moves playback on by the given time in whichever way the mode allows: rendering frames for
    // loopback, passing elapsed time to update for silent.
    void advance(double seconds) {
        if (GetParam() == AudioMode::Loopback) {
            device.render(frames(seconds));
        } else {
            device.update(static_cast<float>(seconds));
        }
    }
    AudioDevice device;
};

TEST_P(PlayState, DoublePitchFinishesInHalfTheTime) {
    AudioSource source(device);
    source.setClip(tone(1.0));
    source.setPitch(2.0f);
    source.play();
    advance(0.4);
    EXPECT_TRUE(source.isPlaying());
    // 0.4 s at double pitch is 0.8 s of clip. The further 0.15 s would reach 1.1 s, past the end
    // of the 1 s clip, so the source stops and its time returns to 0.
    EXPECT_NEAR(source.time(), 0.8, 0.02);
    advance(0.15);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0);
}

TEST_P(PlayState, LoopKeepsPlayingAcrossManyLengths) {
    AudioSource source(device);
    source.setClip(tone(0.5));
    source.setLoop(true);
    source.play();
    for (int i = 0; i < 5; ++i) advance(0.3);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.0, 0.02);  // 1.5 s is three whole loops
}

TEST_P(PlayState, PauseHoldsPositionAndPlayResumes) {
    AudioSource source(device);
    source.setClip(tone(1.0));
    source.play();
    advance(0.3);
    source.pause();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_TRUE(source.isPaused());
    advance(0.5);
    EXPECT_NEAR(source.time(), 0.3, 0.02);
    source.play();
    advance(0.2);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.5, 0.02);
    source.play();  // while playing: restart
    EXPECT_NEAR(source.time(), 0.0, 0.02);
}

// Covers two separate states: no clip set at all, and a clip that has been set but holds no
// samples.
TEST_P(PlayState, EmptyClipNeverPlays) {
    AudioSource source(device);
    source.play();
    EXPECT_FALSE(source.isPlaying());
    source.setClip(AudioClip::fromFloat({}, kRate));
    source.play();
    advance(0.1);
    EXPECT_FALSE(source.isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayState, testing::Values(AudioMode::Loopback, AudioMode::Silent),
                         testing::PrintToStringParamName());

// Ten sources share four voices. The first four loop and so keep their voices, while the other six
// are one-shot and only keep time until a voice is freed.
TEST(AudioVoices, ExcessSourcesAreVirtualAndTakeOverFreedVoices) {
    auto device = loopback(4);
    EXPECT_EQ(device->voiceCount(), 4);
    AudioClip clip = tone(1.0);
    std::vector<AudioSource> sources;
    for (int i = 0; i < 10; ++i) {
        sources.emplace_back(*device);
        sources.back().setClip(clip);
        sources.back().setLoop(i < 4);
        sources.back().play();
    }
    device->render(frames(0.25));
    int voiced = 0;
    for (const AudioSource& s : sources) {
        EXPECT_TRUE(s.isPlaying());
        EXPECT_NEAR(s.time(), 0.25, 0.02);
        voiced += s.hasVoice();
    }
    EXPECT_EQ(voiced, 4);
    EXPECT_FALSE(sources[9].hasVoice());

    // Once the looping sources stop, the waiting ones sound from where they had got to.
    for (int i = 0; i < 4; ++i) sources[i].stop();
    device->render(256);
    EXPECT_TRUE(sources[4].hasVoice());
    EXPECT_GT(peak(device->render(frames(0.1))), 0.1f);
    // 0.25 s, then 256 frames (about 0.006 s), then 0.1 s make about 0.36 s. The final 0.7 s takes
    // the one-shot sources past their 1 s end.
    EXPECT_NEAR(sources[4].time(), 0.36, 0.02);
    device->render(frames(0.7));
    for (const AudioSource& s : sources) EXPECT_FALSE(s.isPlaying());
}

// Asks for 1000 voices and starts 600 sources, expecting the device to grant fewer than 600. The
// mode need only be something other than Closed, so the test does not depend on real output
// hardware.
TEST(AudioVoices, MoreSourcesThanTheDeviceGrantsOnTheDefaultOutput) {
    AudioDevice device;
    ASSERT_TRUE(device.open(AudioMode::Default, {kRate, 1000}));
    EXPECT_NE(device.mode(), AudioMode::Closed);
    AudioClip clip = tone(1.0);
    std::vector<AudioSource> sources;
    for (int i = 0; i < 600; ++i) {
        sources.emplace_back(device);
        sources.back().setClip(clip);
        sources.back().setLoop(true);
        sources.back().play();
    }
    device.update(0.1f);
    EXPECT_LT(device.voiceCount(), 600);
    for (const AudioSource& s : sources) EXPECT_TRUE(s.isPlaying());
}

TEST(AudioSilent, SourcesKeepTimeWithoutOpenAl) {
    AudioDevice device;
    ASSERT_TRUE(device.open(AudioMode::Silent));
    EXPECT_EQ(device.voiceCount(), 0);
    EXPECT_TRUE(device.render(256).empty());
    AudioSource source(device);
    source.setClip(tone(1.0));
    source.play();
    // Thirty steps of 1/60 s reach 0.5 s; 31 more make 61/60 s, just past the end of the clip.
    for (int i = 0; i < 30; ++i) device.update(1.0f / 60.0f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.5, 1e-3);
    for (int i = 0; i < 31; ++i) device.update(1.0f / 60.0f);
    EXPECT_FALSE(source.isPlaying());
}

// The source holds its own play state: its time survives close, carries on from 0.5 s to 0.75 s
// after reopening with fewer voices, and its methods must still work once the device is destroyed.
TEST(AudioLifetime, SourcesSurviveCloseReopenAndTheirDevice) {
    auto device = loopback();
    AudioSource source(*device);
    source.setClip(tone(2.0));
    source.setLoop(true);
    source.play();
    device->render(frames(0.5));
    device->close();
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.5, 0.02);

    ASSERT_TRUE(device->open(AudioMode::Loopback, {kRate, 8}));
    device->render(frames(0.25));
    EXPECT_TRUE(source.hasVoice());
    EXPECT_NEAR(source.time(), 0.75, 0.02);

    device.reset();
    source.setVolume(0.5f);
    source.stop();
    source.play();
    EXPECT_TRUE(source.isPlaying());
}

}  // namespace
}  // namespace ardun
