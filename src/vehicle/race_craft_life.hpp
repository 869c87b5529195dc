// The life of a race craft, one small component each beside its race controller (whose own
// effect operations stay empty): the engine note that climbs with speed, dust kicked up from
// the ground under the hull, sparks and a crash where the hull meets a wall, the boost flame's
// flicker and roar, and a soft shadow on the ground under the craft.
#pragma once

#include <random>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/physics/ray_planner.hpp"

namespace ardun {

class AudioSourceComponent;
class MeshRenderer;
class OrvaHovercraftController;
class ParticleSystemComponent;
class Rigidbody;

// Drives the pitch and volume of the engine sound on the same object from the controller's
// speed and throttle.
class EnginePitch : public Component {
  public:
    float idlePitch = 0.7f;       // at rest
    float topPitch = 1.5f;        // at the controller's top speed
    float throttlePitch = 0.12f;  // added at full throttle, so a push is heard before speed
    float idleVolume = 0.3f;
    float fullVolume = 0.6f;
    float response = 4;  // how fast the note follows, per second

    static void describe(TypeBuilder<EnginePitch>& t);
    void Start() override;
    void Update() override;

    // The note the engine settles at for a share of top speed (0..1) and a throttle.
    float targetPitch(float speedShare, float gas) const;
    float targetVolume(float speedShare, float gas) const;

  private:
    Ref<AudioSourceComponent> source_;
    Ref<OrvaHovercraftController> controller_;
};

// Moves a dust emitter (`dust`, a child particle system) to the ground under the craft and
// lets it blow harder the faster the craft goes; none in the air, at a crawl, or on the low
// quality setting.
// The dust and the shadow look for the ground straight below the craft once a frame. They tell
// the physics world that ray beforehand, like the thrusters do, so that it is answered from
// the rays cast ahead instead of stopping that work to cast it on its own.
class DustTrail : public Component, public RayPlanner {
  public:
    Ref<ParticleSystemComponent> dust;
    float reach = 4.5f;     // metres below the craft within which the ground throws dust
    float minSpeed = 25;    // km/h
    float fullSpeed = 150;  // km/h at which the dust reaches `rate`
    float rate = 36;        // particles a second at full speed

    static void describe(TypeBuilder<DustTrail>& t);
    void Start() override;
    void Update() override;
    void planRays(std::vector<PlannedRay>& rays) override;

  private:
    Ref<Rigidbody> body_;
};

// A shower of sparks (`sparks`, a child particle system that emits nothing by itself) and a
// crash sound where the craft hits something other than the road.
class WallSparks : public Component {
  public:
    Ref<ParticleSystemComponent> sparks;
    std::vector<AudioClip> crashSounds;
    float minImpact = 4;    // m/s of relative speed below which a touch stays quiet
    float fullImpact = 25;  // m/s at which sound and sparks are at their strongest
    int sparkCount = 28;

    static void describe(TypeBuilder<WallSparks>& t);
    void OnCollisionEnter(const Collision& collision) override;

    // Time of the last crash sound, so a scrape along a wall is not a drum roll.
    float lastCrash() const { return lastCrash_; }
    int crashes() const { return crashes_; }

  private:
    float lastCrash_ = -1e9f;
    int crashes_ = 0;
    std::minstd_rand random_{7};
};

// While the boost flame (`flame`, the controller's "Booster" child) burns: it flickers in
// length and the boost sound roars, fading out when the flame goes.
class BoostFlame : public Component {
  public:
    Ref<SceneObject> flame;
    AudioClip boostSound;
    float volume = 0.8f;

    static void describe(TypeBuilder<BoostFlame>& t);
    void Start() override;
    void Update() override;

    AudioSourceComponent* source() const { return source_.get(); }

  private:
    Ref<AudioSourceComponent> source_;
    Ref<Transform> flicker_;
    Vec3 flickerScale_{1, 1, 1};
    std::minstd_rand random_{11};
};

// A dark, soft-edged disc laid on the ground under the craft, fading and widening as the craft
// rises. None on the low quality setting.
class BlobShadow : public Component, public RayPlanner {
  public:
    float size = 2.3f;    // radius on the ground at hover height
    float length = 1.5f;  // how much longer than wide, along the craft
    float darkness = 0.75f;
    float reach = 10;  // metres of height at which the shadow has faded away

    static void describe(TypeBuilder<BlobShadow>& t);
    void Start() override;
    void LateUpdate() override;
    void planRays(std::vector<PlannedRay>& rays) override;

    SceneObject* shadow() const { return shadow_.get(); }

  private:
    Ref<SceneObject> shadow_;
    Ref<MeshRenderer> renderer_;
};

}  // namespace ardun
