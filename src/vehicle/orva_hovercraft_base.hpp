// What the race vehicles' hover controller (OrvaHovercraftController) and its full-featured
// sister in the test drive (OrvaHovercraftController1) both are: the same commands, tuning,
// effect and damage fields under the same scene-file keys, and the same physics step around
// each one's own inputs and engine.
#pragma once

#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/component.hpp"
#include "platform/core/curve.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class AudioSourceComponent;
class LightComponent;
class MeshFilter;
class ParticleSystemComponent;
class Rigidbody;
class OrvaHovercraftUIButton;
class OrvaHovercraftTapButton;

class OrvaHovercraftBase : public Component {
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

  protected:
    // `reflection` is each controller's own strength of the self-righting torque.
    explicit OrvaHovercraftBase(float reflection) : reflection(reflection) {}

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

  protected:
    float speed = 0;

  public:
    float maximumSpeed = 250;
    float gasInput = 0;
    float steerInput = 0;

  protected:
    float stability = 0.5f;
    float reflection;

  public:
    float stableHeight = 3;
    float maximumAngularVelocity = 2;

    AudioClip engineSound;

  protected:
    Ref<AudioSourceComponent> engineSoundSource;

  public:
    std::vector<AudioClip> crashSounds;

  protected:
    Ref<AudioSourceComponent> crashSoundSource;
    std::vector<Ref<ParticleSystemComponent>> _thrusterSmoke;

  public:
    Ref<SceneObject> thrusterGroundSmoke;
    std::vector<Ref<ParticleSystemComponent>> thrusterParticles;
    std::vector<Ref<LightComponent>> headLights;
    std::vector<Ref<LightComponent>> particleLights;
    Ref<SceneObject> contactSparkle;
    int maximumContactSparkle = 5;

  protected:
    std::vector<Ref<ParticleSystemComponent>> contactSparkeList;

  public:
    bool useDamage = true;
    std::vector<Ref<MeshFilter>> deformableMeshFilters;
    float randomizeVertices = 1;
    float damageRadius = 0.5f;

  protected:
    float minimumVertDistanceForDamagedMesh = 0.002f;
    std::vector<originalMeshVerts> originalMeshData;

  public:
    bool sleep = true;
    float maximumDamage = 0.5f;

  protected:
    float minimumCollisionForce = 5;

  public:
    float damageMultiplier = 1;
    bool repairNow = false;

  protected:
    Vec3 localVector{};
    Quat rot = Quat::identity();

  public:
    // Registers the shared fields, in this order, for a controller's scene files.
    template <class C>
    static void describeShared(TypeBuilder<C>& t);

    // Reads the inputs, then (with the engine running) runs the engine and the righting.
    void FixedUpdate() override;

    virtual void Inputs() = 0;
    virtual void Engine() = 0;
    void MobileControllersInit();
    void Stabilizer();

    float currentSpeed() const { return speed; }

  protected:
    // Takes the rigidbody (centre of mass, angular limit) and, for the touch controls, the
    // scene's buttons.
    void attachBody();
    // Measures the speed, adds the engine's thrust (where `thrust` and below top speed) and
    // the turning torques.
    void driveStep(bool thrust);
};

template <class C>
void OrvaHovercraftBase::describeShared(TypeBuilder<C>& t) {
    using B = OrvaHovercraftBase;
    t.field("COM", &B::COM)
        .field("canControl", &B::canControl)
        .field("engineRunning", &B::engineRunning)
        .field("_controllerType", &B::_controllerType)
        .field("accelerateButtonUI", &B::accelerateButtonUI)
        .field("reverseButtonUI", &B::reverseButtonUI)
        .field("leftUI", &B::leftUI)
        .field("rightUI", &B::rightUI)
        .field("accelerateButtonTap", &B::accelerateButtonTap)
        .field("reverseButtonTap", &B::reverseButtonTap)
        .field("leftTap", &B::leftTap)
        .field("rightTap", &B::rightTap)
        .field("stabilizerThrusters", &B::stabilizerThrusters)
        .field("motorTorque", &B::motorTorque)
        .field("steerTorque", &B::steerTorque)
        .field("stabilizerTorque", &B::stabilizerTorque)
        .field("engineTorqueCurve", &B::engineTorqueCurve)
        .field("maximumSpeed", &B::maximumSpeed)
        .field("gasInput", &B::gasInput)
        .field("steerInput", &B::steerInput)
        .field("stableHeight", &B::stableHeight)
        .field("maximumAngularVelocity", &B::maximumAngularVelocity)
        .field("engineSound", &B::engineSound)
        .field("crashSounds", &B::crashSounds)
        .field("thrusterGroundSmoke", &B::thrusterGroundSmoke)
        .field("thrusterParticles", &B::thrusterParticles)
        .field("headLights", &B::headLights)
        .field("particleLights", &B::particleLights)
        .field("contactSparkle", &B::contactSparkle)
        .field("maximumContactSparkle", &B::maximumContactSparkle)
        .field("useDamage", &B::useDamage)
        .field("deformableMeshFilters", &B::deformableMeshFilters)
        .field("randomizeVertices", &B::randomizeVertices)
        .field("damageRadius", &B::damageRadius)
        .field("sleep", &B::sleep)
        .field("maximumDamage", &B::maximumDamage)
        .field("damageMultiplier", &B::damageMultiplier)
        .field("repairNow", &B::repairNow);
}

template <>
struct EnumNames<OrvaHovercraftBase::ControllerType> {
    static constexpr const char* names[] = {"KeyboardController", "MobileUIController",
                                            "MobileTapController"};
};

}  // namespace ardun
