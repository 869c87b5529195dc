// Private to the audio module: the state shared by a device and its sources, and the OpenAL
// calls behind them.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/core/math.hpp"

namespace ardun::audio_detail {

enum class PlayState { Stopped, Playing, Paused };

struct SourceState {
    AudioClip clip;
    bool loop = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    float spatialBlend = 0.0f;
    Vec3 position;
    Vec3 velocity;
    PlayState play = PlayState::Stopped;
    double time = 0.0;        // play position while the source has no voice
    int voice = -1;           // index into the core's voices, -1 when virtual
    std::uint64_t order = 0;  // when play() was last called; earlier gets a free voice first
};

class AudioCore {
  public:
    ~AudioCore();

    bool open(AudioMode mode, const AudioOptions& options);
    void close();
    AudioMode mode() const { return mode_; }
    std::string outputName() const;
    int voiceCount() const { return static_cast<int>(voices_.size()); }
    int sampleRate() const { return sampleRate_; }

    void setListener(Vec3 position, Quat rotation, Vec3 velocity);
    Vec3 listenerPosition() const { return listenerPosition_; }
    Quat listenerRotation() const { return listenerRotation_; }
    Vec3 listenerVelocity() const { return listenerVelocity_; }
    void setVolume(float volume);
    float volume() const { return volume_; }

    void update(float dt);
    std::vector<float> render(int frames);

    void add(SourceState* s) { sources_.push_back(s); }
    void remove(SourceState* s);
    void play(SourceState& s);
    void stop(SourceState& s);
    void pause(SourceState& s);
    bool isPlaying(SourceState& s);
    double time(SourceState& s);
    void setTime(SourceState& s, double seconds);
    // Pushes the source's settings to its voice, if it has one.
    void apply(SourceState& s);

  private:
    struct CachedBuffer {
        std::weak_ptr<const AudioClip::Data> clip;
        ALuint buffer = 0;
    };

    bool usesOpenAl() const { return context_ != nullptr; }
    void makeCurrent();
    void advanceVirtual(double seconds);
    void housekeeping();
    // Refreshes a voiced source's state from OpenAL; frees the voice once the clip has ended.
    void poll(SourceState& s);
    bool giveVoice(SourceState& s);
    void takeVoice(SourceState& s);
    void applyPlacement(SourceState& s);
    void applyListener();
    ALuint bufferFor(const AudioClip& clip);
    void purgeBuffers();

    AudioMode mode_ = AudioMode::Closed;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples_ = nullptr;
    bool floatBuffers_ = false;
    int sampleRate_ = 0;
    std::string outputName_;

    std::vector<ALuint> voices_;
    std::vector<SourceState*> voiceOwner_;
    std::vector<SourceState*> sources_;
    std::unordered_map<const void*, CachedBuffer> buffers_;
    std::uint64_t nextOrder_ = 0;

    Vec3 listenerPosition_;
    Quat listenerRotation_;
    Vec3 listenerVelocity_;
    float volume_ = 1.0f;
};

}  // namespace ardun::audio_detail
