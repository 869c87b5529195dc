// Level1 end to end: headless autopilot races on the desert moon and a rendered frame of the
// race screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_controller.hpp"
#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/render/image.hpp"
#include "platform/ui/ui_events.hpp"
#include "race/car.hpp"
#include "race/race_results.hpp"
#include "state/keys.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

using namespace ardun;

namespace {

struct RaceOutcome {
    std::string endScene;  // the scene after the race ("LevelComplete" / "LevelFailed")
    bool lapLogged = false;
    int positionAtEnd = 0;       // "PlayerPosition" on the last frame of the race scene
    int playerLaps = 0;          // laps the player's car completed
    bool reachedFinish = false;  // the player's car entered the finish trigger
    PhysicsWorld::PlannedRayCounts plannedRays;  // in the race scene
    struct Rival {
        int lapFlag = 0;
        int waypointsPassed = 0;
    };
    std::map<std::string, Rival> rivals;
};

AppOptions raceOptions(float throttle) {
    AppOptions o;
    o.headless = true;
    o.scene = "Level1";
    o.prefsPath = ":memory:";
    o.autopilot = true;
    o.autopilotThrottle = throttle;
    o.dataDir = ARDUN_TEST_DATA;
    return o;
}

// Runs Level1 until its race scene gives way to the next scene, at most 10 minutes of game time.
RaceOutcome runRace(float throttle) {
    debuglog::clear();
    debuglog::setCapture(true, false);
    GameApp app(raceOptions(throttle));
    std::string error;
    RaceOutcome out;
    EXPECT_TRUE(app.start(error)) << error;
    if (!error.empty()) return out;
    // Short steps: the autopilot presses the end screen's buttons soon after it opens.
    for (int s = 0; s < 6000 && app.runtime().activeSceneName() == "Level1"; ++s) {
        for (auto* car : app.runtime().scene().findObjectsOfType<Car>())
            if (auto* ai = car->gameObject().getComponent<AiController>())
                out.rivals[car->gameObject().name] = {car->currentLap, ai->totalWaypointPassed};
        out.positionAtEnd = keys::PlayerPosition.get();
        for (auto* car : app.runtime().scene().findObjectsOfType<Car>())
            if (!car->gameObject().getComponent<AiController>())
                out.playerLaps = car->completedLaps;
        out.plannedRays = app.runtime().scene().service<PhysicsWorld>().plannedRayCounts();
        app.stepSeconds(0.1);
    }
    out.endScene = app.runtime().activeSceneName();
    auto lines = debuglog::lines();
    out.lapLogged = std::find(lines.begin(), lines.end(), "CompletedOneLap") != lines.end();
    out.reachedFinish = std::find(lines.begin(), lines.end(), "CallLevelComplete") != lines.end();
    debuglog::setCapture(false, false);
    return out;
}

constexpr int kAiWaypointsPerLap = 48;

// Every ray the race cast while a plan held was in the plan: the crafts' thrusters and the
// computer drivers' feelers are planned as they are cast.
void expectEveryRayPlanned(const RaceOutcome& r) {
    EXPECT_EQ(r.plannedRays.missed, 0);
    EXPECT_GT(r.plannedRays.answered, 10000);
}

TEST(Level1Race, AutopilotRaceEndsWithTheLapCountedAndEveryRivalLapping) {
    RaceOutcome r = runRace(1.0f);
    EXPECT_TRUE(r.endScene == "LevelComplete" || r.endScene == "LevelFailed") << r.endScene;
    EXPECT_TRUE(r.lapLogged);
    // The finish trigger stands on the start/finish line: the race ends as the second full
    // lap does.
    EXPECT_TRUE(r.reachedFinish);
    EXPECT_EQ(r.playerLaps, 2);
    // The end screen's results: every car once, the player's time and best lap.
    const RaceResultTable& results = RaceResults::last;
    ASSERT_EQ(results.rows.size(), 5u);
    int players = 0;
    for (size_t i = 0; i < results.rows.size(); ++i) {
        const auto& row = results.rows[i];
        EXPECT_EQ(row.position, static_cast<int>(i) + 1);
        if (!row.player) continue;
        ++players;
        EXPECT_GT(row.time, 60.0f);
        EXPECT_EQ(results.decided, "FINISHED \u2014 " + RaceResults::ordinal(row.position));
        EXPECT_EQ(row.position == 1, r.endScene == "LevelComplete");
    }
    EXPECT_EQ(players, 1);
    EXPECT_GT(results.bestLap, 30.0f);
    ASSERT_EQ(r.rivals.size(), 4u);
    for (auto& [name, rival] : r.rivals) {
        EXPECT_EQ(rival.lapFlag, 1) << name;
        EXPECT_GE(rival.waypointsPassed, kAiWaypointsPerLap) << name;
    }
    expectEveryRayPlanned(r);
}

// The player's craft pulls harder the faster it goes, so a throttle held at 0.8 cruises well
// below top speed: a timid driver.
TEST(Level1Race, TimidDriverFinishesBehindAndFails) {
    RaceOutcome r = runRace(0.8f);
    EXPECT_EQ(r.endScene, "LevelFailed");
    EXPECT_NE(r.positionAtEnd, 1);
    expectEveryRayPlanned(r);
}

// `seconds` of racing with the physics tuned so: the log, and every body's pose to the bit at
// the end of each second.
std::vector<std::string> raceRecord(const PhysicsTuning& tuning, int seconds) {
    debuglog::clear();
    debuglog::setCapture(true, false);
    GameApp app(raceOptions(1.0f), tuning);
    std::string error;
    EXPECT_TRUE(app.start(error)) << error;
    std::vector<std::string> out;
    for (int s = 0; s < seconds; ++s) {
        app.stepSeconds(1);
        for (auto* rb : app.runtime().scene().findObjectsOfType<Rigidbody>()) {
            const Vec3 p = rb->transform().position();
            const Quat q = rb->transform().rotation();
            char pose[160];
            std::snprintf(pose, sizeof pose, "%d %s %a %a %a %a %a %a %a", s,
                          rb->gameObject().name.c_str(), p.x, p.y, p.z, q.x, q.y, q.z, q.w);
            out.push_back(pose);
        }
    }
    EXPECT_TRUE(app.runtime().scene().service<PhysicsWorld>().tuning() == tuning);
    const std::vector<std::string> log = debuglog::lines();
    out.insert(out.end(), log.begin(), log.end());
    debuglog::setCapture(false, false);
    return out;
}

// On a phone the craft reads the on-screen buttons, and the autopilot presses those.
TEST(Level1Race, TouchAutopilotDrivesThroughTheButtons) {
    AppOptions o = raceOptions(1.0f);
    o.touch = true;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    app.stepSeconds(40);
    for (auto* car : app.runtime().scene().findObjectsOfType<Car>()) {
        if (car->gameObject().getComponent<AiController>()) continue;
        EXPECT_GE(car->nextwaypoint, 10) << "a third of a lap and more in 37 s of racing";
        auto* c = car->getComponent<OrvaHovercraftController>();
        EXPECT_EQ(c->_controllerType, OrvaHovercraftController::ControllerType::MobileUIController);
    }
}

// The worker threads only take work off the game thread: 40 seconds of racing leave every
// craft in the same place to the bit, and the same log, with and without them.
TEST(Level1Race, TheRaceIsTheSameWithAndWithoutWorkerThreads) {
    PhysicsTuning alone;
    alone.workerThreads = 0;
    const std::vector<std::string> record = raceRecord(alone, 40);
    ASSERT_GE(record.size(), 5u * 40);
    EXPECT_EQ(raceRecord(PhysicsTuning{}, 40), record);
}

// Each speed switch is a faster way to the very same race: with them all on, 20 seconds of
// racing come out to the bit as with them all off. All but the ray grid: Bullet's own ray test
// meets boxes a centimetre or so off, and a race on it drifts; the grid is held against it ray
// by ray instead (TheRayGridAnswersAsBulletsOwnRayTest).
TEST(Level1Race, TheRaceIsTheSameWithEverySpeedSwitchOnAndOff) {
    PhysicsTuning off = PhysicsTuning::plain();
    off.rayGrid = true;
    const std::vector<std::string> plain = raceRecord(off, 20);
    ASSERT_GE(plain.size(), 5u * 20);
    EXPECT_EQ(raceRecord(PhysicsTuning{}, 20), plain);
}

// Nitro over a rise can throw a craft well above the walls, and outside them there is no way
// back onto the road. The unseen fence above the walls turns such a craft back, on either side.
TEST(Level1Track, FenceAboveTheWallsTurnsAFlyingCraftBack) {
    AppOptions o = raceOptions(1.0f);
    o.autopilot = false;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    app.stepFrames(2);
    // The objective panel holds the race (and time) until it is closed.
    ASSERT_TRUE(ui::pressButtonByName(app.runtime().scene(), "ObjectiveClose"));
    app.stepSeconds(1);
    const TrackBuilder* builder = TrackBuilder::inScene();
    ASSERT_TRUE(builder && builder->track());
    const trackgen::TrackBuild& track = *builder->track();
    Rigidbody* craft = nullptr;
    for (auto* c : app.runtime().scene().findObjectsOfType<OrvaHovercraftController>())
        if (!c->gameObject().getComponent<AiController>())
            craft = c->gameObject().getComponent<Rigidbody>();
    ASSERT_TRUE(craft);
    for (float at : {200.0f, 900.0f})
        for (float side : {-1.0f, 1.0f}) {
            const float half = track.frameAt(at).width * 0.5f;
            // Two metres above a 7 m wall, near the road's edge, flying out at 90 km/h.
            craft->transform().setPosition(track.surfacePoint(at, side * (half - 1.5f)) +
                                           track.upAt(at) * 9.0f);
            craft->setVelocity(track.rightAt(at) * (side * 25.0f) + Vec3{0, 3, 0});
            app.stepSeconds(3);
            const Vec3 p = craft->transform().position();
            const float d = track.nearestDistance(p);
            const float lateral = dot(p - track.positionAt(d), track.rightAt(d));
            EXPECT_LT(std::fabs(lateral), half) << "at " << at << " m, side " << side;
            // Rays from the road pass through it: the computer drivers' feelers see what they
            // saw before the fence was there.
            RaycastHit hit;
            const Vec3 from = track.surfacePoint(at, 0) + track.upAt(at) * 10.0f;
            if (physicsRaycast(from, track.rightAt(at) * side, 40, hit)) {
                EXPECT_EQ(hit.object->name.find("Fence"), std::string::npos) << hit.object->name;
            }
        }
}

// The rays of the ray-grid check: every ray the race casts as it starts (each craft's
// thrusters and feelers, from its planners) and a sweep over the whole track, down onto it
// from above the walls, tilted like a thruster on a banked craft, and across and along it at
// craft height, with trigger volumes in and out.
std::vector<PlannedRay> level1Rays(Scene& scene, const trackgen::TrackBuild& track) {
    std::vector<PlannedRay> rays;
    for (auto* c : scene.findObjectsOfType<OrvaHovercraftController>()) {
        c->thrusterRays(rays);
        if (auto* ai = c->gameObject().getComponent<AiController>()) ai->planRays(rays);
    }
    bool triggers = false;
    for (float at = 0; at < track.length; at += 4) {
        const trackgen::TrackFrame f = track.frameAt(at);
        for (float across = -0.7f; across <= 0.71f; across += 0.35f) {
            const Vec3 ground = track.surfacePoint(at, across * f.width);
            const Vec3 craft = ground + f.up * 1.0f;
            triggers = !triggers;
            rays.push_back({ground + f.up * 15.0f, -f.up, 30, triggers});
            rays.push_back({craft, -f.up + f.right * 0.35f + f.forward * 0.2f, 3, false});
            rays.push_back({craft, f.right, 60, triggers});
            rays.push_back({craft, -f.right + f.forward, 60, !triggers});
            rays.push_back({craft, f.forward, 100, triggers});
        }
    }
    return rays;
}

// The ray grid answers as Bullet's own ray test of each object does, on the whole Level1
// track and its craft. Bullet's convex cast meets a box a centimetre or so off, and its
// normal near an edge may be the other face's; where two surfaces lie one on the other
// (waypoint volumes share faces) either may be named.
TEST(Level1Track, TheRayGridAnswersAsBulletsOwnRayTest) {
    struct Answer {
        bool hit = false;
        std::string object;
        float distance = 0;
        Vec3 normal;
    };
    std::vector<PlannedRay> rays;
    auto castAll = [&rays](bool grid) {
        PhysicsTuning tuning;
        tuning.rayGrid = grid;
        GameApp app(raceOptions(1.0f), tuning);
        std::string error;
        EXPECT_TRUE(app.start(error)) << error;
        app.stepFrames(1);
        Scene& scene = app.runtime().scene();
        const TrackBuilder* builder = TrackBuilder::inScene();
        EXPECT_TRUE(builder && builder->track());
        if (rays.empty() && builder && builder->track())
            rays = level1Rays(scene, *builder->track());
        PhysicsWorld& world = scene.service<PhysicsWorld>();
        EXPECT_EQ(world.tuning().rayGrid, grid);
        std::vector<Answer> out;
        for (const PlannedRay& r : rays) {
            RaycastHit hit;
            Answer& a = out.emplace_back();
            a.hit = world.raycast(r.origin, r.direction, r.maxDistance, hit, r.hitTriggers);
            if (!a.hit) continue;
            a.object = hit.object->path();
            a.distance = hit.distance;
            a.normal = hit.normal;
        }
        return out;
    };
    const std::vector<Answer> byGrid = castAll(true);
    const std::vector<Answer> byBullet = castAll(false);
    ASSERT_EQ(byGrid.size(), byBullet.size());
    ASSERT_GT(byGrid.size(), 5000u);
    int hits = 0, differ = 0, other = 0, turned = 0;
    for (size_t i = 0; i < byGrid.size(); ++i) {
        const Answer& g = byGrid[i];
        const Answer& b = byBullet[i];
        hits += g.hit;
        if (g.hit == b.hit && std::fabs(g.distance - b.distance) < 0.02f) {
            other += g.object != b.object;
            turned += g.hit && dot(g.normal, b.normal) < 0.999f;
            continue;
        }
        if (++differ > 10) continue;
        const PlannedRay& r = rays[i];
        ADD_FAILURE() << "ray " << i << " from " << r.origin.x << " " << r.origin.y << " "
                      << r.origin.z << ": grid \"" << g.object << "\" at " << g.distance
                      << ", Bullet \"" << b.object << "\" at " << b.distance;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(hits, int(byGrid.size()) / 2);
    // Surfaces one on the other, and edges, are few.
    EXPECT_LT(other, hits / 100);
    EXPECT_LT(turned, hits / 100);
}

// Counts pixels near a colour; the race screen's panels and the moon's ground are distinctive.
int countNear(const Image& img, int r, int g, int b, int tolerance) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const auto* p = img.at(x, y);
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                std::abs(p[2] - b) <= tolerance)
                ++n;
        }
    return n;
}

TEST(Level1Screen, FiveSecondsAfterTheCountdownShowsTrackVehicleAndHud) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string path = (std::filesystem::temp_directory_path() / "level1_race_screen.png").string();
    std::filesystem::remove(path);
    AppOptions o = raceOptions(1.0f);
    o.headless = false;
    o.width = 640;
    o.height = 400;
    o.screenshot = path;
    o.seconds = 8;  // 3 s of countdown, then 5 s of racing
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    app.run();
    auto img = loadImageFile(path, &error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img->width, 640);

    // Opaque, as the screen is.
    int seeThrough = 0;
    for (size_t i = 3; i < img->pixels.size(); i += 4) seeThrough += img->pixels[i] != 255;
    EXPECT_EQ(seeThrough, 0);

    // Not a uniform picture: many distinct colours.
    std::map<std::uint32_t, int> colours;
    for (int y = 0; y < img->height; y += 4)
        for (int x = 0; x < img->width; x += 4) {
            const auto* p = img->at(x, y);
            colours[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)]++;
        }
    EXPECT_GT(colours.size(), 40u);

    // Dusty orange ground fills much of the lower half.
    int orange = 0;
    for (int y = img->height / 2; y < img->height; y += 2)
        for (int x = 0; x < img->width; x += 2) {
            const auto* p = img->at(x, y);
            if (p[0] > 150 && p[1] > 60 && p[1] < p[0] - 30 && p[2] < p[1]) ++orange;
        }
    EXPECT_GT(orange, 2000);
    // The player's Dune Skiff: its sand hull and cyan engine glow near the centre.
    EXPECT_GT(countNear(*img, 0x4c, 0xff, 0xe6, 40) + countNear(*img, 0x99, 0xff, 0xff, 40), 50);
    // The HUD: the speed readout's white digits on their panel at the bottom centre, and the
    // nitro gauge's blue fill at the lower right.
    int white = 0, gauge = 0;
    for (int y = img->height - 60; y < img->height - 10; ++y)
        for (int x = img->width / 2 - 50; x < img->width / 2 + 50; ++x) {
            const auto* p = img->at(x, y);
            if (p[0] > 235 && p[1] > 235 && p[2] > 235) ++white;
        }
    for (int y = img->height - 120; y < img->height - 90; ++y)
        for (int x = img->width - 140; x < img->width - 20; ++x) {
            const auto* p = img->at(x, y);
            if (p[2] > 200 && p[1] > 150 && p[0] < 120) ++gauge;
        }
    EXPECT_GT(white, 30);
    EXPECT_GT(gauge, 100);
}

}  // namespace
