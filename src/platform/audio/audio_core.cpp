/*
 * Plays the registered sources through a limited pool of OpenAL voices, and keeps time for those
 * without one. A playing source either holds a voice, and OpenAL knows its position, or has voice
 * -1 and is moved along by advanceVirtual. Housekeeping, run after each update or render, collects
 * finished voices and hands free ones to waiting sources. The voice index in a source and its
 * entry in voiceOwner_ must change together, which giveVoice, takeVoice and poll see to. Methods
 * that reach OpenAL make this context current first.
 */
#include "platform/audio/audio_core.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/core/log.hpp"

namespace ardun::audio_detail {
namespace {

// OpenAL's axes are right-handed with -z forward; the game's are x right, y up, z forward.
constexpr int kMostVoices = 256;

// Flipping z changes the handedness, for positions, velocities and directions alike: (1, 2, 3)
// becomes (1, 2, -3).
Vec3 toAl(Vec3 v) { return {v.x, v.y, -v.z}; }

bool pathExists(const std::filesystem::path& p) {
    // With an error code, a path that can't be examined counts as absent instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// Signs that something could play sound: a PulseAudio (or PipeWire) server, an ALSA playback
// device or an OSS device.
bool outputLikelyPresent() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (pathExists(std::filesystem::path(runtime) / "pulse" / "native")) return true;
    }
    if (pathExists("/run/user/" + std::to_string(getuid()) + "/pulse/native")) return true;
    if (pathExists("/dev/dsp")) return true;
    std::error_code ec;
    // If the directory can't be opened the loop has no entries. A name such as pcmC0D0p is a
    // playback device; one ending in c captures.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with("p")) return true;
    }
    return false;
}

// OpenAL Soft chooses its playback backend once per process, at the first ALC call, as the
// first backend whose library loads. ALSA's loads even on a machine without a sound card, and
// then every open fails; the choice cannot be revisited later. So before that first call, if
// the user set no driver list (ALSOFT_DRIVERS) and nothing suggests an output exists, we ask
// for the null backend, which mixes in real time and discards the result.
bool chooseDriversOnce() {
    static std::once_flag once;
    static bool choseNull = false;
    std::call_once(once, [] {
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        if ((drivers && *drivers) || outputLikelyPresent()) return;
        setenv("ALSOFT_DRIVERS", "null", 0);
        choseNull = true;
    });
    return choseNull;
}

}  // namespace

AudioCore::~AudioCore() { close(); }

// A failure leaves the core in Silent mode, where sources still keep time. A missing default
// device still returns true, since the game can run without sound, but a loopback that can't be
// set up returns false.
bool AudioCore::open(AudioMode mode, const AudioOptions& options) {
    // Closing first saves the position of sounding sources, so a reopened core can carry on with
    // them.
    close();
    if (mode == AudioMode::Closed) return true;
    if (mode == AudioMode::Silent) {
        mode_ = AudioMode::Silent;
        return true;
    }

    bool nullOutput = chooseDriversOnce();
    std::vector<ALCint> attrs;
    if (mode == AudioMode::Default) {
        device_ = alcOpenDevice(nullptr);
        if (!device_) {
            logLine("audio: no output device could be opened; running silent");
            mode_ = AudioMode::Silent;
            return true;
        }
        outputName_ = nullOutput ? std::string("null output")
                                 : std::string(alcGetString(device_, ALC_DEVICE_SPECIFIER));
    } else {
        // The loopback calls belong to an extension, so they are looked up by name at run time.
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        renderSamples_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !openLoopback ||
            !formatSupported || !renderSamples_) {
            logLine("audio: the loopback device is not available; running silent");
            renderSamples_ = nullptr;
            mode_ = AudioMode::Silent;
            return false;
        }
        device_ = openLoopback(nullptr);
        if (!device_ ||
            !formatSupported(device_, options.sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            logLine("audio: the loopback device cannot render " +
                    std::to_string(options.sampleRate) + " Hz stereo float; running silent");
            close();
            mode_ = AudioMode::Silent;
            return false;
        }
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                 ALC_FLOAT_SOFT,           ALC_FREQUENCY,   options.sampleRate};
        outputName_ = "loopback";
    }
    // OpenAL Soft grants whatever count the context asks for; its own default, 256, is the
    // most we ask for, since every voice costs mixing time.
    const int wantedVoices = std::clamp(options.maxVoices, 0, kMostVoices);
    // Sources are mono, so no stereo ones are requested. The final 0 ends the attribute list.
    attrs.insert(attrs.end(), {ALC_MONO_SOURCES, wantedVoices, ALC_STEREO_SOURCES, 0, 0});

    context_ = alcCreateContext(device_, attrs.data());
    if (!context_ || !alcMakeContextCurrent(context_)) {
        // Logged before close, which clears outputName_; the Silent mode is set after it, since
        // close leaves the mode Closed.
        logLine("audio: could not create an audio context on " + outputName_ + "; running silent");
        close();
        mode_ = AudioMode::Silent;
        return mode == AudioMode::Default;
    }
    mode_ = mode;
    alcGetIntegerv(device_, ALC_FREQUENCY, 1, &sampleRate_);
    floatBuffers_ = alIsExtensionPresent("AL_EXT_FLOAT32");
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);

    // The device may grant fewer sources than asked for; take what it gives.
    alGetError();
    // Stops at the first refusal, so voices_ holds just the sources that were really created.
    for (int i = 0; i < wantedVoices; ++i) {
        ALuint id = 0;
        alGenSources(1, &id);
        if (alGetError() != AL_NO_ERROR) break;
        voices_.push_back(id);
    }
    voiceOwner_.assign(voices_.size(), nullptr);
    applyListener();
    // Sources that were already playing get their voices now instead of at the next update.
    housekeeping();
    return true;
}

// The order matters: voices give back their positions and buffers while the context is alive, the
// OpenAL sources go before the buffers, and the context before its device. The registered sources,
// listener and volume are kept for the next open.
void AudioCore::close() {
    if (context_) {
        makeCurrent();
        for (SourceState* s : voiceOwner_) {
            if (s) takeVoice(*s);
        }
        if (!voices_.empty()) alDeleteSources(static_cast<ALsizei>(voices_.size()), voices_.data());
        for (auto& [key, cached] : buffers_) alDeleteBuffers(1, &cached.buffer);
        // A context must not be current when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
    device_ = nullptr;
    context_ = nullptr;
    renderSamples_ = nullptr;
    voices_.clear();
    voiceOwner_.clear();
    buffers_.clear();
    sampleRate_ = 0;
    outputName_.clear();
    mode_ = AudioMode::Closed;
}

std::string AudioCore::outputName() const {
    switch (mode_) {
        case AudioMode::Closed:
            return "closed";
        case AudioMode::Silent:
            return "silent";
        default:
            return outputName_;
    }
}

void AudioCore::makeCurrent() {
    if (context_ && alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
}

void AudioCore::setListener(Vec3 position, Quat rotation, Vec3 velocity) {
    listenerPosition_ = position;
    listenerRotation_ = rotation.normalized();
    listenerVelocity_ = velocity;
    if (!usesOpenAl()) return;
    makeCurrent();
    applyListener();
    // Blended sources are placed relative to the listener, so their placement is stale once it
    // moves or turns. Fully spatial ones are in world coordinates and need nothing.
    for (SourceState* s : voiceOwner_) {
        if (s && s->spatialBlend < 1.0f) applyPlacement(*s);
    }
}

void AudioCore::setVolume(float volume) {
    // Kept even without a device; applyListener sends it when one opens.
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (!usesOpenAl()) return;
    makeCurrent();
    alListenerf(AL_GAIN, volume_);
}

void AudioCore::applyListener() {
    Vec3 p = toAl(listenerPosition_);
    Vec3 v = toAl(listenerVelocity_);
    Vec3 at = toAl(listenerRotation_ * Vec3::forward());
    Vec3 up = toAl(listenerRotation_ * Vec3::up());
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    alListener3f(AL_VELOCITY, v.x, v.y, v.z);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, volume_);
}

void AudioCore::update(float dt) {
    // In loopback mode time passes with the rendered frames, so render advances the voiceless
    // sources and doing it here too would count the time twice.
    if (mode_ != AudioMode::Loopback) advanceVirtual(std::max(0.0f, dt));
    housekeeping();
}

std::vector<float> AudioCore::render(int frames) {
    if (mode_ != AudioMode::Loopback || frames <= 0) return {};
    makeCurrent();
    // Two floats per frame, left and right interleaved.
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    renderSamples_(device_, out.data(), frames);
    // The frames rendered set the time: 480 frames at 48000 Hz advance it by 0.01 seconds.
    advanceVirtual(static_cast<double>(frames) / sampleRate_);
    housekeeping();
    return out;
}

// Moves sources without a voice along as if they were heard. At pitch 2, a step of 0.1 seconds
// takes a 2 second clip from 1.9 to 2.1: a looping source wraps to 0.1, any other stops and
// rewinds.
void AudioCore::advanceVirtual(double seconds) {
    for (SourceState* s : sources_) {
        if (s->play != PlayState::Playing || s->voice >= 0) continue;
        const double length = s->clip.lengthSeconds();
        s->time += seconds * s->pitch;
        if (s->time < length) continue;
        if (s->loop && length > 0.0) {
            s->time = std::fmod(s->time, length);
        } else {
            s->play = PlayState::Stopped;
            s->time = 0.0;
        }
    }
}

// Finished voices are collected first so that the waiting sources can have them in the same pass.
void AudioCore::housekeeping() {
    if (!usesOpenAl()) return;
    makeCurrent();
    for (SourceState* s : voiceOwner_) {
        if (s) poll(*s);
    }
    std::vector<SourceState*> waiting;
    for (SourceState* s : sources_) {
        if (s->play == PlayState::Playing && s->voice < 0) waiting.push_back(s);
    }
    // The source started longest ago comes first; order grows with each play.
    std::sort(waiting.begin(), waiting.end(),
              [](const SourceState* a, const SourceState* b) { return a->order < b->order; });
    for (SourceState* s : waiting) {
        // Ends when no voice is free. A source whose clip fails to load is passed over, so those
        // behind it still get their turn.
        if (std::find(voiceOwner_.begin(), voiceOwner_.end(), nullptr) == voiceOwner_.end()) break;
        giveVoice(*s);
    }
    purgeBuffers();
}

void AudioCore::remove(SourceState* s) {
    // Without this, voiceOwner_ would keep a pointer to a source that has left the list.
    if (s->voice >= 0) {
        makeCurrent();
        takeVoice(*s);
    }
    std::erase(sources_, s);
}

// Frees the voice of a source that has played to its end. Pausing gives the voice up instead of
// pausing it in OpenAL, so a voice that isn't playing here has finished.
void AudioCore::poll(SourceState& s) {
    if (s.voice < 0) return;
    ALint state = AL_STOPPED;
    alGetSourcei(voices_[s.voice], AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    // OpenAL refuses to delete a buffer that is still attached to a source.
    alSourcei(voices_[s.voice], AL_BUFFER, 0);
    voiceOwner_[s.voice] = nullptr;
    s.voice = -1;
    s.play = PlayState::Stopped;
    s.time = 0.0;
}

// On false the source stays without a voice but keeps its play state, so its time runs on and
// housekeeping tries again.
bool AudioCore::giveVoice(SourceState& s) {
    auto freeVoice = std::find(voiceOwner_.begin(), voiceOwner_.end(), nullptr);
    if (freeVoice == voiceOwner_.end()) return false;
    const ALuint buffer = bufferFor(s.clip);
    if (!buffer) return false;
    const int index = static_cast<int>(freeVoice - voiceOwner_.begin());
    const ALuint id = voices_[index];
    *freeVoice = &s;
    // Must be set before apply, which does nothing for a source without a voice.
    s.voice = index;
    alSourcei(id, AL_BUFFER, static_cast<ALint>(buffer));
    apply(s);
    // The offset refers to the attached buffer, so it follows it. A source that ran without a
    // voice comes in at the point it has reached.
    alSourcef(id, AL_SEC_OFFSET, static_cast<ALfloat>(s.time));
    alSourcePlay(id);
    return true;
}

// Takes the voice back and saves the position. A source that was still sounding remains marked
// Playing, so the caller decides what follows; one that had already ended becomes Stopped at 0.
void AudioCore::takeVoice(SourceState& s) {
    if (s.voice < 0) return;
    const ALuint id = voices_[s.voice];
    ALint state = AL_STOPPED;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        s.play = PlayState::Stopped;
        s.time = 0.0;
    } else {
        // Read before the stop below, which rewinds the OpenAL source.
        ALfloat offset = 0.0f;
        alGetSourcef(id, AL_SEC_OFFSET, &offset);
        s.time = offset;
    }
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    voiceOwner_[s.voice] = nullptr;
    s.voice = -1;
}

void AudioCore::apply(SourceState& s) {
    // Without a voice there is nothing to send; giveVoice applies the settings later.
    if (s.voice < 0) return;
    makeCurrent();
    const ALuint id = voices_[s.voice];
    alSourcef(id, AL_GAIN, s.volume);
    alSourcef(id, AL_PITCH, s.pitch);
    alSourcei(id, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    // Under the inverse clamped model a minimum distance of 2 gives full volume up to 2 and half
    // at 4, as 2 / (2 + (4 - 2)). Beyond the maximum distance it falls no further.
    alSourcef(id, AL_REFERENCE_DISTANCE, s.minDistance);
    alSourcef(id, AL_MAX_DISTANCE, s.maxDistance);
    alSourcef(id, AL_ROLLOFF_FACTOR, 1.0f);
    applyPlacement(s);
}

// The source must hold a voice, as its index is used unchecked.
void AudioCore::applyPlacement(SourceState& s) {
    const ALuint id = voices_[s.voice];
    Vec3 p;
    Vec3 v;
    if (s.spatialBlend >= 1.0f) {
        alSourcei(id, AL_SOURCE_RELATIVE, AL_FALSE);
        p = toAl(s.position);
        v = toAl(s.velocity);
    } else {
        // Listener-relative: the source sits on the line from the listener's head to its true
        // place, at `blend` of the way. No velocity, so blended sources get no Doppler shift.
        alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
        // A source 8 ahead of the listener with a blend of 0.25 is placed 2 ahead. At blend 0 it
        // sits at the head, so its direction and distance no longer matter.
        Vec3 local = listenerRotation_.inverse() * (s.position - listenerPosition_);
        p = toAl(local * s.spatialBlend);
    }
    alSource3f(id, AL_POSITION, p.x, p.y, p.z);
    alSource3f(id, AL_VELOCITY, v.x, v.y, v.z);
}

void AudioCore::play(SourceState& s) {
    if (s.clip.empty()) return;
    makeCurrent();
    // Comes before the time is reset, because takeVoice writes the old position into it.
    if (s.voice >= 0) takeVoice(s);
    // A paused source resumes where it was; a playing or stopped one starts again from the
    // beginning.
    if (s.play != PlayState::Paused) s.time = 0.0;
    s.play = PlayState::Playing;
    s.order = nextOrder_++;
    // If no voice is free the source still counts as playing and waits for one in housekeeping.
    if (usesOpenAl()) giveVoice(s);
}

void AudioCore::stop(SourceState& s) {
    if (s.voice >= 0) {
        makeCurrent();
        takeVoice(s);
    }
    // Overrides the position that takeVoice has just saved.
    s.play = PlayState::Stopped;
    s.time = 0.0;
}

// Gives the voice up so that another source can use it; the saved time lets play resume from
// there.
void AudioCore::pause(SourceState& s) {
    if (s.voice >= 0) {
        makeCurrent();
        takeVoice(s);
    }
    // Checked after takeVoice, which may have found that the sound had already ended; such a
    // source stays Stopped.
    if (s.play == PlayState::Playing) s.play = PlayState::Paused;
}

bool AudioCore::isPlaying(SourceState& s) {
    if (s.voice >= 0) {
        makeCurrent();
        // Catches a sound that ended since the last update.
        poll(s);
    }
    return s.play == PlayState::Playing;
}

double AudioCore::time(SourceState& s) {
    if (s.voice < 0) return s.time;
    makeCurrent();
    poll(s);
    // The poll may have released the voice, leaving an index of -1.
    if (s.voice < 0) return s.time;
    ALfloat offset = 0.0f;
    alGetSourcef(voices_[s.voice], AL_SEC_OFFSET, &offset);
    return offset;
}

void AudioCore::setTime(SourceState& s, double seconds) {
    const double length = s.clip.lengthSeconds();
    // The latest position is the start of the last frame, as an offset equal to the length lies
    // outside the buffer. Five frames at 10 Hz last 0.5 seconds, so the limit is 0.4. An empty
    // clip allows just 0.
    const double lastFrame = length > 0.0 ? length - 1.0 / s.clip.sampleRate() : 0.0;
    s.time = std::clamp(seconds, 0.0, lastFrame);
    if (s.voice < 0) return;
    makeCurrent();
    alSourcef(voices_[s.voice], AL_SEC_OFFSET, static_cast<ALfloat>(s.time));
}

// Returns the OpenAL buffer shared by all copies of a clip, loading it on first use, or 0 on
// failure. The clip must have a data block, which is read unchecked.
ALuint AudioCore::bufferFor(const AudioClip& clip) {
    const void* key = clip.data_.get();
    // The key is an address, which a new clip may reuse after the old one is gone. The expired
    // check keeps the old sound from being played for it.
    if (auto it = buffers_.find(key); it != buffers_.end() && !it->second.clip.expired()) {
        return it->second.buffer;
    }
    const auto& samples = clip.data_->samples;
    const auto bytes = [](std::size_t n, std::size_t size) {
        return static_cast<ALsizei>(n * size);
    };
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    if (floatBuffers_) {
        alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(),
                     bytes(samples.size(), sizeof(float)), clip.sampleRate());
    } else {
        std::vector<ALshort> pcm(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Clamping first keeps a sample of 1.5 at 32767, where the 16-bit conversion would
            // otherwise wrap. 0.5 becomes 16384.
            pcm[i] = static_cast<ALshort>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
        }
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), bytes(pcm.size(), sizeof(ALshort)),
                     clip.sampleRate());
    }
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        logLine("audio: could not load the clip '" + clip.name() + "' into OpenAL");
        return 0;
    }
    auto& cached = buffers_[key];
    // An entry still here belongs to an expired clip at the same address, and its buffer would
    // leak if overwritten.
    if (cached.buffer) alDeleteBuffers(1, &cached.buffer);
    cached = {clip.data_, buffer};
    return buffer;
}

// The cache doesn't keep clips alive, so a buffer goes once the last copy of its clip has gone.
void AudioCore::purgeBuffers() {
    std::erase_if(buffers_, [](auto& entry) {
        if (!entry.second.clip.expired()) return false;
        alDeleteBuffers(1, &entry.second.buffer);
        return true;
    });
}

}  // namespace ardun::audio_detail
