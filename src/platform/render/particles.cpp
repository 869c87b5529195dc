/*
 * Simulates particles on the CPU: each step ages and moves the living ones, removes the expired
 * ones and then spawns new ones at the emitter's current pose. Two flags give three states: idle,
 * playing, and stopping, in which emission has ended but old particles live on. Random numbers
 * come from a small generator held in the system, so the order of the draws decides the outcome
 * for a given seed.
 */
#include "platform/render/particles.hpp"

#include <algorithm>
#include <cmath>

namespace ardun {

// A xorshift state of zero would stay zero for good, so seed 0 is replaced by 1.
ParticleSystem::ParticleSystem(ParticleSettings settings, std::uint32_t seed)
    : settings_(settings), rng_(seed ? seed : 1) {}

void ParticleSystem::setEmitterPose(Vec3 position, Quat rotation) {
    position_ = position;
    rotation_ = rotation;
}

void ParticleSystem::play() {
    // The fraction of a particle still owed is dropped on a fresh start, but kept if the system
    // was already emitting.
    if (!playing_ || stopping_) emitDebt_ = 0;
    playing_ = true;
    stopping_ = false;
}

void ParticleSystem::stop() {
    if (!playing_) return;
    stopping_ = true;
    if (particles_.empty()) playing_ = false;
}

void ParticleSystem::clear() {
    particles_.clear();
    if (stopping_) playing_ = false;
}

float ParticleSystem::random01() {
    // xorshift32: the same seed gives the same particles on every machine.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The upper 24 bits fit a float exactly, so the result lies in [0, 1) and is never rounded up
    // to 1.
    return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::spawnOne() {
    if (int(particles_.size()) >= std::max(settings_.maxParticles, 0)) return;
    Vec3 localDir, localPos;
    if (settings_.shape == ParticleShape::Cone) {
        // Uniform over the cone's spherical cap.
        float maxAngle = std::clamp(settings_.coneAngle, 0.0f, 180.0f) * kDeg2Rad;
        float cosTheta = 1 - random01() * (1 - std::cos(maxAngle));
        float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
        float phi = 2 * kPi * random01();
        localDir = {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
        // The square root spreads points evenly over the disc's area: a draw of 0.25 lands at half
        // the radius, inside which a quarter of the area lies.
        float r = settings_.shapeRadius * std::sqrt(random01());
        float a = 2 * kPi * random01();
        localPos = {r * std::cos(a), r * std::sin(a), 0};
    } else {
        float z = 2 * random01() - 1;
        float s = std::sqrt(std::max(0.0f, 1 - z * z));
        float phi = 2 * kPi * random01();
        localDir = {s * std::cos(phi), s * std::sin(phi), z};
        // The cube root does the same for the ball's volume.
        localPos = localDir * (settings_.shapeRadius * std::cbrt(random01()));
    }
    Particle p;
    p.position = position_ + rotation_ * localPos;
    p.velocity = (rotation_ * localDir) * settings_.startSpeed;
    // Kept above zero because simulate divides the age by it.
    p.lifetime = std::max(settings_.lifetime, 1e-4f);
    p.size = settings_.startSize;
    p.colour = settings_.startColour;
    particles_.push_back(p);
}

void ParticleSystem::emit(int count) {
    for (int i = 0; i < count; ++i) spawnOne();
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0) return;
    const Vec3 gravity = Vec3{0, -9.81f, 0} * settings_.gravityFactor;
    for (Particle& p : particles_) {
        p.age += dt;
        // Velocity is updated before position, so the step already moves with the new speed.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        p.size = lerpUnclamped(settings_.startSize, settings_.endSize, t);
        p.colour = lerp(settings_.startColour, settings_.endColour, t);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    if (playing_ && !stopping_ && settings_.emitting && settings_.ratePerSecond > 0) {
        emitDebt_ += settings_.ratePerSecond * dt;
        // Whole particles are spawned and the rest is carried over: at 10 per second, a step of
        // 0.25 s owes 2.5, emits 2 and keeps 0.5.
        int count = int(std::floor(emitDebt_));
        emitDebt_ -= float(count);
        emit(count);
    }
    if (stopping_ && particles_.empty()) playing_ = false;
}

}  // namespace ardun
