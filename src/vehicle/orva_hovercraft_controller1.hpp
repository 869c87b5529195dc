// The full-featured sister of the race vehicles' hover controller, driven in the test drive:
// the same commands, thrust, hover and righting physics (without the nitro and the computer
// driver's feed), and in addition an engine sound that follows throttle and speed, crash
// sounds, thruster exhaust and glow lights that follow the throttle, a dust plume on the
// ground under each thruster, contact sparkles, headlights on the L key, and dents pushed into
// the vehicle's own copies of its meshes by hard impacts, which flow back on `repairNow`.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/component.hpp"
#include "platform/core/curve.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

class AudioSourceComponent;
class LightComponent;
class MeshFilter;
class ParticleSystemComponent;
class Rigidbody;
class OrvaHovercraftUIButton;
class OrvaHovercraftTapButton;

class OrvaHovercraftController1 : public Component {
  public:
    using ControllerType = OrvaHovercraftController::ControllerType;
    using originalMeshVerts = OrvaHovercraftController::originalMeshVerts;

  private:
    Ref<Rigidbody> rigid;

  public:
    Ref<Transform> COM;
    bool canControl = true;
    bool engineRunning = true;
    ControllerType _controllerType = ControllerType::KeyboardController;

    Ref<OrvaHovercraftUIButton> accelerateButtonUI;
    Ref<OrvaHovercraftUIButton> reverseButtonUI;
    Ref<OrvaHovercraftUIButton> leftUI;
    Ref<OrvaHovercraftUIButton> rightUI;
    Ref<OrvaHovercraftTapButton> accelerateButtonTap;
    Ref<OrvaHovercraftTapButton> reverseButtonTap;
    Ref<OrvaHovercraftTapButton> leftTap;
    Ref<OrvaHovercraftTapButton> rightTap;

    std::vector<Ref<Transform>> stabilizerThrusters;

    float motorTorque = 20000;
    float steerTorque = 5000;
    float stabilizerTorque = 20000;
    KeyedCurve engineTorqueCurve;

  private:
    float speed = 0;

  public:
    float maximumSpeed = 250;
    float gasInput = 0;
    float steerInput = 0;

  private:
    float stability = 0.5f;
    float reflection = 100;

  public:
    float stableHeight = 3;
    float maximumAngularVelocity = 2;

    AudioClip engineSound;

  private:
    Ref<AudioSourceComponent> engineSoundSource;

  public:
    std::vector<AudioClip> crashSounds;

  private:
    Ref<AudioSourceComponent> crashSoundSource;
    std::vector<Ref<ParticleSystemComponent>> _thrusterSmoke;

  public:
    Ref<SceneObject> thrusterGroundSmoke;
    std::vector<Ref<ParticleSystemComponent>> thrusterParticles;
    std::vector<Ref<LightComponent>> headLights;
    std::vector<Ref<LightComponent>> particleLights;
    Ref<SceneObject> contactSparkle;
    int maximumContactSparkle = 5;

  private:
    std::vector<Ref<ParticleSystemComponent>> contactSparkeList;

  public:
    bool useDamage = true;
    std::vector<Ref<MeshFilter>> deformableMeshFilters;
    float randomizeVertices = 1;
    float damageRadius = 0.5f;

  private:
    float minimumVertDistanceForDamagedMesh = 0.002f;
    std::vector<originalMeshVerts> originalMeshData;

  public:
    bool sleep = true;
    float maximumDamage = 0.5f;

  private:
    float minimumCollisionForce = 5;

  public:
    float damageMultiplier = 1;
    bool repairNow = false;

  private:
    Vec3 localVector{};
    Quat rot = Quat::identity();

  public:
    static void describe(TypeBuilder<OrvaHovercraftController1>& t);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;

    void MobileControllersInit();
    void Inputs();
    void Engine();
    void Stabilizer();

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
    float currentSpeed() const { return speed; }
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
