/*
 * Keeps a source's settings in a heap state that the device's core also points to. Setters write
 * the state first and then call apply, which pushes it to the voice if there is one; playback
 * calls go to the core. The state is registered on construction and must leave the core before it
 * is freed.
 */
#include "platform/audio/audio_source.hpp"

#include <algorithm>

#include "platform/audio/audio_core.hpp"
#include "platform/audio/audio_device.hpp"

namespace ardun {

AudioSource::AudioSource(AudioDevice& device)
    : core_(device.core_), state_(std::make_unique<audio_detail::SourceState>()) {
    // The core keeps this raw pointer. Moving a source hands over the unique_ptr and leaves the
    // state at the same address, so a move needs no new registration.
    core_->add(state_.get());
}

AudioSource::~AudioSource() {
    // state_ is null after a move; the new owner then does the removal.
    if (state_) core_->remove(state_.get());
}

AudioSource::AudioSource(AudioSource&&) noexcept = default;

AudioSource& AudioSource::operator=(AudioSource&& other) noexcept {
    if (this != &other) {
        // The old state must be removed while core_ is still the core it was added to, since the
        // next two lines replace both.
        if (state_) core_->remove(state_.get());
        core_ = std::move(other.core_);
        state_ = std::move(other.state_);
    }
    return *this;
}

void AudioSource::setClip(const AudioClip& clip) {
    // Stop first, so the core acts while the state still holds the old clip.
    stop();
    state_->clip = clip;
}
const AudioClip& AudioSource::clip() const { return state_->clip; }

void AudioSource::setLoop(bool loop) {
    state_->loop = loop;
    core_->apply(*state_);
}
bool AudioSource::loop() const { return state_->loop; }

void AudioSource::setVolume(float volume) {
    state_->volume = std::clamp(volume, 0.0f, 1.0f);
    core_->apply(*state_);
}
float AudioSource::volume() const { return state_->volume; }

void AudioSource::setPitch(float pitch) {
    state_->pitch = std::max(pitch, 0.0f);
    core_->apply(*state_);
}
float AudioSource::pitch() const { return state_->pitch; }

void AudioSource::setMinDistance(float distance) {
    state_->minDistance = std::max(distance, 0.0f);
    core_->apply(*state_);
}
float AudioSource::minDistance() const { return state_->minDistance; }

void AudioSource::setMaxDistance(float distance) {
    state_->maxDistance = std::max(distance, 0.0f);
    core_->apply(*state_);
}
float AudioSource::maxDistance() const { return state_->maxDistance; }

void AudioSource::setSpatialBlend(float blend) {
    state_->spatialBlend = std::clamp(blend, 0.0f, 1.0f);
    core_->apply(*state_);
}
float AudioSource::spatialBlend() const { return state_->spatialBlend; }

void AudioSource::setPosition(Vec3 position) {
    state_->position = position;
    core_->apply(*state_);
}
Vec3 AudioSource::position() const { return state_->position; }

void AudioSource::setVelocity(Vec3 velocity) {
    state_->velocity = velocity;
    core_->apply(*state_);
}
Vec3 AudioSource::velocity() const { return state_->velocity; }

void AudioSource::play() { core_->play(*state_); }
void AudioSource::stop() { core_->stop(*state_); }
void AudioSource::pause() { core_->pause(*state_); }
bool AudioSource::isPlaying() const { return core_->isPlaying(*state_); }
bool AudioSource::isPaused() const { return state_->play == audio_detail::PlayState::Paused; }
double AudioSource::time() const { return core_->time(*state_); }
void AudioSource::setTime(double seconds) { core_->setTime(*state_, seconds); }
bool AudioSource::hasVoice() const {
    // Called for its effect on the state, not its answer, so voice has to be read afterwards.
    core_->isPlaying(*state_);
    return state_->voice >= 0;
}

}  // namespace ardun
