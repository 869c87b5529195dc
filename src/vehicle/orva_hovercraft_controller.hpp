// The race vehicles' hover controller: takes throttle and steering (keyboard, touch buttons
// or the vehicle's computer driver), adds thrust, turning torques, one hover force per
// stabilizer thruster and a self-righting torque every physics step, and runs the nitro
// boost. The player's controller publishes its speed for the race display.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/component.hpp"
#include "platform/core/curve.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/physics/physics_world.hpp"

namespace ardun {

class AiController;
class AudioSourceComponent;
class LightComponent;
class MeshFilter;
class ParticleSystemComponent;
class Rigidbody;
class OrvaHovercraftCamera;
class OrvaHovercraftUIButton;
class OrvaHovercraftTapButton;

class OrvaHovercraftController : public Component, public RayPlanner {
  public:
    enum class ControllerType {
        KeyboardController = 0,
        MobileUIController = 1,
        MobileTapController = 2
    };

    // Undamaged vertex positions of one deformable mesh.
    struct originalMeshVerts {
        std::vector<Vec3> meshVerts;
    };

    bool isAI = false;

  private:
    Ref<AiController> AiContInstance;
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
    float reflection = 150;

  public:
    float stableHeight = 3;
    float maximumAngularVelocity = 2;

    // Effect and damage fields, carried for the vehicle setup and read by nothing here.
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
    // The player's speed in km/h as a whole number, for the race display.
    static inline float PresentSpeed = 0;

    bool NitroBool = false;
    bool TempBool = false;
    Ref<OrvaHovercraftCamera> CAmera;
    Ref<SceneObject> NitroFill;
    float NitroPercent = 0;
    float Tempvalue = 0;
    Ref<Transform> BoosterEffect;

    static void describe(TypeBuilder<OrvaHovercraftController>& t);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    void MobileControllersInit();
    void Inputs();
    void Engine();
    void Stabilizer();

    void NitroFunction(const std::string& ButtonClick);
    void NitroFunction1(const std::string& ButtonClick);
    void ReduceNitroPercent();
    void RefillNitroPercent();

    // Kept empty: the race vehicles make no sound, particles or damage of their own.
    void SoundsInit() {}
    void ParticlesInit() {}
    void DamageInit() {}
    void LoadOriginalMeshData() {}
    void Repairing() {}
    void DeformMesh(MeshFilter* /*mesh*/, const std::vector<Vec3>& /*originalMesh*/,
                    const Collision& /*collision*/, float /*hitVal*/) {}
    void Sounds() {}

    float currentSpeed() const { return speed; }

    // Hover force factor of a thruster whose ray hit at `hitDistance` along a ray of
    // `rayLength`: 1 at the thruster, 0 at the ray's end.
    static float hoverFactor(float hitDistance, float rayLength);
    // Hover ray length for `stableHeight` in the named scene (doubled in menu-like scenes).
    static float hoverRayLength(float stableHeight, std::string_view sceneName);
    // `speed` rounded to a whole number, exact halves to the even neighbour.
    static float roundHalfToEven(float speed);

    // The player's vehicle is the one without a computer driver.
    bool isPlayer() const;

    // The rays Engine casts, one from each thruster along its forward axis: the same list
    // for the step and for planning it (planRays), so that the plan holds every ray cast.
    void thrusterRays(std::vector<PlannedRay>& rays) const;
    // The thruster rays of the coming Engine step.
    void planRays(std::vector<PlannedRay>& rays) override;

  private:
    void BoostBegin();
    void BoostEnd();
    void BoostThrust();
    void TurningTorques();

    std::vector<PlannedRay> thrusterRays_;  // this step's, reused
};

template <>
struct EnumNames<OrvaHovercraftController::ControllerType> {
    static constexpr const char* names[] = {"KeyboardController", "MobileUIController",
                                            "MobileTapController"};
};

}  // namespace ardun
