/*
 * Drives a particle system from scene fields. The public fields are the source of truth: sync()
 * copies them and the object's pose into the system before playing, emitting or simulating, so
 * edits made straight to the system's settings are overwritten. play() starts an optional burst
 * and timer, and simulate() advances the particles and stops emission when the timer runs out.
 */
#include "platform/present/particle_system_component.hpp"

#include <cstdint>

#include "platform/core/types.hpp"
#include "platform/present/present_service.hpp"

namespace ardun {
namespace {

// Each system gets its own pattern; creation order keeps runs repeatable.
std::uint32_t nextSeed() {
    static std::uint32_t seed = 0x9e3779b9u;
    seed = seed * 1664525u + 1013904223u;
    // Setting the lowest bit keeps the result from being 0; the stored seed is left as it was, so
    // the sequence itself is not altered.
    return seed | 1u;
}

}  // namespace

ParticleSystemComponent::ParticleSystemComponent() : system_({}, nextSeed()) {}

void ParticleSystemComponent::describe(TypeBuilder<ParticleSystemComponent>& t) {
    using P = ParticleSystemComponent;
    t.field("playOnAwake", &P::playOnAwake)
        .field("emitting", &P::emitting)
        .field("rate", &P::rate)
        .field("startSpeed", &P::startSpeed)
        .field("lifetime", &P::lifetime)
        .field("startSize", &P::startSize)
        .field("endSize", &P::endSize)
        .field("startColour", &P::startColour)
        .field("endColour", &P::endColour)
        .field("shape", &P::shape)
        .field("coneAngle", &P::coneAngle)
        .field("shapeRadius", &P::shapeRadius)
        .field("gravity", &P::gravity)
        .field("maxParticles", &P::maxParticles)
        .field("blend", &P::blend)
        .field("duration", &P::duration)
        .field("burst", &P::burst);
}

void ParticleSystemComponent::Awake() {
    PresentService::of(*gameObject().scene()).add(*this);
    sync();
}

void ParticleSystemComponent::OnEnable() {
    // A system already playing is left alone, since play() would restart its timer and emit the
    // burst again.
    if (playOnAwake && !isPlaying()) play();
}

void ParticleSystemComponent::sync() {
    ParticleSettings& s = system_.settings();
    s.emitting = emitting;
    s.ratePerSecond = rate;
    s.startSpeed = startSpeed;
    // Zero or negative lifetimes become 0.001 seconds, so the system is never given one that is
    // not positive.
    s.lifetime = lifetime > 0 ? lifetime : 0.001f;
    s.startSize = startSize;
    s.endSize = endSize;
    s.startColour = startColour;
    s.endColour = endColour;
    s.shape = shape;
    s.coneAngle = coneAngle;
    s.shapeRadius = shapeRadius;
    s.gravityFactor = gravity;
    s.maxParticles = maxParticles;
    s.blend = blend;
    system_.setEmitterPose(transform().position(), transform().rotation());
}

void ParticleSystemComponent::play() {
    sync();
    system_.play();
    // A duration of 0 or less means no time limit: the system plays until stop() is called.
    timed_ = duration > 0;
    playTime_ = 0;
    if (burst > 0) system_.emit(burst);
}

void ParticleSystemComponent::stop() {
    timed_ = false;
    system_.stop();
}

void ParticleSystemComponent::emit(int count) {
    sync();
    system_.emit(count);
}

void ParticleSystemComponent::emitAt(Vec3 worldPoint, int count) {
    sync();
    // Must follow sync(), which sets the pose to the object's own. The pose is put back after the
    // emission so that later particles do not start from worldPoint.
    system_.setEmitterPose(worldPoint, transform().rotation());
    system_.emit(count);
    system_.setEmitterPose(transform().position(), transform().rotation());
}

void ParticleSystemComponent::simulate(float dt) {
    sync();
    // A zero or negative step still updates settings and pose but moves neither the particles nor
    // the timer.
    if (dt <= 0) return;
    system_.simulate(dt);
    if (timed_) {
        playTime_ += dt;
        // The check comes after the whole step, so the end can overshoot: with duration 1 and
        // steps of 0.4, playTime_ goes 0.4, 0.8, 1.2 and the third step stops it. stop() clears
        // timed_, so this happens once per play().
        if (playTime_ >= duration) stop();
    }
}

}  // namespace ardun
