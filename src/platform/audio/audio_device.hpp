// The audio output and its listener.
//
// Default plays on the system's output device. Where none can be opened the device falls back
// to OpenAL Soft's null output, which mixes in real time and discards the sound; see
// audio_core.cpp for how that backend is chosen. Loopback renders on demand into the caller's
// buffer (tests). Silent uses no OpenAL at all: sources still keep their play state and play
// position, advanced by update().
//
// Clocks: sources on a real or null device advance in real time. Sources without a voice
// (Silent mode, or more playing sources than voices) advance by update(dt), except in Loopback
// mode, where render() is the only clock for every source and update() only does housekeeping.
//
// Coordinates are the game's (x right, y up, z forward); conversion to OpenAL's axes happens
// inside. All calls belong on one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"

namespace ardun {

namespace audio_detail {
class AudioCore;
}

enum class AudioMode { Closed, Default, Loopback, Silent };

struct AudioOptions {
    int sampleRate = 44100;  // loopback output rate
    int maxVoices = 32;      // sources that sound at once (at most 256); others are virtual
};

class AudioDevice {
  public:
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the output (closing any earlier one). Default always succeeds, falling back to the
    // null output or, failing that too, to Silent; mode() tells what was opened. Loopback returns
    // false if the loopback extension is unavailable, leaving the device Silent.
    bool open(AudioMode mode, const AudioOptions& options = {});
    // Releases the output. Sources keep their state and get voices again on the next open.
    void close();

    AudioMode mode() const;
    // Human-readable name of the output in use ("silent" without OpenAL).
    std::string outputName() const;
    // Sources that can sound at once (0 in Silent mode).
    int voiceCount() const;
    int sampleRate() const;

    void setListenerPosition(Vec3 position);
    void setListenerRotation(Quat rotation);
    void setListenerVelocity(Vec3 velocity);
    Vec3 listenerPosition() const;
    Quat listenerRotation() const;
    Vec3 listenerVelocity() const;

    // Global volume, clamped to 0..1 (0 mutes everything).
    void setVolume(float volume);
    float volume() const;

    // Once a frame with the frame's real (unscaled) time: advances voiceless sources, frees the
    // voices of finished sources and hands free voices to playing sources that lack one.
    void update(float dt);

    // Loopback only: mixes `frames` stereo frames and returns them interleaved (left, right)
    // as floats, advancing every source by frames / sampleRate seconds. Other modes return an
    // empty vector.
    std::vector<float> render(int frames);

  private:
    std::shared_ptr<audio_detail::AudioCore> core_;
    friend class AudioSource;
};

}  // namespace ardun
