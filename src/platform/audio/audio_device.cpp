/*
 * Forwards the public device calls to a core that holds the audio state and does the work. Sources
 * share ownership of that core, so it can outlive the device object, which itself keeps nothing
 * but the pointer.
 */
#include "platform/audio/audio_device.hpp"

#include "platform/audio/audio_core.hpp"

namespace ardun {

AudioDevice::AudioDevice() : core_(std::make_shared<audio_detail::AudioCore>()) {}
// Sources may still hold the core, so dropping the pointer alone could leave the output open.
// Closing it here ends the output with the device.
AudioDevice::~AudioDevice() { core_->close(); }

bool AudioDevice::open(AudioMode mode, const AudioOptions& options) {
    return core_->open(mode, options);
}
void AudioDevice::close() { core_->close(); }

AudioMode AudioDevice::mode() const { return core_->mode(); }
std::string AudioDevice::outputName() const { return core_->outputName(); }
int AudioDevice::voiceCount() const { return core_->voiceCount(); }
int AudioDevice::sampleRate() const { return core_->sampleRate(); }

void AudioDevice::setListenerPosition(Vec3 position) {
    // The core takes the whole listener at once, so the two unchanged parts are read back and
    // passed along.
    core_->setListener(position, core_->listenerRotation(), core_->listenerVelocity());
}
void AudioDevice::setListenerRotation(Quat rotation) {
    core_->setListener(core_->listenerPosition(), rotation, core_->listenerVelocity());
}
void AudioDevice::setListenerVelocity(Vec3 velocity) {
    core_->setListener(core_->listenerPosition(), core_->listenerRotation(), velocity);
}
Vec3 AudioDevice::listenerPosition() const { return core_->listenerPosition(); }
Quat AudioDevice::listenerRotation() const { return core_->listenerRotation(); }
Vec3 AudioDevice::listenerVelocity() const { return core_->listenerVelocity(); }

void AudioDevice::setVolume(float volume) { core_->setVolume(volume); }
float AudioDevice::volume() const { return core_->volume(); }

void AudioDevice::update(float dt) { core_->update(dt); }
std::vector<float> AudioDevice::render(int frames) { return core_->render(frames); }

}  // namespace ardun
