// A mono sound held in memory: PCM samples at a sample rate. Clips are cheap to copy (copies
// share the samples) and never change after creation, so any number of sources may play one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ardun {

namespace audio_detail {
class AudioCore;
}

class AudioClip {
  public:
    // An empty clip: no samples, length 0. Sources given an empty clip never play.
    AudioClip() = default;

    // Samples are mono, nominally in [-1, 1]; a sample rate of zero or less gives an empty clip.
    static AudioClip fromFloat(std::vector<float> samples, int sampleRate, std::string name = {});
    static AudioClip fromInt16(std::span<const std::int16_t> samples, int sampleRate,
                               std::string name = {});

    bool empty() const { return !data_ || data_->samples.empty(); }
    int sampleRate() const { return data_ ? data_->sampleRate : 0; }
    std::size_t frameCount() const { return data_ ? data_->samples.size() : 0; }
    double lengthSeconds() const;
    std::span<const float> samples() const;
    const std::string& name() const;

    // Two clips are the same when they share their samples (one was copied from the other).
    bool operator==(const AudioClip& o) const { return data_ == o.data_; }

  private:
    struct Data {
        std::vector<float> samples;
        int sampleRate = 0;
        std::string name;
    };
    std::shared_ptr<const Data> data_;

    friend class audio_detail::AudioCore;
};

}  // namespace ardun
