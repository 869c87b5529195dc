// Walls on the real Level1, hit by the fastest vehicle at top speed: the craft glances off
// with some loss of speed, keeps at least half its speed along the wall from a 45 degree hit,
// and never leaves the track, however steep the hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ai/ai_controller.hpp"
#include "app/game_app.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/ui_events.hpp"
#include "state/keys.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

using namespace ardun;

namespace {

struct WallHit {
    float alongBefore = 0;   // m/s along the wall before the hit
    float alongAfter = 0;    // m/s along the wall a moment after it
    float worstLateral = 0;  // the farthest the craft came from the centreline, past the edge
    bool onTrack = true;
};

struct Race {
    std::unique_ptr<GameApp> app;
    const trackgen::TrackBuild* track = nullptr;
    SceneObject* craft = nullptr;
};

// Level1 with the fastest vehicle, 0.5 s after Go.
Race startRace() {
    AppOptions o;
    o.headless = true;
    o.scene = "Level1";
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.vehicle = 5;
    Race r;
    r.app = std::make_unique<GameApp>(o);
    std::string error;
    EXPECT_TRUE(r.app->start(error)) << error;
    r.app->stepFrames(2);
    EXPECT_TRUE(ui::pressButtonByName(r.app->runtime().scene(), "ObjectiveClose"));
    r.app->stepSeconds(3.5);
    r.track = TrackBuilder::inScene()->track();
    for (auto* c : r.app->runtime().scene().findObjectsOfType<OrvaHovercraftController>())
        if (!c->gameObject().getComponent<AiController>()) r.craft = &c->gameObject();
    return r;
}

WallHit hitWall(float degrees) {
    Race r = startRace();
    GameApp& app = *r.app;
    const trackgen::TrackBuild& track = *r.track;
    SceneObject* craft = r.craft;
    auto& body = *craft->getComponent<Rigidbody>();
    auto& controller = *craft->getComponent<OrvaHovercraftController>();

    // On the start straight, headed at the right wall, at the craft's top speed.
    const float at = 60;
    const auto f = track.frameAt(at);
    const float half = f.width * 0.5f;
    const float speed = controller.maximumSpeed / 1.25f / 3.6f;
    const float rad = degrees * 3.14159265f / 180;
    const Vec3 heading = f.forward * std::cos(rad) + f.right * std::sin(rad);
    // Far enough from the wall that the craft arrives at the angle it was set off at.
    const float run = 12;
    const Vec3 start = track.surfacePoint(at, half - run * std::sin(rad) - 2.5f) + f.up * 1.5f;
    craft->transform().setPosition(start - f.forward * (run * std::cos(rad)));
    craft->transform().setRotation(Quat::lookRotation(heading, f.up));
    body.setVelocity(heading * speed);
    body.setAngularVelocity({});
    app.input().setAxisOverride("Vertical", 1);
    app.input().setAxisOverride("Horizontal", 0);

    WallHit h;
    h.alongBefore = speed * std::cos(rad);
    for (int i = 0; i < 120; ++i) {
        app.stepFrames(1);
        const Vec3 p = craft->transform().position();
        const float d = track.nearestDistance(p);
        const auto g = track.frameAt(d);
        const float lateral = std::fabs(dot(p - g.position, g.right));
        h.worstLateral = std::max(h.worstLateral, lateral - g.width * 0.5f);
        if (lateral > g.width * 0.5f + 1.5f || dot(p - g.position, g.up) > 7) h.onTrack = false;
        if (i == 45) h.alongAfter = dot(body.velocity(), g.forward);
    }
    return h;
}

TEST(Level1Walls, TheFastestCraftGlancesOffAtEveryAngleAndStaysOnTheTrack) {
    for (float degrees : {30.0f, 45.0f, 70.0f, 90.0f}) {
        const WallHit h = hitWall(degrees);
        std::printf("%2.0f deg: along %.1f -> %.1f m/s, past the edge %.2f m\n", degrees,
                    h.alongBefore, h.alongAfter, h.worstLateral);
        EXPECT_TRUE(h.onTrack) << degrees;
        if (degrees <= 45) EXPECT_GE(h.alongAfter, 0.5f * h.alongBefore) << degrees;
        if (degrees < 90) EXPECT_GT(h.alongAfter, 0.0f) << degrees << ": not stopped dead";
    }
}

// Full speed into the first rock: the craft is pushed off it, not left perched on top.
TEST(Level1Walls, ACraftThatHitsARockAtSpeedIsNotLeftOnIt) {
    Race r = startRace();
    const trackgen::TrackBuild& track = *r.track;
    const auto& rock = track.obstacles.front();
    const float at = track.nearestDistance(rock.center);
    const float lateral = dot(rock.center - track.positionAt(at), track.rightAt(at));
    const auto f = track.frameAt(at - 40);
    r.craft->transform().setPosition(track.surfacePoint(at - 40, lateral) + f.up * 1.5f);
    r.craft->transform().setRotation(Quat::lookRotation(f.forward, f.up));
    auto& body = *r.craft->getComponent<Rigidbody>();
    body.setVelocity(f.forward * 55.0f);
    body.setAngularVelocity({});
    r.app->input().setAxisOverride("Vertical", 1);
    r.app->input().setAxisOverride("Horizontal", 0);
    // Two seconds: well past the rock, before the straight beyond it ends in a bend that a craft
    // driven with the wheel held straight meets at the wall.
    r.app->stepSeconds(2);
    const Vec3 p = r.craft->transform().position();
    const float d = track.nearestDistance(p);
    EXPECT_GT(track.wrap(d - at), 10.0f) << "past the rock";
    EXPECT_LT(dot(p - track.positionAt(d), track.upAt(d)), 3.0f) << "hovering on the road";
    EXPECT_GT(body.velocity().length(), 15.0f);
    EXPECT_LT(keys::HealthOfPlayer.get(), 1.0f) << "the hit counts";
}

}  // namespace
