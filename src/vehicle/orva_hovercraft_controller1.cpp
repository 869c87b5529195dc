/*
 * Drives a hovercraft from keyboard or touch input and adds engine and crash sounds, particles,
 * lights and dents that can be repaired. Each physics step reads the inputs and then applies
 * thrust, turning, lift and righting forces; the gas and speed it leaves behind steer the sound
 * and particles on each frame. Start builds the audio source and the particle copies and records
 * the undamaged vertices, which later dents and repairs are measured against. Collisions play the
 * crash effects, push vertices in and clear the sleep flag, and the repair then waits for
 * repairNow.
 */
#include "vehicle/orva_hovercraft_controller1.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/clone.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/light_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/particle_system_component.hpp"
#include "platform/present/quality.hpp"
#include "vehicle/hover_drive.hpp"
#include "vehicle/orva_create_audio_source.hpp"
#include "vehicle/orva_hovercraft_tap_button.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"

namespace ardun {

namespace {

// Below this relative speed a collision makes no sound, sparkle or dent.
constexpr float kFeltImpact = 2.5f;

// Acts only on a change, so calling it every frame does not restart the effect. Switching off ends
// emission without stopping the system itself.
void setEmitting(ParticleSystemComponent& p, bool on) {
    if (p.emitting == on) return;
    p.emitting = on;
    if (on && !p.isPlaying()) p.play();
}

}  // namespace

void OrvaHovercraftController1::describe(TypeBuilder<OrvaHovercraftController1>& t) {
    using C = OrvaHovercraftController1;
    t.field("COM", &C::COM)
        .field("canControl", &C::canControl)
        .field("engineRunning", &C::engineRunning)
        .field("_controllerType", &C::_controllerType)
        .field("accelerateButtonUI", &C::accelerateButtonUI)
        .field("reverseButtonUI", &C::reverseButtonUI)
        .field("leftUI", &C::leftUI)
        .field("rightUI", &C::rightUI)
        .field("accelerateButtonTap", &C::accelerateButtonTap)
        .field("reverseButtonTap", &C::reverseButtonTap)
        .field("leftTap", &C::leftTap)
        .field("rightTap", &C::rightTap)
        .field("stabilizerThrusters", &C::stabilizerThrusters)
        .field("motorTorque", &C::motorTorque)
        .field("steerTorque", &C::steerTorque)
        .field("stabilizerTorque", &C::stabilizerTorque)
        .field("engineTorqueCurve", &C::engineTorqueCurve)
        .field("maximumSpeed", &C::maximumSpeed)
        .field("gasInput", &C::gasInput)
        .field("steerInput", &C::steerInput)
        .field("stableHeight", &C::stableHeight)
        .field("maximumAngularVelocity", &C::maximumAngularVelocity)
        .field("engineSound", &C::engineSound)
        .field("crashSounds", &C::crashSounds)
        .field("thrusterGroundSmoke", &C::thrusterGroundSmoke)
        .field("thrusterParticles", &C::thrusterParticles)
        .field("headLights", &C::headLights)
        .field("particleLights", &C::particleLights)
        .field("contactSparkle", &C::contactSparkle)
        .field("maximumContactSparkle", &C::maximumContactSparkle)
        .field("useDamage", &C::useDamage)
        .field("deformableMeshFilters", &C::deformableMeshFilters)
        .field("randomizeVertices", &C::randomizeVertices)
        .field("damageRadius", &C::damageRadius)
        .field("sleep", &C::sleep)
        .field("maximumDamage", &C::maximumDamage)
        .field("damageMultiplier", &C::damageMultiplier)
        .field("repairNow", &C::repairNow);
}

float OrvaHovercraftController1::random01() {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_);
}

// An even height together with an even angle spreads the points evenly over the sphere's surface.
// A height of 0.6 gives a circle of radius 0.8, so the result has length 1. The max keeps a
// rounding error from putting a negative number under the root.
Vec3 OrvaHovercraftController1::randomOnSphere() {
    const float z = random01() * 2 - 1;
    const float a = random01() * 2 * kPi;
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

// Call this before Start, which copies maximumAngularVelocity to the body; a later change would
// not reach it.
void OrvaHovercraftController1::takeTuningOf(const OrvaHovercraftController& race) {
    motorTorque = race.motorTorque;
    steerTorque = race.steerTorque;
    stabilizerTorque = race.stabilizerTorque;
    engineTorqueCurve = race.engineTorqueCurve;
    maximumSpeed = race.maximumSpeed;
    // Engine here casts a ray of twice stableHeight. Halving makes the rays match the race
    // vehicle's: a race height of 3 becomes 1.5, and the ray is 3 again.
    stableHeight = race.stableHeight * 0.5f;
    maximumAngularVelocity = race.maximumAngularVelocity;
}

void OrvaHovercraftController1::Start() {
    rigid = getComponent<Rigidbody>();
    if (rigid) {
        if (COM) rigid->setCenterOfMass(COM->localPosition());
        rigid->maxAngularVelocity = maximumAngularVelocity;
    }
    if (_controllerType == ControllerType::MobileUIController ||
        _controllerType == ControllerType::MobileTapController)
        MobileControllersInit();
    SoundsInit();
    ParticlesInit();
    DamageInit();
}

void OrvaHovercraftController1::MobileControllersInit() {
    if (_controllerType == ControllerType::MobileUIController) {
        // The array order is accelerate, reverse, left, right, for both kinds of button.
        auto b = hover::touchButtons<OrvaHovercraftUIButton>();
        accelerateButtonUI = b[0];
        reverseButtonUI = b[1];
        leftUI = b[2];
        rightUI = b[3];
    }
    if (_controllerType == ControllerType::MobileTapController) {
        auto b = hover::touchButtons<OrvaHovercraftTapButton>();
        accelerateButtonTap = b[0];
        reverseButtonTap = b[1];
        leftTap = b[2];
        rightTap = b[3];
    }
}

void OrvaHovercraftController1::Update() {
    Particles();
    Sounds();
    Lights();
    if (useDamage) Repairing();
}

// The inputs are settled before Engine uses them. With the engine stopped the craft gets neither
// lift nor righting torque.
void OrvaHovercraftController1::FixedUpdate() {
    Inputs();
    if (engineRunning) {
        Engine();
        Stabilizer();
    }
}

void OrvaHovercraftController1::Inputs() {
    // Only the controls go to zero. Engine still runs, so a craft without control goes on
    // hovering.
    if (!canControl) {
        gasInput = 0;
        steerInput = 0;
        return;
    }
    switch (_controllerType) {
        case ControllerType::KeyboardController: {
            const Input& in = Input::current();
            gasInput = in.getAxis("Vertical");
            steerInput = in.getAxis("Horizontal");
            break;
        }
        case ControllerType::MobileUIController:
            gasInput = hover::inputOf(accelerateButtonUI) - hover::inputOf(reverseButtonUI);
            steerInput = hover::inputOf(rightUI) - hover::inputOf(leftUI);
            break;
        case ControllerType::MobileTapController:
            gasInput = hover::inputOf(accelerateButtonTap) - hover::inputOf(reverseButtonTap);
            steerInput = hover::inputOf(rightTap) - hover::inputOf(leftTap);
            break;
    }
}

void OrvaHovercraftController1::Engine() {
    if (!rigid) return;
    // Metres per second become km/h, the unit of maximumSpeed: 50 m/s is 180. Sounds also reads
    // this value, which stays at its last reading while the engine is off.
    speed = rigid->velocity().length() * 3.6f;
    if (speed < maximumSpeed)
        hover::addThrust(*rigid, motorTorque, gasInput, engineTorqueCurve.evaluate(speed));
    hover::addTurningTorques(*rigid, motorTorque, steerTorque, gasInput, steerInput, speed,
                             maximumSpeed);
    const float rayLength = stableHeight * 2;
    for (const Ref<Transform>& thruster : stabilizerThrusters) {
        RaycastHit hit;
        if (!thruster || !hover::groundUnder(*thruster, rayLength, gameObject(), hit)) continue;
        // The race controller's formula is shared so that both craft lift alike. Ground exactly at
        // stableHeight lies halfway along the ray, giving a factor of 0.5 and half of
        // stabilizerTorque. Nearer ground pushes harder, which makes the lift act like a spring.
        const float k = OrvaHovercraftController::hoverFactor(hit.distance, rayLength);
        rigid->addForceAtPosition(-thruster->forward() * (k * stabilizerTorque),
                                  thruster->position());
    }
}

void OrvaHovercraftController1::Stabilizer() {
    if (rigid) hover::addRightingTorque(*rigid, transform().up(), stability, reflection);
}

// ---- sounds, particles and lights ----

void OrvaHovercraftController1::SoundsInit() {
    // The source is kept because Sounds changes its volume and pitch on every frame.
    engineSoundSource = OrvaCreateAudioSource::NewAudioSource(gameObject(), "Engine Sound", 5, 1,
                                                              engineSound, true, true, false);
}

// Copies are made once, at the quality setting in force at Start. All of them begin with emission
// off, so nothing shows until Particles or a collision turns them on.
void OrvaHovercraftController1::ParticlesInit() {
    const Vec3 at = transform().position();
    // The dust plumes are the effect the low quality setting leaves out first.
    if (thrusterGroundSmoke && highEffects()) {
        for (const Ref<Transform>& thruster : stabilizerThrusters) {
            if (!thruster) continue;
            SceneObject& plume = cloneObject(*thrusterGroundSmoke, at, transform().rotation(),
                                             &thruster->gameObject());
            plume.setActive(true);
            // The copy is made at the craft's position, so it is moved onto its thruster here.
            plume.transform().setLocalPosition({});
            if (auto* p = plume.getComponent<ParticleSystemComponent>()) {
                p->emitting = false;
                _thrusterSmoke.emplace_back(p);
            }
        }
    }
    if (contactSparkle) {
        // Low quality keeps at most two sparkles: a maximum of 5 becomes 2, while a maximum of 1
        // stays 1.
        const int count =
            highEffects() ? maximumContactSparkle : std::min(maximumContactSparkle, 2);
        for (int i = 0; i < count; ++i) {
            SceneObject& sparkle =
                cloneObject(*contactSparkle, at, Quat::identity(), &gameObject());
            sparkle.setActive(true);
            if (auto* p = sparkle.getComponent<ParticleSystemComponent>()) {
                p->emitting = false;
                contactSparkeList.emplace_back(p);
            }
        }
    }
}

// Moves volume and pitch part of the way to their targets on each frame, 4 percent of the gap at a
// dt of 0.02, so the sound glides instead of jumping. Forward and reverse sound alike because only
// the size of the gas counts. Full gas at half the maximum speed aims at volume 1 and pitch 1.125;
// no gas aims at the floors, 0.3 and 0.45. maximumSpeed is a divisor and must not be zero.
OrvaHovercraftController1::Tone OrvaHovercraftController1::engineTone(Tone from, float gasInput,
                                                                      float speed,
                                                                      float maximumSpeed,
                                                                      bool running, float dt) {
    if (!running) return {lerp(from.volume, 0, 2 * dt), lerp(from.pitch, 0, 2 * dt)};
    const float gas = std::abs(gasInput);
    const float volume = std::clamp(gas, 0.3f, 1.0f);
    const float pitch = std::clamp(gas + lerp(0, 0.25f, speed / maximumSpeed), 0.45f, 1.5f);
    return {lerp(from.volume, volume, 2 * dt), lerp(from.pitch, pitch, 2 * dt)};
}

void OrvaHovercraftController1::Sounds() {
    AudioSourceComponent* s = engineSoundSource.get();
    if (!s) return;
    // The source's own volume and pitch serve as the state of the glide, so anything else that
    // sets them changes where it continues from.
    const Tone t = engineTone({s->volume, s->pitch}, gasInput, speed, maximumSpeed, engineRunning,
                              Runtime::get().time().deltaTime);
    s->volume = t.volume;
    s->pitch = t.pitch;
}

void OrvaHovercraftController1::Particles() {
    const float dt = Runtime::get().time().deltaTime;
    if (!engineRunning) {
        for (auto& p : thrusterParticles)
            if (p) p->emitting = false;
        for (auto& p : _thrusterSmoke)
            if (p) p->emitting = false;
        // The lights fade out over several frames, unlike the particles, whose emission ends at
        // once.
        for (auto& l : particleLights)
            if (l) l->intensity = lerp(l->intensity, 0, 2 * dt);
        return;
    }
    for (auto& p : thrusterParticles) {
        if (!p) continue;
        setEmitting(*p, true);
        // The sign is turned round: full gas gives -1, half gas -0.5, and full reverse is limited
        // to 0.3.
        p->startSpeed = std::clamp(-gasInput, -1.0f, 0.3f);
    }
    // Brightness follows the size of the gas in either direction: none gives 0.25, a quarter gives
    // 1.125 and half gives 2.
    for (auto& l : particleLights)
        if (l) l->intensity = lerp(0.25f, 2, std::abs(2 * gasInput));
    if (!thrusterGroundSmoke) return;
    const float rayLength = 2 * stableHeight;
    // At low quality no plumes were made, the list is empty and the loop does nothing.
    for (std::size_t i = 0; i < stabilizerThrusters.size() && i < _thrusterSmoke.size(); ++i) {
        const Transform* thruster = stabilizerThrusters[i].get();
        ParticleSystemComponent* plume = _thrusterSmoke[i].get();
        if (!thruster || !plume) continue;
        RaycastHit hit;
        // The plume hangs from the thruster but is set on the ground point every frame, so the
        // dust rises where the ray lands. With no ground in reach it stops emitting.
        if (hover::groundUnder(*thruster, rayLength, gameObject(), hit)) {
            setEmitting(*plume, true);
            plume->transform().setPosition(hit.point);
        } else {
            setEmitting(*plume, false);
        }
    }
}

// Reacts to the press, not to holding the key. Each light flips its own state, so lights that
// differ go on differing.
void OrvaHovercraftController1::Lights() {
    if (!Input::current().getKeyDown(Key::L) || !canControl) return;
    for (auto& l : headLights)
        if (l) l->setEnabled(!l->enabled());
}

void OrvaHovercraftController1::CollisionParticles(Vec3 contactPoint) {
    for (auto& ref : contactSparkeList) {
        ParticleSystemComponent* s = ref.get();
        if (!s) continue;
        if (s->isPlaying()) break;
        s->transform().setPosition(contactPoint);
        // ParticlesInit left emission off, so it is turned on before playing.
        s->emitting = true;
        s->play();
    }
}

void OrvaHovercraftController1::OnCollisionEnter(const Collision& collision) {
    // The test for contacts also protects the calls to front() below.
    if (collision.relativeVelocity.length() < kFeltImpact || collision.contacts.empty()) return;
    const Vec3 contact = collision.contacts.front().point;
    if (!crashSounds.empty()) {
        // The draw picks a clip by scaling: 0.6 with four clips gives index 2. A float draw can
        // round up to 1.0 in some standard libraries, which would give index 4, so the index is
        // held to the last clip.
        const auto pick = std::min(crashSounds.size() - 1,
                                   static_cast<std::size_t>(random01() * crashSounds.size()));
        crashSoundSource = OrvaCreateAudioSource::NewAudioSource(
            gameObject(), "Crash Sound", 5, 1, crashSounds[pick], false, false, true);
        // Pitch varies between 0.85 and 1 so that repeated crashes do not sound identical.
        crashSoundSource->pitch = 0.85f + 0.15f * random01();
        crashSoundSource->play();
    }
    CollisionParticles(contact);
    if (!useDamage) return;
    CollisionParticles(contact);

    const Vec3 n = collision.contacts.front().normal;
    // Impacts along the craft's own up axis are taken out: a flat landing has a dot product of 1
    // and leaves nothing, while a wall at the side leaves the full velocity. Ordinary landings
    // therefore make no dents.
    const Vec3 v = collision.relativeVelocity * (1 - std::abs(dot(transform().up(), n)));
    // 1 for a head-on hit and 0 for a pure scrape; the length test avoids normalizing a zero
    // vector. Multiplied by the speed it gives the part going into the surface: 10 at 60 degrees
    // from the normal counts as 5.
    const float cos = v.lengthSquared() > 0 ? std::abs(dot(n, v.normalized())) : 0.0f;
    if (v.length() * cos < minimumCollisionForce) return;
    // Lets Repairing work again, though it still waits for repairNow.
    sleep = false;
    // Stored in the vehicle's axes for DeformMesh to read, so it must be set before the loop. With
    // a multiplier of 1, an impact of 10 becomes a push of 0.2.
    localVector = transform().inverseTransformDirection(v) * (damageMultiplier / 50);
    if (originalMeshData.empty()) LoadOriginalMeshData();
    for (std::size_t i = 0; i < deformableMeshFilters.size(); ++i) {
        MeshFilter* mesh = deformableMeshFilters[i].get();
        if (!mesh || i >= originalMeshData.size()) continue;
        const Transform& t = mesh->transform();
        // Vertices are in the mesh's own units, so the push is divided by its scale: a mesh at
        // scale 2 gets half. Only x is used, which fits a mesh scaled equally on all axes, and it
        // must not be zero.
        DeformMesh(*mesh, originalMeshData[i].meshVerts, collision, cos / t.lossyScale().x, t, rot);
    }
}

// ---- damage ----

void OrvaHovercraftController1::DamageInit() {
    // A list set up beforehand is kept; otherwise the mesh filters in the hierarchy are collected.
    // The list must be complete before the vertices are recorded below.
    if (deformableMeshFilters.empty()) {
        std::vector<MeshFilter*> found;
        gameObject().getComponentsInChildren(found);
        for (MeshFilter* f : found) deformableMeshFilters.emplace_back(f);
    }
    LoadOriginalMeshData();
}

// An empty slot still gets an empty entry, which keeps both lists on the same index. Calling this
// on a dented mesh would make the dents the new rest shape.
void OrvaHovercraftController1::LoadOriginalMeshData() {
    originalMeshData.clear();
    for (const Ref<MeshFilter>& f : deformableMeshFilters)
        originalMeshData.push_back({f ? f->vertices() : std::vector<Vec3>{}});
}

// An index past the end returns a shared empty list, so the reference is valid. Otherwise it
// points into originalMeshData and does not outlive the next LoadOriginalMeshData.
const std::vector<Vec3>& OrvaHovercraftController1::undamaged(std::size_t i) const {
    static const std::vector<Vec3> none;
    return i < originalMeshData.size() ? originalMeshData[i].meshVerts : none;
}

// Works on a copy of the vertices and hands it back once at the end. Contacts add up: a vertex
// near two of them is pushed twice, the second time from where the first push left it.
void OrvaHovercraftController1::DeformMesh(MeshFilter& mesh, const std::vector<Vec3>& originalMesh,
                                           const Collision& collision, float cos,
                                           const Transform& meshTransform, Quat pushRotation) {
    std::vector<Vec3> verts = mesh.vertices();
    // The impact is taken in the vehicle's axes; a mesh turned within the vehicle (a nose
    // set the other way round) gets it in its own axes, so it dents inward like the rest.
    const Quat intoMesh = meshTransform.rotation().inverse() * transform().rotation();
    const Vec3 impact = intoMesh * localVector;
    for (const ContactPoint& c : collision.contacts) {
        const Vec3 p = meshTransform.inverseTransformPoint(c.point);
        for (std::size_t k = 0; k < verts.size(); ++k) {
            const float d = distance(p, verts[k]);
            // This also rules out a division by zero below, since a radius of 0 skips all
            // vertices.
            if (d >= damageRadius) continue;
            // The push fades with distance: with a radius of 0.5, a vertex 0.1 away takes 0.8 of
            // it, times cos. The random part does not fade, and at a randomizeVertices of 1 it is
            // 0.002 long.
            const Vec3 push = impact * ((damageRadius - d) / damageRadius * cos) +
                              randomOnSphere() * (randomizeVertices / 500);
            verts[k] = verts[k] + pushRotation * push;
            // The limit counts from the undamaged position, so repeated crashes cannot push a
            // vertex further and further. A maximum of 0 or less turns the limit off.
            if (maximumDamage > 0 && k < originalMesh.size()) {
                const Vec3 offset = verts[k] - originalMesh[k];
                if (offset.length() > maximumDamage)
                    verts[k] = originalMesh[k] + offset.normalized() * maximumDamage;
            }
        }
    }
    mesh.setVertices(std::move(verts));
}

void OrvaHovercraftController1::Repairing() {
    if (sleep || !repairNow) return;
    // Assumes the repair is finished until a vertex proves otherwise below.
    sleep = true;
    // More than half a second in one frame would carry the vertices past their rest.
    const float step = std::min(2 * Runtime::get().time().deltaTime, 1.0f);
    if (originalMeshData.empty()) LoadOriginalMeshData();
    for (std::size_t i = 0; i < deformableMeshFilters.size() && i < originalMeshData.size(); ++i) {
        MeshFilter* mesh = deformableMeshFilters[i].get();
        if (!mesh) continue;
        const std::vector<Vec3>& rest = originalMeshData[i].meshVerts;
        std::vector<Vec3> verts = mesh->vertices();
        for (std::size_t k = 0; k < verts.size() && k < rest.size(); ++k) {
            // Covers a fixed share of the remaining gap: at 0.02 seconds a frame the step is 0.04,
            // and a gap of 0.5 shrinks to 0.48. Such steps close in on the rest position without
            // quite reaching it, so the repair ends at a minimum distance.
            verts[k] = verts[k] + (rest[k] - verts[k]) * step;
            if (distance(rest[k], verts[k]) >= minimumVertDistanceForDamagedMesh) sleep = false;
        }
        mesh->setVertices(std::move(verts));
    }
    // The request is used up once all vertices are close enough, so the next dent stays until
    // repairNow is set again.
    if (sleep) repairNow = false;
}

}  // namespace ardun
