/*
 * Builds clips and reads them back. Both factories end in fromFloat, which fills a data block and
 * then hands it over as const, and the readers return empty values when a clip has no block.
 */
#include "platform/audio/audio_clip.hpp"

namespace ardun {

AudioClip AudioClip::fromFloat(std::vector<float> samples, int sampleRate, std::string name) {
    AudioClip clip;
    if (sampleRate <= 0) return clip;
    auto data = std::make_shared<Data>();
    data->samples = std::move(samples);
    data->sampleRate = sampleRate;
    data->name = std::move(name);
    clip.data_ = std::move(data);
    return clip;
}

AudioClip AudioClip::fromInt16(std::span<const std::int16_t> samples, int sampleRate,
                               std::string name) {
    std::vector<float> converted(samples.size());
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    for (std::size_t i = 0; i < samples.size(); ++i) converted[i] = samples[i] / 32768.0f;
    return fromFloat(std::move(converted), sampleRate, std::move(name));
}

double AudioClip::lengthSeconds() const {
    return data_ ? static_cast<double>(data_->samples.size()) / data_->sampleRate : 0.0;
}

std::span<const float> AudioClip::samples() const {
    return data_ ? std::span<const float>(data_->samples) : std::span<const float>();
}

const std::string& AudioClip::name() const {
    // Static, because the returned reference must outlive the call.
    static const std::string none;
    return data_ ? data_->name : none;
}

}  // namespace ardun
