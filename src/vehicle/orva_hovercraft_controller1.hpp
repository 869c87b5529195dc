// The full-featured sister of the race vehicles' hover controller, driven in the test drive:
// the same commands, thrust, hover and righting physics (without the nitro and the computer
// driver's feed), and in addition an engine sound that follows throttle and speed, crash
// sounds, thruster exhaust and glow lights that follow the throttle, a dust plume on the
// ground under each thruster, contact sparkles, headlights on the L key, and dents pushed into
// the vehicle's own copies of its meshes by hard impacts, which flow back on `repairNow`.
#pragma once

#include <random>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "vehicle/orva_hovercraft_base.hpp"

namespace ardun {

class AudioSourceComponent;
class MeshFilter;
class OrvaHovercraftController;
class ParticleSystemComponent;

class OrvaHovercraftController1 : public OrvaHovercraftBase {
  public:
    OrvaHovercraftController1() : OrvaHovercraftBase(100) {}

    static void describe(TypeBuilder<OrvaHovercraftController1>& t);

    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

    void Inputs() override;
    void Engine() override;

    void SoundsInit();
    void ParticlesInit();
    void DamageInit();
    void LoadOriginalMeshData();
    void Particles();
    void Sounds();
    void Lights();
    void Repairing();
    void CollisionParticles(Vec3 contactPoint);
    // Dents `mesh` near the collision's contact points; `cos` is the impact factor already
    // divided by the mesh's world scale along x.
    void DeformMesh(MeshFilter& mesh, const std::vector<Vec3>& originalMesh,
                    const Collision& collision, float cos, const Transform& meshTransform,
                    Quat rot);

    // What the effects and tests look at.
    AudioSourceComponent* engineSource() const { return engineSoundSource.get(); }
    AudioSourceComponent* lastCrashSource() const { return crashSoundSource.get(); }
    const std::vector<Ref<ParticleSystemComponent>>& groundPlumes() const { return _thrusterSmoke; }
    const std::vector<Ref<ParticleSystemComponent>>& sparkles() const { return contactSparkeList; }
    // The undamaged positions of deformable mesh i (empty before they are recorded).
    const std::vector<Vec3>& undamaged(std::size_t i) const;

    // Copies the tuning of a race vehicle's controller: thrust, steering, hover, top speed,
    // engine curve and angular limit. The sister's hover ray is twice `stableHeight` long,
    // so half the race value keeps the craft at its race height.
    void takeTuningOf(const OrvaHovercraftController& race);

    // The engine sound's volume and pitch after one frame of `dt` from `volume`, `pitch`.
    struct Tone {
        float volume, pitch;
    };
    static Tone engineTone(Tone from, float gasInput, float speed, float maximumSpeed, bool running,
                           float dt);

  private:
    std::mt19937 random_{0x0A7D2u};
    float random01();
    Vec3 randomOnSphere();
};

}  // namespace ardun
