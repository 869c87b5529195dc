/*
 * Steps particle systems by hand and checks emission, ageing, motion and limits. play() and stop()
 * govern the steady emission that simulate() carries out, while emit() adds particles at once in
 * either state. Time advances only through simulate(), so counts and positions can be worked out
 * exactly. Stopping or pausing emission leaves living particles to run out their time.
 */
#include "platform/render/particles.hpp"

#include <gtest/gtest.h>

namespace ardun {
namespace {

// Quarter-second steps are exact in binary, so ages reach lifetimes exactly.
constexpr float kStep = 0.25f;

// Start and end values differ in size, colour and alpha, so a particle's age can be read from its
// looks: halfway through life it has size 2, red 0.5 and alpha 0.5.
ParticleSettings settings(float rate, float lifetime) {
    ParticleSettings s;
    s.ratePerSecond = rate;
    s.lifetime = lifetime;
    s.startSpeed = 2;
    s.startSize = 1;
    s.endSize = 3;
    s.startColour = Colour{1, 0, 0, 1};
    s.endColour = Colour{0, 0, 1, 0};
    return s;
}

TEST(Particles, LifeCycleEmitsAtRateDiesAtLifetimeAndStops) {
    // 8 per second x 0.25 s = 2 per step, and a life of 1 s is 4 steps, so the count levels off at
    // 8.
    ParticleSystem ps(settings(8, 1));  // two per step, four steps of life
    EXPECT_FALSE(ps.isPlaying());
    ps.simulate(kStep);
    EXPECT_EQ(ps.aliveCount(), 0u) << "nothing emits before play()";

    ps.play();
    EXPECT_TRUE(ps.isPlaying());
    for (int i = 1; i <= 4; ++i) {
        ps.simulate(kStep);
        EXPECT_EQ(ps.aliveCount(), std::size_t(2 * i)) << "step " << i;
    }
    // Steady state: the two oldest reach their lifetime as two new ones appear.
    for (int i = 0; i < 3; ++i) {
        ps.simulate(kStep);
        EXPECT_EQ(ps.aliveCount(), 8u);
    }
    // Strictly less: a particle whose age equals its lifetime is already gone.
    for (const Particle& p : ps.particles()) EXPECT_LT(p.age, p.lifetime);

    ps.stop();
    EXPECT_TRUE(ps.isPlaying()) << "still playing while particles live";
    // No births replace the dead any more, so the count falls by two per step: 6, 4, 2, and then
    // none.
    for (int i = 1; i <= 3; ++i) {
        ps.simulate(kStep);
        EXPECT_EQ(ps.aliveCount(), std::size_t(8 - 2 * i));
        EXPECT_TRUE(ps.isPlaying());
    }
    ps.simulate(kStep);
    EXPECT_EQ(ps.aliveCount(), 0u);
    EXPECT_FALSE(ps.isPlaying());

    ps.play();
    ps.simulate(kStep);
    EXPECT_EQ(ps.aliveCount(), 2u) << "play() after a stop starts again";
}

TEST(Particles, FractionalRatesAccumulateAndEmissionSwitchPauses) {
    // The fraction carries over between steps: 0.75, 1.5, 2.25 and 3.0 are due after the four
    // steps, so three particles exist. Rounding down in each step separately would never emit one.
    ParticleSystem ps(settings(3, 10));  // 0.75 per step
    ps.play();
    for (int i = 0; i < 4; ++i) ps.simulate(kStep);
    EXPECT_EQ(ps.aliveCount(), 3u);
    // Unlike stop(), this switch leaves the system playing. Only 2 s pass in all against a
    // lifetime of 10, so none of the three dies meanwhile.
    ps.settings().emitting = false;
    for (int i = 0; i < 4; ++i) ps.simulate(kStep);
    EXPECT_EQ(ps.aliveCount(), 3u);
    EXPECT_TRUE(ps.isPlaying());
}

TEST(Particles, EmitWorksWhenStoppedAndParticlesMoveAgeAndFade) {
    // With a rate of 0 and a closed cone, emit() is the only source and the particles leave
    // exactly along the emitter's axis.
    ParticleSettings s = settings(0, 1);
    s.coneAngle = 0;
    s.gravityFactor = 1;
    ParticleSystem ps(s);
    ps.setEmitterPose({0, 10, 0}, Quat::euler(0, 90, 0));  // +z turned to +x
    ps.emit(3);
    EXPECT_EQ(ps.aliveCount(), 3u);
    EXPECT_FALSE(ps.isPlaying());
    ps.simulate(0.5f);
    ASSERT_EQ(ps.aliveCount(), 3u);
    const Particle& p = ps.particles()[0];
    EXPECT_NEAR(p.velocity.x, 2, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -9.81f * 0.5f, 1e-4f);
    EXPECT_NEAR(p.position.x, 1, 1e-4f);
    // Only the direction is checked, since the distance fallen in one big step depends on whether
    // velocity or position is updated first.
    EXPECT_LT(p.position.y, 10);
    EXPECT_NEAR(p.size, 2, 1e-5f);
    EXPECT_NEAR(p.colour.r, 0.5f, 1e-5f);
    EXPECT_NEAR(p.colour.a, 0.5f, 1e-5f);
    ps.simulate(0.5f);
    EXPECT_EQ(ps.aliveCount(), 0u);
}

TEST(Particles, SameSeedSameParticlesAndShapesStayInBounds) {
    for (ParticleShape shape : {ParticleShape::Cone, ParticleShape::Sphere}) {
        ParticleSettings s = settings(0, 5);
        s.shape = shape;
        s.shapeRadius = 0.5f;
        s.coneAngle = 30;
        s.maxParticles = 50;
        // Two systems with equal settings and seed must draw the same random numbers in the same
        // order.
        ParticleSystem a(s, 42), b(s, 42);
        a.emit(100);
        b.emit(100);
        ASSERT_EQ(a.aliveCount(), 50u) << "capped at maxParticles";
        for (std::size_t i = 0; i < a.aliveCount(); ++i) {
            const Particle& p = a.particles()[i];
            EXPECT_EQ(p.position, b.particles()[i].position);
            EXPECT_EQ(p.velocity, b.particles()[i].velocity);
            EXPECT_LE(p.position.length(), 0.5f + 1e-5f);
            EXPECT_NEAR(p.velocity.length(), 2, 1e-4f);
            // A cone starts its particles on a flat disc at z = 0 and sends them within 30 degrees
            // of +z. Dividing by the speed of 2 gives the cosine of the angle, at least about
            // 0.866.
            if (shape == ParticleShape::Cone) {
                EXPECT_GE(p.velocity.z / 2, std::cos(30 * kDeg2Rad) - 1e-4f);
                EXPECT_NEAR(p.position.z, 0, 1e-6f);
            }
        }
    }
}

}  // namespace
}  // namespace ardun
