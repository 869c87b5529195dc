/*
 * Holds the global volume, the installed audio device and a counter that goes up with each switch
 * of device. Callers reach the device through activeAudioDevice(), which gives the silent fallback
 * while none is installed. Sources compare the counter with the value they last saw to learn that
 * they must move.
 */
#include "platform/present/audio_listener.hpp"

#include <algorithm>
#include <memory>

#include "platform/core/types.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {
namespace {

float g_volume = 1;
AudioDevice* g_device = nullptr;
// Starts at 1, so a source whose stored generation is still 0 counts as out of date.
std::uint64_t g_generation = 1;

AudioDevice& fallbackDevice() {
    static std::unique_ptr<AudioDevice> device = [] {
        auto d = std::make_unique<AudioDevice>();
        d->open(AudioMode::Silent);
        d->setVolume(g_volume);
        return d;
    }();
    return *device;
}

}  // namespace

void AudioListener::describe(TypeBuilder<AudioListener>&) {}

void AudioListener::Awake() { PresentService::of(*gameObject().scene()).add(*this); }

void AudioListener::setGlobalVolume(float volume) {
    g_volume = std::clamp(volume, 0.0f, 1.0f);
    activeAudioDevice().setVolume(g_volume);
}

float AudioListener::globalVolume() { return g_volume; }

AudioDevice& activeAudioDevice() { return g_device ? *g_device : fallbackDevice(); }

void setActiveAudioDevice(AudioDevice* device) {
    if (device == g_device) return;
    g_device = device;
    ++g_generation;
    // setGlobalVolume() reaches only the device active at the time, so the one switched to is
    // given the current volume here.
    activeAudioDevice().setVolume(g_volume);
}

std::uint64_t activeAudioDeviceGeneration() { return g_generation; }

bool activeAudioDeviceIsFallback() { return g_device == nullptr; }

}  // namespace ardun
