// Makes positioned sound sources on their own child objects: a vehicle's engine loop and its
// crash sounds. A source made to go when its clip has played carries this component, which
// removes its object then.
#pragma once

#include <string>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class AudioSourceComponent;

class OrvaCreateAudioSource : public Component {
  public:
    // A new child of `go` named `audioName`, at go's pose, with a fully positional source.
    // With `destroyAfterFinished` the object goes after the clip's length (at once without a
    // clip).
    static AudioSourceComponent* NewAudioSource(SceneObject& go, const std::string& audioName,
                                                float minDistance, float volume,
                                                const AudioClip& audioClip, bool loop, bool playNow,
                                                bool destroyAfterFinished);

    void Remove();

    static void describe(TypeBuilder<OrvaCreateAudioSource>& t);
};

}  // namespace ardun
