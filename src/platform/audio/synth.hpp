// The game's sounds, synthesized at start by our own code. The same sample rate always gives
// the same samples. Every clip peaks below 1 and starts and ends quietly; the engine clip is
// one second long and loops without a seam at any pitch.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "platform/audio/audio_clip.hpp"

namespace ardun {

struct SynthClips {
    AudioClip engine;                  // looping hum with harmonics, for pitch 0.5..2.5
    std::array<AudioClip, 3> crashes;  // a heavy thud, a metallic clang, a crunching scrape
    AudioClip countdownBeep;           // short, for each count
    AudioClip goBeep;                  // longer and higher, for the start
    AudioClip pickup;                  // rising chime
    AudioClip boost;                   // noise whoosh sweeping upwards
    AudioClip click;                   // interface click
};

SynthClips synthesizeClips(int sampleRate = 44100);

// One clip by name: "engine", "crash1", "crash2", "crash3", "countdown", "go", "pickup",
// "boost", "click". Repeated calls with the same name and rate share one clip. Unknown names
// give nothing.
std::optional<AudioClip> synthClip(std::string_view name, int sampleRate = 44100);
std::span<const std::string_view> synthClipNames();

}  // namespace ardun
