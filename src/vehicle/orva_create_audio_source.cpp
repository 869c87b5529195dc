/*
 * Builds a child object with a configured audio source and, on request, schedules its removal. The
 * same class serves as factory and as timer: NewAudioSource adds an instance to the new object,
 * whose delayed Remove call destroys that object.
 */
#include "vehicle/orva_create_audio_source.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/present/audio_source_component.hpp"

namespace ardun {

void OrvaCreateAudioSource::describe(TypeBuilder<OrvaCreateAudioSource>& t) {
    // Invoke in NewAudioSource asks for this method by the same string, so the two names must stay
    // alike.
    t.method("Remove", &OrvaCreateAudioSource::Remove);
}

AudioSourceComponent* OrvaCreateAudioSource::NewAudioSource(
    SceneObject& go, const std::string& audioName, float minDistance, float volume,
    const AudioClip& audioClip, bool loop, bool playNow, bool destroyAfterFinished) {
    SceneObject& o = go.scene()->createObject(audioName, &go);
    o.transform().setPosition(go.transform().position());
    o.transform().setRotation(go.transform().rotation());
    auto& source = o.addComponent<AudioSourceComponent>();
    source.playOnAwake = false;
    source.minDistance = minDistance;
    source.volume = volume;
    source.clip = audioClip;
    source.loop = loop;
    source.spatialBlend = 1;
    // Playback starts only after clip, loop and volume are set.
    if (playNow) source.play();
    // The delay counts from creation and ignores `loop` and `playNow`, so a looping source is also
    // removed after one clip length. The caller must not keep the returned pointer beyond that.
    if (destroyAfterFinished) {
        if (audioClip.empty())
            Runtime::get().destroy(o);
        else
            o.addComponent<OrvaCreateAudioSource>().Invoke(
                "Remove", static_cast<float>(audioClip.lengthSeconds()));
    }
    return &source;
}

void OrvaCreateAudioSource::Remove() { Runtime::get().destroy(gameObject()); }

}  // namespace ardun
