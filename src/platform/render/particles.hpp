// CPU particle systems. The caller moves the emitter and advances the simulation with its
// own frame time; particles live in world space, so a moving emitter leaves a trail.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/math.hpp"

namespace ardun {

enum class ParticleShape {
    Cone,    // along the emitter's +z, spreading up to coneAngle, from a disc of shapeRadius
    Sphere,  // every direction, from inside a ball of shapeRadius
};

enum class ParticleBlend { Additive, Alpha };

struct ParticleSettings {
    bool emitting = true;  // continuous emission switch; emit() works either way
    float ratePerSecond = 10;
    float startSpeed = 5;  // metres per second; negative sends particles backwards
    float lifetime = 1;    // seconds
    float startSize = 0.5f;
    float endSize = 0.5f;  // size changes linearly over the particle's life
    Colour startColour = Colour::white();
    Colour endColour = Colour{1, 1, 1, 0};
    ParticleShape shape = ParticleShape::Cone;
    float coneAngle = 25;  // degrees from the axis
    float shapeRadius = 0;
    float gravityFactor = 0;  // multiples of 9.81 m/s² downwards
    int maxParticles = 1000;
    ParticleBlend blend = ParticleBlend::Additive;
};

struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 0;
    Colour colour;
};

class ParticleSystem {
  public:
    explicit ParticleSystem(ParticleSettings settings = {}, std::uint32_t seed = 1);

    ParticleSettings& settings() { return settings_; }
    const ParticleSettings& settings() const { return settings_; }

    void setEmitterPose(Vec3 position, Quat rotation);
    Vec3 emitterPosition() const { return position_; }
    Quat emitterRotation() const { return rotation_; }

    // Starts (or restarts) continuous emission.
    void play();
    // Ends emission; the system keeps playing until its last particle has died.
    void stop();
    bool isPlaying() const { return playing_; }
    // Removes every particle at once; a stopped system stops playing.
    void clear();

    // Emits `count` particles now, whether or not the system is playing.
    void emit(int count);
    // Ages and moves the particles by dt seconds, then emits for that span if playing.
    void simulate(float dt);

    const std::vector<Particle>& particles() const { return particles_; }
    std::size_t aliveCount() const { return particles_.size(); }

  private:
    float random01();
    void spawnOne();

    ParticleSettings settings_;
    std::vector<Particle> particles_;
    Vec3 position_{};
    Quat rotation_{};
    bool playing_ = false;
    bool stopping_ = false;
    float emitDebt_ = 0;
    std::uint32_t rng_;
};

}  // namespace ardun
