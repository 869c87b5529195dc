/*
 * Five separate components turn a craft's motion into sound, particles and a ground shadow. Four
 * of them gather or create what they need in Start and then follow the craft frame by frame, while
 * the wall effects run from collisions alone. The dust and the shadow also register as ray
 * planners, and each announces the same ray that its own frame step later asks about. A missing
 * reference, or low quality for those two, turns an effect off through early returns.
 */
#include "vehicle/race_craft_life.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/mesh_renderer.hpp"
#include "platform/present/particle_system_component.hpp"
#include "platform/present/quality.hpp"
#include "vehicle/hover_drive.hpp"
#include "vehicle/orva_create_audio_source.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

namespace {

float frameTime() { return Runtime::get().time().deltaTime; }

// Speed in km/h of the body, 0 without one.
float kmh(const Rigidbody* body) { return body ? body->velocity().length() * 3.6f : 0.0f; }

}  // namespace

// ---- engine note ----

void EnginePitch::describe(TypeBuilder<EnginePitch>& t) {
    t.field("idlePitch", &EnginePitch::idlePitch)
        .field("topPitch", &EnginePitch::topPitch)
        .field("throttlePitch", &EnginePitch::throttlePitch)
        .field("idleVolume", &EnginePitch::idleVolume)
        .field("fullVolume", &EnginePitch::fullVolume)
        .field("response", &EnginePitch::response);
}

void EnginePitch::Start() {
    source_ = getComponent<AudioSourceComponent>();
    controller_ = getComponent<OrvaHovercraftController>();
}

// The throttle counts by size, so reversing raises the note too. With the defaults, half of top
// speed at full throttle gives 1.1 + 0.12 = 1.22.
float EnginePitch::targetPitch(float speedShare, float gas) const {
    return lerp(idlePitch, topPitch, speedShare) +
           throttlePitch * std::clamp(std::abs(gas), 0.0f, 1.0f);
}

// The larger of speed and throttle decides, so full throttle at a standstill is already at full
// volume.
float EnginePitch::targetVolume(float speedShare, float gas) const {
    return lerp(idleVolume, fullVolume,
                std::max(std::clamp(speedShare, 0.0f, 1.0f), std::abs(gas)));
}

void EnginePitch::Update() {
    AudioSourceComponent* s = source_.get();
    const OrvaHovercraftController* c = controller_.get();
    if (!s || !c) return;
    const float share = c->maximumSpeed > 0 ? c->currentSpeed() / c->maximumSpeed : 0.0f;
    // While control is withheld the throttle counts as zero, and the note follows speed alone.
    const float gas = c->canControl ? c->gasInput : 0.0f;
    // At 60 frames a second this closes about 7% of the remaining gap per frame; the clamp keeps a
    // long frame from overshooting the target.
    const float k = std::clamp(response * frameTime(), 0.0f, 1.0f);
    s->pitch = lerp(s->pitch, targetPitch(share, gas), k);
    s->volume = lerp(s->volume, targetVolume(share, gas), k);
}

// ---- dust ----

void DustTrail::describe(TypeBuilder<DustTrail>& t) {
    t.field("dust", &DustTrail::dust)
        .field("reach", &DustTrail::reach)
        .field("minSpeed", &DustTrail::minSpeed)
        .field("fullSpeed", &DustTrail::fullSpeed)
        .field("rate", &DustTrail::rate);
}

void DustTrail::Start() {
    body_ = getComponent<Rigidbody>();
    // Comes before the quality check, because that check drops the reference and the emitter could
    // no longer be silenced.
    if (ParticleSystemComponent* d = dust.get()) d->emitting = false;
    // Big soft puffs cost the most to draw: slower machines go without.
    if (!highEffects()) dust = nullptr;
    if (dust)
        if (Scene* s = gameObject().scene()) s->service<PhysicsWorld>().addRayPlanner(*this);
}

void DustTrail::planRays(std::vector<PlannedRay>& rays) {
    // Must match the origin, direction and reach of the query in Update, or the ray cast ahead
    // would not answer it.
    if (dust) rays.push_back({transform().position(), -Vec3::up(), reach, false});
}

void DustTrail::Update() {
    ParticleSystemComponent* d = dust.get();
    if (!d) return;
    const float speed = kmh(body_.get());
    RaycastHit hit;
    // Speed is tested first, so a slow craft skips the ground query and leaves `hit` unused.
    const bool low = speed >= minSpeed && hover::solidAlong(transform().position(), -Vec3::up(),
                                                            reach, gameObject(), hit);
    if (!low) {
        d->emitting = false;
        return;
    }
    d->transform().setPosition(hit.point + hit.normal * 0.2f);
    // The lower bound of 1 avoids dividing by zero when both speeds are set equal.
    const float share =
        std::clamp((speed - minSpeed) / std::max(1.0f, fullSpeed - minSpeed), 0.0f, 1.0f);
    // Thinner the higher the hull rides.
    const float nearness = 1 - hit.distance / reach;
    // At 150 km/h and 1.125 m up, nearness is 0.75 and the rate 36 * 0.75 = 27, before the
    // particle share. At minimum speed a quarter of that remains.
    d->rate = rate * particleShare() * (0.25f + 0.75f * share) * nearness;
    if (!d->emitting) {
        d->emitting = true;
        if (!d->isPlaying()) d->play();
    }
}

// ---- wall hits ----

void WallSparks::describe(TypeBuilder<WallSparks>& t) {
    t.field("sparks", &WallSparks::sparks)
        .field("crashSounds", &WallSparks::crashSounds)
        .field("minImpact", &WallSparks::minImpact)
        .field("fullImpact", &WallSparks::fullImpact)
        .field("sparkCount", &WallSparks::sparkCount);
}

void WallSparks::OnCollisionEnter(const Collision& collision) {
    if (collision.contacts.empty()) return;
    // The road carries the craft: settling onto it is no crash.
    if (collision.gameObject && collision.gameObject->tag == "Ground") return;
    // The whole relative velocity counts, sliding included, so a fast glancing touch also
    // registers as a hard hit.
    const float impact = collision.relativeVelocity.length();
    if (impact < minImpact) return;
    const float strength =
        std::clamp((impact - minImpact) / std::max(1.0f, fullImpact - minImpact), 0.0f, 1.0f);
    const Vec3 at = collision.contacts.front().point;
    if (ParticleSystemComponent* s = sparks.get()) {
        // A hit at 14.5 m/s has strength 0.5 and gives int(28 * 0.675) = 18 sparks at full
        // particle share. At least one spark always flies.
        const int n =
            std::max(1, int(float(sparkCount) * (0.35f + 0.65f * strength) * particleShare()));
        s->emitAt(at, n);
    }
    const float now = float(Runtime::get().time().time);
    // The sparks are already out, so the quarter-second gap holds back only the sound.
    if (crashSounds.empty() || now - lastCrash_ < 0.25f) return;
    lastCrash_ = now;
    ++crashes_;
    // Both ends of the distribution are inclusive, hence size - 1; the empty list was ruled out
    // above.
    const auto pick =
        std::uniform_int_distribution<std::size_t>(0, crashSounds.size() - 1)(random_);
    AudioSourceComponent* src = OrvaCreateAudioSource::NewAudioSource(
        gameObject(), "Crash Sound", 6, 0.45f + 0.55f * strength, crashSounds[pick], false, false,
        true);
    src->pitch = std::uniform_real_distribution<float>(0.85f, 1.05f)(random_);
    src->transform().setPosition(at);
    src->play();
}

// ---- boost ----

void BoostFlame::describe(TypeBuilder<BoostFlame>& t) {
    t.field("flame", &BoostFlame::flame)
        .field("boostSound", &BoostFlame::boostSound)
        .field("volume", &BoostFlame::volume);
}

void BoostFlame::Start() {
    // Starts at volume 0; Update fades it in once the flame is active.
    source_ = OrvaCreateAudioSource::NewAudioSource(gameObject(), "Boost Sound", 6, 0, boostSound,
                                                    true, false, false);
    if (SceneObject* f = flame.get())
        if (SceneObject* inner = f->findChild("Flame")) {
            flicker_ = &inner->transform();
            // The rest scale is kept so that each flicker multiplies the original length instead
            // of compounding on the last one.
            flickerScale_ = inner->transform().localScale();
        }
}

void BoostFlame::Update() {
    AudioSourceComponent* s = source_.get();
    const bool burning = flame && flame->activeInHierarchy();
    const float dt = frameTime();
    if (s) {
        if (burning && !s->isPlaying()) s->play();
        s->volume = lerp(s->volume, burning ? volume : 0.0f, std::clamp(6 * dt, 0.0f, 1.0f));
        // The fade only approaches zero, so a threshold ends it: from 0.8 that takes about 0.6
        // seconds at 60 frames a second.
        if (!burning && s->isPlaying() && s->volume < 0.02f) s->stop();
    }
    // With time stopped the flame holds its shape.
    if (burning && flicker_ && dt > 0) {
        const float k = std::uniform_real_distribution<float>(0.75f, 1.25f)(random_);
        flicker_->setLocalScale({flickerScale_.x, flickerScale_.y * k, flickerScale_.z});
    }
}

// ---- shadow ----

void BlobShadow::describe(TypeBuilder<BlobShadow>& t) {
    t.field("size", &BlobShadow::size)
        .field("length", &BlobShadow::length)
        .field("darkness", &BlobShadow::darkness)
        .field("reach", &BlobShadow::reach);
}

namespace {

// A unit disc facing up, black, opaque in the middle and clear at the rim.
Mesh softDisc() {
    // Vertex 0 is the centre, 1 to 20 the inner ring and 21 to 40 the outer one; the indices below
    // rely on this order.
    Mesh m;
    constexpr int rim = 20;
    std::vector<Vec3> p{{0, 0, 0}};
    std::vector<Colour> c{{0, 0, 0, 1}};
    // Two rings: a dark core and a fading edge.
    for (float r : {0.55f, 1.0f})
        for (int i = 0; i < rim; ++i) {
            const float a = float(i) / rim * 2 * kPi;
            p.push_back({r * std::cos(a), 0, r * std::sin(a)});
            c.push_back({0, 0, 0, r < 1 ? 0.8f : 0.0f});
        }
    std::vector<std::uint32_t> idx;
    for (int i = 0; i < rim; ++i) {
        // The remainder closes the circle: at i = 19, b wraps back to vertex 1.
        const auto a = std::uint32_t(1 + i), b = std::uint32_t(1 + (i + 1) % rim);
        idx.insert(idx.end(), {0, b, a});
        // Adding `rim` steps to the same angle on the outer ring, so two triangles fill each gap
        // between the rings.
        idx.insert(idx.end(), {a, b, b + rim, a, b + rim, a + rim});
    }
    m.setPositions(std::move(p));
    // The count comes from the mesh because `p` has been moved from.
    m.setNormals(std::vector<Vec3>(m.positions().size(), Vec3::up()));
    m.setColours(std::move(c));
    m.setIndices(std::move(idx));
    m.recalculateBounds();
    return m;
}

}  // namespace

void BlobShadow::Start() {
    // On low quality shadow_ stays empty, which makes planRays and LateUpdate do nothing.
    if (!highEffects()) return;
    SceneObject& s = gameObject().scene()->createObject("Shadow", &gameObject());
    s.addComponent<MeshFilter>().setMesh(softDisc());
    auto& r = s.addComponent<MeshRenderer>();
    r.transparent = true;
    r.unlit = true;
    r.doubleSided = true;
    r.colour = {1, 1, 1, darkness};
    shadow_ = &s;
    renderer_ = &r;
    // Hidden until LateUpdate first finds ground to lay it on.
    s.setActive(false);
    if (Scene* scene = gameObject().scene()) scene->service<PhysicsWorld>().addRayPlanner(*this);
}

void BlobShadow::planRays(std::vector<PlannedRay>& rays) {
    if (shadow_) rays.push_back({transform().position(), -Vec3::up(), reach, false});
}

void BlobShadow::LateUpdate() {
    SceneObject* s = shadow_.get();
    if (!s) return;
    RaycastHit hit;
    if (!hover::solidAlong(transform().position(), -Vec3::up(), reach, gameObject(), hit)) {
        s->setActive(false);
        return;
    }
    s->setActive(true);
    const float h = hit.distance / reach;
    Vec3 fwd = transform().forward();
    // Removing the part along the normal lays the heading flat on the slope. With the nose
    // pointing straight at the ground nothing is left to normalise, hence the fallback.
    fwd = fwd - hit.normal * dot(fwd, hit.normal);
    if (fwd.lengthSquared() < 1e-6f) fwd = Vec3::forward();
    // The small lift keeps the disc from flickering against the surface it lies on.
    s->transform().setPosition(hit.point + hit.normal * 0.06f);
    s->transform().setRotation(Quat::lookRotation(fwd.normalized(), hit.normal));
    // At 5 m, h is 0.5: the disc is about 2.7 wide in radius and 4.05 along the craft, and its
    // alpha falls to 0.375.
    const float spread = size * (1 + 0.35f * h);
    s->transform().setLocalScale({spread, 1, spread * length});
    if (MeshRenderer* r = renderer_.get()) r->colour = {1, 1, 1, darkness * (1 - h)};
}

}  // namespace ardun
