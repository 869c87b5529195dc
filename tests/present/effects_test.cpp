// Particles, sounds, animator parameters and scene-file fields, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/scene_loader.hpp"
#include "platform/present/animator.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/present/audio_source_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/particle_system_component.hpp"
#include "platform/present/present.hpp"
#include "platform/present/presentation.hpp"
#include "platform/render/shapes.hpp"

namespace ardun {
namespace {

// Each test gets its own runtime and loader. load() parses a scene text and hands the scene to the
// runtime, frames() steps it at a fixed 60 Hz, and component() reaches into it by object name. A
// Presentation is present only where a test opens one and adds it as a system, so the other tests
// show what the components do by themselves.
class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        registerPresentComponents();
        // The global volume is static and outlives a test, so it is put back both before and
        // after; otherwise a test that mutes would silence the next one.
        AudioListener::setGlobalVolume(1);
    }
    void TearDown() override { AudioListener::setGlobalVolume(1); }

    // ASSERT_TRUE returns from this helper only: after a failed load the test is marked failed but
    // its body goes on without the new scene.
    void load(const std::string& text) {
        std::vector<SceneLoadError> errors;
        auto scene = loader.loadText(text, "test.scene.json", "Test", errors);
        ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0].text());
        rt.setScene(std::move(scene));
    }
    // Returns the first error's text, or an empty string, in which a caller's find() for a message
    // meets npos. EXPECT is used because ASSERT needs a function returning void.
    std::string loadError(const std::string& text) {
        std::vector<SceneLoadError> errors;
        auto scene = loader.loadText(text, "test.scene.json", "Test", errors);
        EXPECT_FALSE(scene);
        return errors.empty() ? "" : errors[0].text();
    }
    // Time is simulated, not waited for: frames(30) advances the scene by half a second.
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt.runFrame(1.0f / 60);
    }
    template <class T>
    T& component(const char* object) {
        // Neither lookup is checked, so the object must be in the current scene and carry a T.
        return *rt.scene().find(object)->getComponent<T>();
    }

    Runtime rt;
    SceneLoader loader{std::string(ARDUN_SOURCE_DIR) + "/scenes"};
};

// With a start speed of 0 the particles stay where they were born, so their positions tell where
// the emitter was. The lifetime of 0.5 s is 30 frames.
const char* kSparkScene = R"({"objects": [
  {"name": "Spark", "position": [10, 0, 0],
   "components": [{"type": "ParticleSystem", "playOnAwake": false, "rate": 100,
                   "startSpeed": 0, "lifetime": 0.5}]}
]})";

TEST_F(Headless, ParticlesPlayFollowTheirObjectFreezeAtTimeScaleZeroAndStop) {
    load(kSparkScene);
    auto& ps = component<ParticleSystemComponent>("Spark");
    frames(3);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 0u);

    ps.play();
    frames(10);
    EXPECT_TRUE(ps.isPlaying());
    // Ten frames at 100 particles a second make about 16, and none is yet old enough to die; the
    // bound leaves room for rounding.
    ASSERT_GT(ps.particleCount(), 5u);
    for (const Particle& p : ps.system().particles()) EXPECT_NEAR(p.position.x, 10, 1e-3);

    ps.transform().setPosition({-4, 0, 0});
    frames(1);
    // One frame emits one or two particles at this rate, and the newest is read from the back of
    // the list. The older ones stay at x = 10.
    EXPECT_NEAR(ps.system().particles().back().position.x, -4, 1e-3);

    rt.setTimeScale(0);
    const auto frozen = ps.particleCount();
    const float age = ps.system().particles().front().age;
    frames(20);
    EXPECT_EQ(ps.particleCount(), frozen);
    // Compared exactly: with no time passing, the age must not change by even a rounding error.
    EXPECT_EQ(ps.system().particles().front().age, age);
    rt.setTimeScale(1);

    ps.stop();
    EXPECT_TRUE(ps.isPlaying()) << "plays on while its particles live";
    // 40 frames are 0.67 s, longer than the 0.5 s that the youngest particle has left.
    frames(40);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 0u);
}

TEST_F(Headless, ParticleEmissionSwitchDurationBurstAndEmitAt) {
    load(kSparkScene);
    auto& ps = component<ParticleSystemComponent>("Spark");
    ps.emitting = false;
    ps.play();
    frames(10);
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 0u) << "emission off: playing but emitting nothing";

    // emitAt() works even with the emission switch off, and its position is used for these three
    // particles only.
    ps.emitAt({0, 5, 0}, 3);
    ASSERT_EQ(ps.particleCount(), 3u);
    EXPECT_NEAR(ps.system().particles().front().position.y, 5, 1e-3);
    EXPECT_NEAR(ps.system().emitterPosition().x, 10, 1e-3) << "the emitter stays at its object";
    // Removes the three particles so that the burst below can be counted exactly.
    ps.clear();

    ps.emitting = true;
    ps.duration = 0.1f;
    ps.burst = 7;
    ps.play();
    // No frame has run since play(), so the burst comes from play() itself and the rate has added
    // nothing yet.
    EXPECT_EQ(ps.particleCount(), 7u);
    // Emission ends after 0.1 s and the last particles die 0.5 s later, so one second covers both.
    frames(60);
    EXPECT_FALSE(ps.isPlaying()) << "a timed play ends by itself";
}

// The engine is 2 units from the listener, inside its minDistance of 5, so distance is no reason
// for it to be quiet.
const char* kEngineScene = R"({"objects": [
  {"name": "Ears", "components": [{"type": "AudioListener"}]},
  {"name": "Engine", "position": [0, 0, 2],
   "components": [{"type": "AudioSource", "clip": "engine", "loop": true, "spatialBlend": 1,
                   "minDistance": 5}]}
]})";

// Loudest sample of the second half of a block: OpenAL Soft ramps gain changes in over a few
// milliseconds, so a change shows fully only after the start of the next block.
float peak(const std::vector<float>& s) {
    // An empty block gives 0, the same as silence.
    float p = 0;
    for (size_t i = s.size() / 2; i < s.size(); ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

TEST_F(Headless, AudioSourceSoundsOnLoopbackAndGlobalVolumeMutesEvenBeforeTheDevice) {
    AudioListener::setGlobalVolume(0);  // as the settings screen may before any device exists
    std::string error;
    auto p = Presentation::open({.headless = true, .audioMode = AudioMode::Loopback}, &error);
    if (!p) GTEST_SKIP() << error;
    // The system is added before the scene is loaded, so it is there when the source plays on
    // awake.
    rt.addSystem(p.get());
    load(kEngineScene);
    frames(2);
    auto& engine = component<AudioSourceComponent>("Engine");
    EXPECT_TRUE(engine.isPlaying()) << "plays on awake";
    EXPECT_LT(peak(p->audio().render(4410)), 1e-4f);

    // No frame runs between this call and the render: the global volume must reach the device
    // directly, unlike the source's volume field below.
    AudioListener::setGlobalVolume(1);
    EXPECT_GT(peak(p->audio().render(4410)), 0.01f);

    engine.volume = 0;  // a live field, taken up by the next frame
    frames(1);
    EXPECT_LT(peak(p->audio().render(4410)), 1e-4f);
    engine.volume = 1;
    engine.stop();
    EXPECT_LT(peak(p->audio().render(4410)), 1e-4f);
    // p is destroyed at the end of this body, before the fixture's runtime, which must not be left
    // holding a pointer to it.
    rt.removeSystem(p.get());
}

TEST_F(Headless, AudioPlayStateRunsWithoutAnyPresentation) {
    load(R"({"objects": [{"name": "Beep", "components": [
      {"type": "AudioSource", "clip": "countdown", "playOnAwake": false}]}]})");
    auto& beep = component<AudioSourceComponent>("Beep");
    frames(1);
    EXPECT_FALSE(beep.isPlaying());
    beep.play();
    frames(1);
    EXPECT_TRUE(beep.isPlaying());
    // 30 frames are 0.5 s, well past the clip's end, so the play state must run out by simulated
    // time alone.
    frames(30);  // the beep lasts 0.15 s
    EXPECT_FALSE(beep.isPlaying());
    beep.play();
    // No frame follows, so deactivating must itself end the play.
    beep.gameObject().setActive(false);
    EXPECT_FALSE(beep.isPlaying()) << "a deactivated source goes quiet";
}

TEST_F(Headless, SharedMeshIsCopiedOnFirstEdit) {
    load(R"({"objects": [{"name": "A", "components": [{"type": "MeshFilter"}]},
                         {"name": "B", "components": [{"type": "MeshFilter"}]}]})");
    auto model = std::make_shared<const Mesh>(shapes::box());
    auto& a = component<MeshFilter>("A");
    auto& b = component<MeshFilter>("B");
    a.setSharedMesh(model);
    b.setSharedMesh(model);
    // Compares addresses: setting a shared mesh must not copy it.
    EXPECT_EQ(a.sharedMesh(), model.get());

    std::vector<Vec3> v = a.vertices();
    v[0] = {5, 5, 5};
    // The edit gives A a mesh of its own, while B and the model keep the old one. Editing in place
    // would move B's corner too.
    a.setVertices(v);
    EXPECT_NE(a.sharedMesh(), model.get());
    EXPECT_NEAR(a.sharedMesh()->bounds().max.x, 5, 1e-5);
    EXPECT_EQ(b.sharedMesh(), model.get());
    EXPECT_NEAR(model->positions()[0].x, -0.5f, 1e-5) << "the shared model is untouched";
}

TEST_F(Headless, AnimatorKeepsFloatParameters) {
    load(R"({"objects": [{"name": "Craft", "components": [{"type": "Animator"}]}]})");
    auto& anim = component<Animator>("Craft");
    // A parameter that was never set reads as 0.
    EXPECT_EQ(anim.getFloat("steer"), 0.0f);
    anim.setFloat("steer", -0.75f);
    EXPECT_EQ(anim.getFloat("steer"), -0.75f);
    EXPECT_TRUE(anim.hasParameter("steer"));
}

TEST_F(Headless, SceneFileNamesWrongShapesKindsAndClips) {
    EXPECT_NE(loadError(R"({"objects": [{"name": "X", "components": [
      {"type": "MeshFilter", "shape": "cube"}]}]})")
                  .find("unknown value \"cube\""),
              std::string::npos);
    EXPECT_NE(loadError(R"({"objects": [{"name": "X", "components": [
      {"type": "Light", "kind": "laser"}]}]})")
                  .find("Light.kind"),
              std::string::npos);
    // Kept in a variable because two parts of the same message are checked: the wrong name and the
    // list of valid ones.
    const std::string clip = loadError(R"({"objects": [{"name": "X", "components": [
      {"type": "AudioSource", "clip": "horn"}]}]})");
    EXPECT_NE(clip.find("unknown clip \"horn\""), std::string::npos) << clip;
    EXPECT_NE(clip.find("engine"), std::string::npos) << "lists the known clips";
}

}  // namespace
}  // namespace ardun
