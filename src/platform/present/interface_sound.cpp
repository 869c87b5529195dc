#include "platform/present/interface_sound.hpp"

#include <array>
#include <memory>

#include "platform/audio/audio_source.hpp"
#include "platform/audio/synth.hpp"
#include "platform/present/audio_listener.hpp"

namespace ardun {
namespace {

// Quick double presses overlap instead of cutting each other off.
struct Voices {
    std::array<std::unique_ptr<AudioSource>, 3> sources;
    std::uint64_t generation = 0;
    std::size_t next = 0;
};

Voices& voices() {
    static Voices v;
    if (v.generation != activeAudioDeviceGeneration()) {
        // A new device: the old one's sources would stay silent.
        for (auto& s : v.sources) s = std::make_unique<AudioSource>(activeAudioDevice());
        v.generation = activeAudioDeviceGeneration();
    }
    return v;
}

}  // namespace

void playInterfaceSound(std::string_view name) {
    const auto clip = synthClip(name);
    if (!clip) return;
    Voices& v = voices();
    AudioSource& s = *v.sources[v.next];
    v.next = (v.next + 1) % v.sources.size();
    s.setClip(*clip);
    s.setSpatialBlend(0);
    s.setVolume(0.6f);
    s.play();
}

bool interfaceSoundPlaying() {
    for (const auto& s : voices().sources)
        if (s->isPlaying()) return true;
    return false;
}

}  // namespace ardun
