// A particle emitter on a scene object. The public fields are live: change them from code
// (emission on or off, start speed) and the next simulated frame uses them. The system
// follows its object and is simulated every frame on game time, headless too.
#pragma once

#include <string_view>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/render/particles.hpp"

namespace ardun {

template <>
struct EnumNames<ParticleShape> {
    static constexpr std::string_view names[] = {"cone", "sphere"};
};
template <>
struct EnumNames<ParticleBlend> {
    static constexpr std::string_view names[] = {"additive", "alpha"};
};

class ParticleSystemComponent : public Component {
  public:
    bool playOnAwake = true;  // starts playing when enabled
    bool emitting = true;     // continuous emission while playing
    float rate = 10;          // particles per second
    float startSpeed = 5;     // metres per second along the emitter's +z; negative goes back
    float lifetime = 1;       // seconds
    float startSize = 0.5f;
    float endSize = 0.5f;
    Colour startColour = Colour::white();
    Colour endColour{1, 1, 1, 0};
    ParticleShape shape = ParticleShape::Cone;
    float coneAngle = 25;  // degrees from the axis
    float shapeRadius = 0;
    float gravity = 0;  // multiples of 9.81 m/s² downwards
    int maxParticles = 1000;
    ParticleBlend blend = ParticleBlend::Additive;
    float duration = 0;  // seconds of emission after play(); 0 emits until stop()
    int burst = 0;       // particles emitted at once by play()

    ParticleSystemComponent();
    static void describe(TypeBuilder<ParticleSystemComponent>& t);
    void Awake() override;
    void OnEnable() override;

    // Starts (or restarts) emission at the object's current pose.
    void play();
    // Ends emission; the system plays on until its last particle has died.
    void stop();
    bool isPlaying() const { return system_.isPlaying(); }
    // Removes every particle at once.
    void clear() { system_.clear(); }
    // Emits `count` particles now at the object, or at a world point, playing or not.
    void emit(int count);
    void emitAt(Vec3 worldPoint, int count);
    std::size_t particleCount() const { return system_.aliveCount(); }

    // Moves the emitter to the object and advances by dt seconds (the service calls this).
    void simulate(float dt);
    const ParticleSystem& system() const { return system_; }

  private:
    void sync();

    ParticleSystem system_;
    bool timed_ = false;  // a play() with a duration still counting down
    float playTime_ = 0;
};

}  // namespace ardun
