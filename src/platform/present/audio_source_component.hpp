// A positional sound on a scene object. The public fields are live: set volume or pitch from
// code and the source follows on the next update (every frame after LateUpdate, and at
// play()). Clips are named in scene files by their synthesized name ("engine", "crash1", ...).
#pragma once

#include <memory>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

// A clip field in a scene file: a synthesized clip's name, or null for none.
template <>
struct FieldCodec<AudioClip> {
    static std::string typeName() { return "clip"; }
    static std::string read(AudioClip& v, const Json& j, FieldContext&);
    static Json write(const AudioClip& c);
};

class AudioSourceComponent : public Component {
  public:
    AudioClip clip;
    bool loop = false;
    float volume = 1;         // 0..1
    float pitch = 1;          // playback speed factor
    float minDistance = 1;    // full volume up to here
    float maxDistance = 500;  // no further fall-off beyond here
    float spatialBlend = 0;   // 0: heard at the listener, 1: fully positional
    bool playOnAwake = true;  // plays when enabled, if it has a clip

    static void describe(TypeBuilder<AudioSourceComponent>& t);
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void play();
    void stop();
    void pause();
    bool isPlaying() const { return source_ && source_->isPlaying(); }
    double time() const { return source_ ? source_->time() : 0.0; }

    // Copies the fields and the object's position to the sound (the service calls this).
    void sync();

  private:
    std::unique_ptr<AudioSource> source_;
    std::uint64_t deviceGeneration_ = 0;
};

}  // namespace ardun
