#include "platform/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace ardun {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::array<std::string_view, 9> kNames = {
    "engine", "crash1", "crash2", "crash3", "countdown", "go", "pickup", "boost", "click"};

// Small fixed-seed generator so every run makes the same sounds.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    float next() {  // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ / 2147483648.0 - 1.0);
    }

  private:
    std::uint32_t state_;
};

// Chamberlin state-variable filter; the cutoff is capped where the filter stays stable.
class BandFilter {
  public:
    BandFilter(double sampleRate, double q) : rate_(sampleRate), damping_(1.0 / q) {}
    void setCutoff(double hz) {
        hz = std::min(hz, rate_ / 6.5);
        f_ = 2.0 * std::sin(std::numbers::pi * hz / rate_);
    }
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

struct Buffer {
    int rate;
    std::vector<double> s;
    Buffer(int sampleRate, double seconds)
        : rate(sampleRate), s(static_cast<std::size_t>(std::lround(sampleRate * seconds))) {}
    double t(std::size_t i) const { return static_cast<double>(i) / rate; }
    bool audible(double hz) const { return hz < 0.45 * rate; }
};

// Short fades at both ends so no clip starts or stops with a click.
void fadeEnds(Buffer& b, double inSeconds, double outSeconds) {
    const auto in = static_cast<std::size_t>(inSeconds * b.rate);
    const auto out = static_cast<std::size_t>(outSeconds * b.rate);
    const std::size_t n = b.s.size();
    for (std::size_t i = 0; i < std::min(in, n); ++i) b.s[i] *= static_cast<double>(i) / in;
    for (std::size_t i = 0; i < std::min(out, n); ++i) {
        b.s[n - 1 - i] *= static_cast<double>(i) / out;
    }
}

AudioClip finish(Buffer& b, double peak, std::string_view name) {
    double top = 0.0;
    for (double v : b.s) top = std::max(top, std::abs(v));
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
        Noise again(0xE17A1u);
        for (std::size_t i = 0; i < n; ++i) {
            filter.band(again.next());
            rumble[i] = filter.low();
        }
    }
    std::array<double, 12> phase{};
    for (double& p : phase) p = (noise.next() + 1.0) * std::numbers::pi;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = b.t(i);
        double hum = 0.0;
        for (int k = 1; k <= 12; ++k) {
            const double hz = base * k;
            if (!b.audible(hz * 2.5)) break;
            const double amp = (k % 2 == 0 ? 0.8 : 1.0) / std::pow(k, 1.1);
            hum += amp * std::sin(kTwoPi * hz * t + phase[k - 1]);
        }
        const double pulse = 1.0 + 0.25 * std::sin(kTwoPi * 25.0 * t);
        double whine = 0.0;
        if (b.audible(620.0 * 2.5)) {
            whine = 0.08 * std::sin(kTwoPi * 620.0 * t + 6.0 * std::sin(kTwoPi * 3.0 * t));
        }
        b.s[i] = hum * pulse + whine + 1.5 * rumble[i] * pulse;
    }
    return finish(b, 0.8, "engine");
}

// A heavy thud: a low tone falling in pitch under a short burst of dull noise.
AudioClip crashThud(int rate) {
    Buffer b(rate, 0.7);
    Noise noise(0xC4A51u);
    BandFilter filter(rate, 0.8);
    filter.setCutoff(700.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = b.t(i);
        const double hz = 45.0 + 90.0 * std::exp(-t / 0.08);
        phase += kTwoPi * hz / rate;
        filter.band(noise.next());
        b.s[i] = std::sin(phase) * std::exp(-t / 0.16) + 1.6 * filter.low() * std::exp(-t / 0.05);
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
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = b.t(i);
        double v = 0.0;
        for (std::size_t k = 0; k < partials.size(); ++k) {
            const auto [hz, decay] = partials[k];
            if (b.audible(hz)) v += std::sin(kTwoPi * hz * t + k) * std::exp(-t / decay) / (k + 1);
        }
        b.s[i] = v + 0.8 * noise.next() * std::exp(-t / 0.012);
    }
    fadeEnds(b, 0.001, 0.08);
    return finish(b, 0.9, "crash2");
}

// A crunching scrape: grains of band-passed noise, dense at first and thinning out.
AudioClip crashCrunch(int rate) {
    Buffer b(rate, 0.8);
    Noise noise(0xC4A53u);
    Noise timing(0xC4A54u);
    BandFilter filter(rate, 1.5);
    filter.setCutoff(1100.0);
    double grain = 0.0;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = b.t(i);
        const double density = 900.0 * std::exp(-t / 0.2) + 40.0;
        if ((timing.next() + 1.0) * 0.5 < density / rate) grain = 1.0;
        grain *= std::exp(-1.0 / (0.006 * rate));
        const double body = filter.band(noise.next());
        b.s[i] = body * (0.25 + grain) * std::exp(-t / 0.3);
    }
    fadeEnds(b, 0.001, 0.08);
    return finish(b, 0.9, "crash3");
}

AudioClip beep(int rate, double hz, double seconds, double release, std::string_view name) {
    Buffer b(rate, seconds);
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = b.t(i);
        double v = std::sin(kTwoPi * hz * t);
        if (b.audible(2 * hz)) v += 0.25 * std::sin(kTwoPi * 2 * hz * t);
        if (b.audible(3 * hz)) v += 0.1 * std::sin(kTwoPi * 3 * hz * t);
        b.s[i] = v;
    }
    fadeEnds(b, 0.005, release);
    return finish(b, 0.7, name);
}

// Three bell notes rising in a major triad.
AudioClip pickupChime(int rate) {
    Buffer b(rate, 0.7);
    constexpr std::array<double, 3> notes = {1046.5, 1318.5, 1568.0};
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const double start = 0.07 * n;
        for (std::size_t i = static_cast<std::size_t>(start * rate); i < b.s.size(); ++i) {
            const double t = b.t(i) - start;
            double v = std::sin(kTwoPi * notes[n] * t);
            if (b.audible(notes[n] * 2.76)) v += 0.3 * std::sin(kTwoPi * notes[n] * 2.76 * t);
            b.s[i] += v * std::exp(-t / 0.16) * std::min(1.0, t / 0.003);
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
    const double seconds = 1.2;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = b.t(i);
        filter.setCutoff(300.0 * std::pow(3500.0 / 300.0, t / seconds));
        const double swell = std::min(1.0, t / 0.15) * std::exp(-std::max(0.0, t - 0.15) / 0.4);
        b.s[i] = filter.band(noise.next()) * swell;
    }
    fadeEnds(b, 0.002, 0.1);
    return finish(b, 0.85, "boost");
}

AudioClip uiClick(int rate) {
    Buffer b(rate, 0.03);
    Noise noise(0xC11C4u);
    const double hz = b.audible(1800.0) ? 1800.0 : 0.3 * rate;
    for (std::size_t i = 0; i < b.s.size(); ++i) {
        const double t = b.t(i);
        b.s[i] = (std::sin(kTwoPi * hz * t) + 0.2 * noise.next()) * std::exp(-t / 0.004);
    }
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
    return uiClick(rate);
}

}  // namespace

std::span<const std::string_view> synthClipNames() { return kNames; }

std::optional<AudioClip> synthClip(std::string_view name, int sampleRate) {
    if (std::find(kNames.begin(), kNames.end(), name) == kNames.end()) return std::nullopt;
    if (sampleRate <= 0) return AudioClip();
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, AudioClip, std::less<>> made;
    std::lock_guard lock(mutex);
    auto key = std::pair(std::string(name), sampleRate);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, make(name, sampleRate)).first;
    return it->second;
}

SynthClips synthesizeClips(int sampleRate) {
    auto get = [&](std::string_view name) { return *synthClip(name, sampleRate); };
    return {get("engine"),    {get("crash1"), get("crash2"), get("crash3")},
            get("countdown"), get("go"),
            get("pickup"),    get("boost"),
            get("click")};
}

}  // namespace ardun
