/*
 * Plays a clip for a scene object by keeping an audio source in step with the component's fields.
 * Both play() and the per-frame update go through sync(), which makes the source on first use and
 * again after a change of device, then copies the fields and position over. Until the first sync
 * there is no source, so stop() and pause() do nothing. The codec stores a clip in scene data by
 * its name alone.
 */
#include "platform/present/audio_source_component.hpp"

#include "platform/audio/synth.hpp"
#include "platform/core/types.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {

// An empty result means success. On an error the text gives the reason and v keeps its old value.
std::string FieldCodec<AudioClip>::read(AudioClip& v, const Json& j, FieldContext&) {
    if (j.is_null()) {
        v = AudioClip{};
        return "";
    }
    if (!j.is_string()) return "expected a clip name or null";
    auto clip = synthClip(j.get<std::string>());
    if (!clip) {
        std::string known;
        // The separator goes in front of each name but the first, so "engine" and "crash1" are
        // listed as "engine, crash1".
        for (auto n : synthClipNames()) known += (known.empty() ? "" : ", ") + std::string(n);
        return "unknown clip \"" + j.get<std::string>() + "\" (known: " + known + ")";
    }
    v = *clip;
    return "";
}

Json FieldCodec<AudioClip>::write(const AudioClip& c) {
    if (c.empty()) return nullptr;
    return c.name();
}

void AudioSourceComponent::describe(TypeBuilder<AudioSourceComponent>& t) {
    using A = AudioSourceComponent;
    t.field("clip", &A::clip)
        .field("loop", &A::loop)
        .field("volume", &A::volume)
        .field("pitch", &A::pitch)
        .field("minDistance", &A::minDistance)
        .field("maxDistance", &A::maxDistance)
        .field("spatialBlend", &A::spatialBlend)
        .field("playOnAwake", &A::playOnAwake);
}

void AudioSourceComponent::Awake() { PresentService::of(*gameObject().scene()).add(*this); }

void AudioSourceComponent::OnEnable() {
    if (playOnAwake && !clip.empty()) play();
}

void AudioSourceComponent::OnDisable() { stop(); }

void AudioSourceComponent::sync() {
    const std::uint64_t generation = activeAudioDeviceGeneration();
    if (!source_ || deviceGeneration_ != generation) {
        // The device changed (a Presentation opened or closed): carry the play state over.
        const bool wasPlaying = isPlaying();
        // Like wasPlaying, this must be read before the old source is replaced below; with no
        // source yet the two are false and 0.
        const double at = time();
        source_ = std::make_unique<AudioSource>(activeAudioDevice());
        deviceGeneration_ = generation;
        source_->setClip(clip);
        if (wasPlaying) {
            source_->play();
            source_->setTime(at);
        }
    }
    // This runs every frame, so the clip is handed over only when the field no longer matches the
    // source.
    if (!(source_->clip() == clip)) source_->setClip(clip);
    source_->setLoop(loop);
    source_->setVolume(volume);
    source_->setPitch(pitch);
    source_->setMinDistance(minDistance);
    source_->setMaxDistance(maxDistance);
    source_->setSpatialBlend(spatialBlend);
    source_->setPosition(transform().position());
}

void AudioSourceComponent::play() {
    sync();
    source_->play();
}

void AudioSourceComponent::stop() {
    if (source_) source_->stop();
}

void AudioSourceComponent::pause() {
    if (source_) source_->pause();
}

}  // namespace ardun
