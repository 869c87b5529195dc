// A sound source playing one clip. Sources belong to a device; they may outlive it (they then
// keep their state and stay silent). Sources beyond the device's voice count play virtually:
// they keep their play state and position but make no sound until a voice is free.
//
// Spatial blend mixes between a 2D sound (0: at the listener's head, no panning or distance
// fall-off) and a fully positional one (1). In between, the source is placed along the line
// from the listener to its true position, at `blend` times its true distance, so panning and
// fall-off fade in together. Distance fall-off is minDistance / distance beyond minDistance,
// held constant beyond maxDistance. Doppler shift applies to fully positional sources only.
// A moved-from source may only be destroyed or assigned to.
#pragma once

#include <memory>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/math.hpp"

namespace ardun {

class AudioDevice;

namespace audio_detail {
class AudioCore;
struct SourceState;
}  // namespace audio_detail

class AudioSource {
  public:
    explicit AudioSource(AudioDevice& device);
    ~AudioSource();
    AudioSource(AudioSource&&) noexcept;
    AudioSource& operator=(AudioSource&&) noexcept;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Changing the clip stops the source.
    void setClip(const AudioClip& clip);
    const AudioClip& clip() const;

    void setLoop(bool loop);
    bool loop() const;
    void setVolume(float volume);  // clamped to 0..1
    float volume() const;
    void setPitch(float pitch);  // playback speed factor, at least 0
    float pitch() const;
    void setMinDistance(float distance);  // full volume up to here, at least 0
    float minDistance() const;
    void setMaxDistance(float distance);  // no further fall-off beyond here
    float maxDistance() const;
    void setSpatialBlend(float blend);  // clamped to 0..1
    float spatialBlend() const;
    void setPosition(Vec3 position);
    Vec3 position() const;
    void setVelocity(Vec3 velocity);
    Vec3 velocity() const;

    // Starts from the beginning, or resumes where pause() left off. No clip: nothing happens.
    void play();
    // Stops and rewinds to the start.
    void stop();
    // Holds the position; play() resumes. Paused sources do not count as playing.
    void pause();
    bool isPlaying() const;
    bool isPaused() const;
    // Play position in seconds within the clip.
    double time() const;
    void setTime(double seconds);
    // Whether the source currently sounds on a voice of the device (false when virtual).
    bool hasVoice() const;

  private:
    std::shared_ptr<audio_detail::AudioCore> core_;
    std::unique_ptr<audio_detail::SourceState> state_;
};

}  // namespace ardun
