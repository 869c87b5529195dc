// The ears of the scene, normally on the active camera: the first active listener sets the
// audio device's listener position and rotation every frame. The global volume is kept here
// so it holds before any device exists and across devices.
#pragma once

#include <cstdint>

#include "platform/audio/audio_device.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class AudioListener : public Component {
  public:
    static void describe(TypeBuilder<AudioListener>& t);
    void Awake() override;

    // 0 mutes everything, 1 is full volume; clamped to 0..1.
    static void setGlobalVolume(float volume);
    static float globalVolume();
};

// The device audio sources play on: the one installed by the open Presentation, otherwise a
// silent one made on first use (sources still keep their play state there).
AudioDevice& activeAudioDevice();
// Installs a device (null: back to the silent one); sources move to it on their next update.
void setActiveAudioDevice(AudioDevice* device);
// Changes whenever the active device does.
std::uint64_t activeAudioDeviceGeneration();
// True while sources play on the built-in silent device, which nobody else advances.
bool activeAudioDeviceIsFallback();

}  // namespace ardun
