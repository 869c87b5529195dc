/*
 * Builds the game's sound clips from sine oscillators, filtered noise and exponential decays. A
 * recipe fills a Buffer of doubles sample by sample, usually fades its ends, and passes it to
 * finish, which scales it to a chosen peak and makes the clip. Noise seeds are fixed, so a name
 * and sample rate determine the result. synthClip checks the name, makes the clip on first request
 * and keeps it in a cache guarded by a mutex; synthesizeClips collects the full set through it.
 */
#include "platform/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace ardun {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The names synthClip accepts. The array has static storage, so the span from synthClipNames stays
// valid.
constexpr std::array<std::string_view, 9> kNames = {
    "engine", "crash1", "crash2", "crash3", "countdown", "go", "pickup", "boost", "click"};

// Small fixed-seed generator so every run makes the same sounds.
class Noise {
  public:
    // Zero is replaced because the shifts and xors below would keep a zero state at zero forever.
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    float next() {  // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Dividing by 2^31 maps the 32-bit state to 0..2, and subtracting 1 centres it: a state of
        // 2^31 gives 0.
        return static_cast<float>(state_ / 2147483648.0 - 1.0);
    }

  private:
    std::uint32_t state_;
};

// Chamberlin state-variable filter; the cutoff is capped where the filter stays stable.
class BandFilter {
  public:
    BandFilter(double sampleRate, double q) : rate_(sampleRate), damping_(1.0 / q) {}
    // Needed before the first band() call: while f_ is 0 both integrators stay at 0 and the filter
    // is silent. At 44100 Hz the cap is about 6785 Hz, which holds f_ to about 0.93.
    void setCutoff(double hz) {
        hz = std::min(hz, rate_ / 6.5);
        f_ = 2.0 * std::sin(std::numbers::pi * hz / rate_);
    }
    // The update order matters: low_ uses the previous band_, then high uses the new low_. low()
    // only reads what the last call left, so call band() once per sample even when just the
    // low-pass output is wanted.
    double band(double in) {
        low_ += f_ * band_;
        const double high = in - low_ - damping_ * band_;
        band_ += f_ * high;
        return band_;
    }
    double low() const { return low_; }

  private:
    double rate_;
    double damping_;
    double f_ = 0.0;
    double low_ = 0.0;
    double band_ = 0.0;
};

// amplitude * exp(-t / decaySeconds) * sin(2 pi hz t + phase) for t = 0, 1/rate, ... without a
// std::sin per sample: the two-term recurrence y[n+1] = 2 r cos(w) y[n] - r^2 y[n-1] makes the
// same wave, and its rounding error over a clip's length stays far below a float sample's.
class Oscillator {
  public:
    Oscillator(int rate, double hz, double amplitude = 1.0, double phase = 0.0,
               double decaySeconds = std::numeric_limits<double>::infinity()) {
        const double w = kTwoPi * hz / rate;
        // With the default infinite decay the exponent is zero, so r is 1 and the wave keeps its
        // level.
        const double r = std::exp(-1.0 / (decaySeconds * rate));
        coeff_ = 2.0 * r * std::cos(w);
        damping_ = r * r;
        now_ = amplitude * std::sin(phase);
        // The recurrence needs the sample before t = 0 as well: one step back in phase, and larger
        // by 1 / r because the decay runs backwards.
        before_ = amplitude / r * std::sin(phase - w);
    }
    double next() {
        const double out = now_;
        const double following = coeff_ * now_ - damping_ * before_;
        before_ = now_;
        now_ = following;
        return out;
    }

  private:
    double coeff_;
    double damping_;
    double now_;
    double before_;
};

// start * exp(-t / seconds) for t = 0, 1/rate, ..., kept as a running product.
class Decay {
  public:
    // After seconds * rate calls the value has dropped to about 0.37 of start.
    Decay(int rate, double seconds, double start = 1.0)
        : value_(start), factor_(std::exp(-1.0 / (seconds * rate))) {}
    double next() {
        const double out = value_;
        value_ *= factor_;
        return out;
    }

  private:
    double value_;
    double factor_;
};

// Mono working samples. Recipes may add parts at any level, since finish rescales the sum.
struct Buffer {
    int rate;
    std::vector<double> s;
    Buffer(int sampleRate, double seconds)
        : rate(sampleRate), s(static_cast<std::size_t>(std::lround(sampleRate * seconds))) {}
    double t(std::size_t i) const { return static_cast<double>(i) / rate; }
    // Stays a little under half the sample rate, above which a tone folds back as a wrong lower
    // pitch. At 44100 Hz the limit is 19845 Hz.
    bool audible(double hz) const { return hz < 0.45 * rate; }
};

// Short fades at both ends so no clip starts or stops with a click.
void fadeEnds(Buffer& b, double inSeconds, double outSeconds) {
    const auto in = static_cast<std::size_t>(inSeconds * b.rate);
    const auto out = static_cast<std::size_t>(outSeconds * b.rate);
    const std::size_t n = b.s.size();
    // Capped at n for clips shorter than the fade. A fade of zero samples skips the loop, so there
    // is no division by zero.
    for (std::size_t i = 0; i < std::min(in, n); ++i) b.s[i] *= static_cast<double>(i) / in;
    for (std::size_t i = 0; i < std::min(out, n); ++i) {
        b.s[n - 1 - i] *= static_cast<double>(i) / out;
    }
}

AudioClip finish(Buffer& b, double peak, std::string_view name) {
    double top = 0.0;
    for (double v : b.s) top = std::max(top, std::abs(v));
    // A peak of 0.8 over a top of 2.5 gives a gain of 0.32. A silent or empty buffer gets gain 0
    // instead of a division by zero.
    const double gain = top > 0.0 ? peak / top : 0.0;
    std::vector<float> out(b.s.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(b.s[i] * gain);
    return AudioClip::fromFloat(std::move(out), b.rate, std::string(name));
}

// One second, every component a whole number of cycles long, so the loop has no seam.
AudioClip engine(int rate) {
    Buffer b(rate, 1.0);
    const std::size_t n = b.s.size();
    constexpr double base = 50.0;
    Noise noise(0xE17A1u);
    // The noise is filtered in a circle: a first pass only warms the filter up, so the second
    // pass ends in the state it began with.
    std::vector<double> rumble(n);
    BandFilter filter(rate, 0.7);
    filter.setCutoff(260.0);
    for (int pass = 0; pass < 2; ++pass) {
        // Restarting from the same seed feeds both passes identical noise; without that the
        // warmed-up state would not match the end of the loop.
        Noise again(0xE17A1u);
        for (std::size_t i = 0; i < n; ++i) {
            filter.band(again.next());
            rumble[i] = filter.low();
        }
    }
    std::array<double, 12> phase{};
    // Maps -1..1 to a phase of 0..2 pi, so the harmonics do not all start together.
    for (double& p : phase) p = (noise.next() + 1.0) * std::numbers::pi;
    std::vector<Oscillator> harmonics;
    // The factor 2.5 is the highest pitch the clip is meant for; a harmonic must stay audible even
    // when sped up that far.
    for (int k = 1; k <= 12 && b.audible(base * k * 2.5); ++k) {
        const double amp = (k % 2 == 0 ? 0.8 : 1.0) / std::pow(k, 1.1);
        harmonics.emplace_back(rate, base * k, amp, phase[k - 1]);
    }
    // Makes pulse swing between 0.75 and 1.25, 25 times a second.
    Oscillator throb(rate, 25.0, 0.25);
    const bool whines = b.audible(620.0 * 2.5);
    // Used as a phase offset in radians: 6 radians at 3 Hz moves the 620 Hz whine by up to 18 Hz
    // either way, and three whole cycles keep the loop closed.
    Oscillator wobble(rate, 3.0, 6.0);
    for (std::size_t i = 0; i < n; ++i) {
        double hum = 0.0;
        for (Oscillator& h : harmonics) hum += h.next();
        const double pulse = 1.0 + throb.next();
        // The whine's pitch wobbles, so it keeps its own sine.
        const double whine =
            whines ? 0.08 * std::sin(kTwoPi * 620.0 * b.t(i) + wobble.next()) : 0.0;
        b.s[i] = hum * pulse + whine + 1.5 * rumble[i] * pulse;
    }
    // No fadeEnds here: ramps to zero would be heard as a dip at each turn of the loop.
    return finish(b, 0.8, "engine");
}

// A heavy thud: a low tone falling in pitch under a short burst of dull noise.
AudioClip crashThud(int rate) {
    Buffer b(rate, 0.7);
    Noise noise(0xC4A51u);
    BandFilter filter(rate, 0.8);
    filter.setCutoff(700.0);
    Decay glide(rate, 0.08), tone(rate, 0.16), dull(rate, 0.05);
    double phase = 0.0;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        // Falls from 135 Hz towards 45 Hz, passing about 78 Hz after 0.08 s.
        const double hz = 45.0 + 90.0 * glide.next();
        // The phase is summed step by step because the pitch changes; computing it as hz times t
        // would bend the pitch wrongly.
        phase += kTwoPi * hz / rate;
        filter.band(noise.next());
        b.s[i] = std::sin(phase) * tone.next() + 1.6 * filter.low() * dull.next();
    }
    fadeEnds(b, 0.001, 0.05);
    return finish(b, 0.9, "crash1");
}

// A metallic clang: inharmonic partials ringing out at their own rates after a sharp strike.
AudioClip crashClang(int rate) {
    Buffer b(rate, 1.0);
    Noise noise(0xC4A52u);
    constexpr std::array<std::pair<double, double>, 6> partials = {{{415.0, 0.35},
                                                                    {1033.0, 0.28},
                                                                    {1781.0, 0.2},
                                                                    {2693.0, 0.14},
                                                                    {3970.0, 0.1},
                                                                    {5210.0, 0.07}}};
    std::vector<Oscillator> ringing;
    for (std::size_t k = 0; k < partials.size(); ++k) {
        const auto [hz, decay] = partials[k];
        // Level and phase come from k, so leaving out a partial does not alter the others. At 8000
        // Hz the limit is 3600 Hz and the last two are dropped.
        if (b.audible(hz)) ringing.emplace_back(rate, hz, 1.0 / (k + 1), k, decay);
    }
    Decay strike(rate, 0.012);
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        double v = 0.0;
        for (Oscillator& p : ringing) v += p.next();
        b.s[i] = v + 0.8 * noise.next() * strike.next();
    }
    fadeEnds(b, 0.001, 0.08);
    return finish(b, 0.9, "crash2");
}

// A crunching scrape: grains of band-passed noise, dense at first and thinning out.
AudioClip crashCrunch(int rate) {
    Buffer b(rate, 0.8);
    Noise noise(0xC4A53u);
    // A separate generator keeps the choice of grain times independent of the noise being shaped.
    Noise timing(0xC4A54u);
    BandFilter filter(rate, 1.5);
    filter.setCutoff(1100.0);
    Decay thinning(rate, 0.2), fade(rate, 0.3);
    const double grainFade = std::exp(-1.0 / (0.006 * rate));
    double grain = 0.0;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double density = 900.0 * thinning.next() + 40.0;
        // density is in grains per second, so density / rate is the chance per sample: 940 /
        // 44100, about 2%, at the start. A new grain resets the level to 1 instead of adding, so
        // close grains do not pile up.
        if ((timing.next() + 1.0) * 0.5 < density / rate) grain = 1.0;
        grain *= grainFade;
        const double body = filter.band(noise.next());
        // The 0.25 keeps some scrape sounding between grains.
        b.s[i] = body * (0.25 + grain) * fade.next();
    }
    fadeEnds(b, 0.001, 0.08);
    return finish(b, 0.9, "crash3");
}

AudioClip beep(int rate, double hz, double seconds, double release, std::string_view name) {
    Buffer b(rate, seconds);
    Oscillator first(rate, hz);
    // Overtones beyond the audible limit get amplitude 0, so they add only zeros.
    Oscillator second(rate, 2 * hz, b.audible(2 * hz) ? 0.25 : 0.0);
    Oscillator third(rate, 3 * hz, b.audible(3 * hz) ? 0.1 : 0.0);
    for (double& v : b.s) v = first.next() + second.next() + third.next();
    fadeEnds(b, 0.005, release);
    return finish(b, 0.7, name);
}

// Three bell notes rising in a major triad.
AudioClip pickupChime(int rate) {
    Buffer b(rate, 0.7);
    constexpr std::array<double, 3> notes = {1046.5, 1318.5, 1568.0};
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const double start = 0.07 * n;
        const auto first = static_cast<std::size_t>(start * rate);
        // The start is cut down to a whole sample, so t0 is zero or slightly negative. At 22050 Hz
        // the second note falls at sample 1543.5 and starts at 1543, half a sample early; level
        // and phase are computed for that instant, keeping the note's timing exact.
        const double t0 = b.t(first) - start;
        const double level = std::exp(-t0 / 0.16);
        const double overtone = notes[n] * 2.76;
        Oscillator bell(rate, notes[n], level, kTwoPi * notes[n] * t0, 0.16);
        Oscillator shimmer(rate, overtone, b.audible(overtone) ? 0.3 * level : 0.0,
                           kTwoPi * overtone * t0, 0.16);
        for (std::size_t i = first; i < b.s.size(); ++i) {
            const double t = b.t(i) - start;
            // A 3 ms attack for each note, since fadeEnds cannot soften notes that begin inside
            // the clip. Adding lets earlier notes ring on under later ones.
            b.s[i] += (bell.next() + shimmer.next()) * std::min(1.0, t / 0.003);
        }
    }
    fadeEnds(b, 0.002, 0.05);
    return finish(b, 0.75, "pickup");
}

// Noise through a resonant band-pass sweeping from low to high, swelling then fading.
AudioClip boostWhoosh(int rate) {
    Buffer b(rate, 1.2);
    Noise noise(0xB0057u);
    BandFilter filter(rate, 2.5);
    // Must equal the buffer length above, or the sweep would not end near 3500 Hz.
    const double seconds = 1.2;
    double cutoff = 300.0;
    // A constant ratio per sample gives each octave equal time: halfway, at 0.6 s, the cutoff is
    // about 1025 Hz.
    const double sweep = std::pow(3500.0 / 300.0, 1.0 / (seconds * rate));
    // Full level until 0.15 s, then fading: exp(-(t - 0.15) / 0.4) capped at 1.
    Decay fade(rate, 0.4, std::exp(0.15 / 0.4));
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        filter.setCutoff(cutoff);
        cutoff *= sweep;
        const double swell = std::min(1.0, b.t(i) / 0.15) * std::min(1.0, fade.next());
        b.s[i] = filter.band(noise.next()) * swell;
    }
    fadeEnds(b, 0.002, 0.1);
    return finish(b, 0.85, "boost");
}

AudioClip uiClick(int rate) {
    Buffer b(rate, 0.03);
    Noise noise(0xC11C4u);
    // At very low rates the tick moves down to fit: at 3000 Hz the limit is 1350 Hz, so it plays
    // at 900 Hz.
    const double hz = b.audible(1800.0) ? 1800.0 : 0.3 * rate;
    Oscillator tick(rate, hz, 1.0, 0.0, 0.004);
    Decay fade(rate, 0.004);
    for (double& v : b.s) v = tick.next() + 0.2 * noise.next() * fade.next();
    fadeEnds(b, 0.0005, 0.005);
    return finish(b, 0.6, "click");
}

AudioClip make(std::string_view name, int rate) {
    if (name == "engine") return engine(rate);
    if (name == "crash1") return crashThud(rate);
    if (name == "crash2") return crashClang(rate);
    if (name == "crash3") return crashCrunch(rate);
    if (name == "countdown") return beep(rate, 880.0, 0.15, 0.03, name);
    if (name == "go") return beep(rate, 1320.0, 0.6, 0.15, name);
    if (name == "pickup") return pickupChime(rate);
    if (name == "boost") return boostWhoosh(rate);
    // "click" arrives here by falling through, so a name added to kNames without its own branch
    // above would also sound as the click.
    return uiClick(rate);
}

}  // namespace

std::span<const std::string_view> synthClipNames() { return kNames; }

std::optional<AudioClip> synthClip(std::string_view name, int sampleRate) {
    if (std::find(kNames.begin(), kNames.end(), name) == kNames.end()) return std::nullopt;
    // A known name with an unusable rate gives a default clip, which is not cached; the recipes
    // divide by the rate and size buffers from it.
    if (sampleRate <= 0) return AudioClip();
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, AudioClip, std::less<>> made;
    // Held while the clip is made, so two threads asking for the same one cannot both build it.
    // Other requests wait meanwhile.
    std::lock_guard lock(mutex);
    auto key = std::pair(std::string(name), sampleRate);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, make(name, sampleRate)).first;
    return it->second;
}

SynthClips synthesizeClips(int sampleRate) {
    // Dereferences without a check, so each name used below must be in kNames. The values must
    // also follow the field order of SynthClips.
    auto get = [&](std::string_view name) { return *synthClip(name, sampleRate); };
    return {get("engine"),    {get("crash1"), get("crash2"), get("crash3")},
            get("countdown"), get("go"),
            get("pickup"),    get("boost"),
            get("click")};
}

}  // namespace ardun
