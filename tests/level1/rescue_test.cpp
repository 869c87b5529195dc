// Rescues on the real Level1: a flipped craft, a craft stuck nose-in at a wall and a computer
// car stalled against a solid box are each put back on the road once, counting nothing.
#include "race/rescue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ai/ai_controller.hpp"
#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/ui_events.hpp"
#include "race/car.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

using namespace ardun;

namespace {

// Starts Level1 headless with its preferences in memory, closes the objective and steps past Go,
// so each test begins in a running race. A test enters waypoints by hand, places a craft in
// trouble and steps the simulation. It then judges the rescue by the captured log lines, the
// craft's pose and its race counters. The waypoints have to come first, because the last one
// entered is where the craft is expected back.
class Level1Rescue : public ::testing::Test {
  protected:
    void SetUp() override {
        AppOptions o;
        o.headless = true;
        o.scene = "Level1";
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        app = std::make_unique<GameApp>(o);
        std::string error;
        ASSERT_TRUE(app->start(error)) << error;
        // Cleared after start-up and before any stepping, so rescueLines counts only what this
        // test's race logs.
        debuglog::clear();
        debuglog::setCapture(true, false);
        app->stepFrames(2);
        ASSERT_TRUE(ui::pressButtonByName(app->runtime().scene(), "ObjectiveClose"));
        app->stepSeconds(3.5);  // past Go
        track = TrackBuilder::inScene()->track();
        ASSERT_TRUE(track);
    }
    void TearDown() override { debuglog::setCapture(false, true); }

    SceneObject& craft(const std::string& name) { return *app->runtime().scene().find(name); }
    SceneObject& player() {
        // The player is the hovercraft without an AiController; the lookup by name is used only
        // when no such craft is found.
        for (auto* c : app->runtime().scene().findObjectsOfType<OrvaHovercraftController>())
            if (!c->gameObject().getComponent<AiController>()) return c->gameObject();
        return *app->runtime().scene().find("Vehicle1");
    }
    // Waypoints "1" ... "n" entered by hand, as driving there would.
    void passWaypoints(SceneObject& car, int upTo) {
        // Calls the trigger handler directly and in ascending order, so the race counters advance
        // while the craft stays where it is.
        for (int n = 1; n <= upTo; ++n)
            car.getComponent<Car>()->OnTriggerEnter(
                *app->runtime().scene().find(std::to_string(n))->getComponent<Collider>());
    }
    void place(SceneObject& car, float along, float lateral, Quat turn = Quat::identity()) {
        const auto f = track->frameAt(along);
        car.transform().setPosition(track->surfacePoint(along, lateral) + f.up * 1.5f);
        // The turn is multiplied on the right, so it acts about the craft's own axes after it is
        // lined up with the road: 180 about forward lays it on its back, 80 about up swings its
        // nose sideways.
        car.transform().setRotation(Quat::lookRotation(f.forward, f.up) * turn);
        // Both velocities are cleared so that motion from before the move cannot carry the craft
        // away from its new spot.
        car.getComponent<Rigidbody>()->setVelocity({});
        car.getComponent<Rigidbody>()->setAngularVelocity({});
    }
    int rescueLines(const std::string& name) {
        const auto& l = debuglog::lines();
        return static_cast<int>(std::count_if(l.begin(), l.end(), [&](const std::string& s) {
            // A match at position 0 is a prefix test, and the colon keeps "Vehicle1" from also
            // counting lines of a "Vehicle10".
            return s.rfind("Rescue " + name + ":", 0) == 0;
        }));
    }
    // Back on the centreline just past the waypoint, facing the driving direction, at rest.
    void expectBackOnTheRoad(SceneObject& car, int waypoint) {
        const Vec3 p = car.transform().position();
        const float d = track->nearestDistance(p);
        const float at = track->nearestDistance(
            app->runtime().scene().find(std::to_string(waypoint))->transform().position());
        // Accepts 4 to 8 metres past the waypoint; the difference is wrapped because distance
        // along a lap starts over.
        EXPECT_NEAR(track->wrap(d - at), 6.0f, 2.0f);
        EXPECT_LT(std::fabs(dot(p - track->positionAt(d), track->rightAt(d))), 1.0f);
        // A dot product of 0.95 allows about 18 degrees off the driving direction.
        EXPECT_GT(dot(car.transform().forward(), track->tangentAt(d)), 0.95f);
        EXPECT_GT(car.transform().up().y, 0.9f);
        EXPECT_LT(car.getComponent<Rigidbody>()->velocity().length(), 3.0f);
    }

    std::unique_ptr<GameApp> app;
    // Borrowed from the scene's TrackBuilder and fetched anew in each SetUp.
    const trackgen::TrackBuild* track = nullptr;
};

TEST_F(Level1Rescue, AFlippedCraftIsPutBackOnceShowingRescue) {
    SceneObject& car = player();
    app->input().setAxisOverride("Vertical", 0);
    passWaypoints(car, 3);
    const Car& c = *car.getComponent<Car>();
    const int counted = c.nextwaypoint;
    const float at =
        track->nearestDistance(app->runtime().scene().find("3")->transform().position());
    // 30 metres past the waypoint lies outside the range accepted later, so a craft merely righted
    // on the spot would fail.
    place(car, at + 30, 0, Quat::angleAxis(180, Vec3::forward()));
    app->stepSeconds(0.5);
    EXPECT_EQ(rescueLines(car.name), 0) << "a moment upside down is no reason yet";
    app->stepSeconds(1.0);
    EXPECT_EQ(rescueLines(car.name), 1);
    EXPECT_TRUE(app->runtime().scene().find("RescueSign")) << "the player sees RESCUE";
    app->stepSeconds(1.0);
    expectBackOnTheRoad(car, 3);
    EXPECT_EQ(rescueLines(car.name), 1);
    EXPECT_EQ(c.currentWaypoint, 3);
    EXPECT_EQ(c.nextwaypoint, counted) << "a rescue counts no waypoint";
    EXPECT_EQ(c.completedLaps, 0);
    app->stepSeconds(2);
    EXPECT_FALSE(app->runtime().scene().find("RescueSign"));
}

TEST_F(Level1Rescue, ACraftNoseInAtAWallIsPutBackAfterFourSeconds) {
    SceneObject& car = player();
    passWaypoints(car, 5);
    const float at =
        track->nearestDistance(app->runtime().scene().find("5")->transform().position());
    const float half = track->frameAt(at + 20).width * 0.5f;
    place(car, at + 20, half - 3, Quat::angleAxis(80, Vec3::up()));
    app->input().setAxisOverride("Vertical", 1);
    app->input().setAxisOverride("Horizontal", 0);
    double waited = 0;
    // Polls in steps of 0.1 s, so the wait is known only to about one step. Without a rescue it
    // runs to about 6 s, which also breaks the upper bound below.
    for (; waited < 6 && rescueLines(car.name) == 0; waited += 0.1) app->stepSeconds(0.1);
    EXPECT_EQ(rescueLines(car.name), 1);
    EXPECT_GE(waited, 3.9) << "four seconds without moving three metres";
    EXPECT_LE(waited, 5.0);
    // The throttle is released so the craft does not drive off from the spot where it is put back.
    app->input().setAxisOverride("Vertical", 0);
    app->stepSeconds(0.8);
    expectBackOnTheRoad(car, 5);
}

TEST_F(Level1Rescue, AComputerCarStalledAgainstASolidBoxRecovers) {
    SceneObject& rival = craft("Scarab");
    passWaypoints(rival, 4);
    const float at =
        track->nearestDistance(app->runtime().scene().find("4")->transform().position());
    place(rival, at + 15, 0);
    // A solid block across the whole road just ahead, not an obstacle the driver may pass.
    SceneObject& block = app->runtime().scene().createObject("Block");
    const auto f = track->frameAt(at + 25);
    block.transform().setPosition(f.position + f.up * 2.0f);
    block.transform().setRotation(Quat::lookRotation(f.forward, f.up));
    // Centred 2 metres up and 6 high, the block reaches from 1 metre below the road to 5 above.
    block.addComponent<BoxCollider>().size = {40, 6, 2};
    app->runtime().bringToLife(block);
    Rescue& rescue = *rival.getComponent<Rescue>();
    const Car& car = *rival.getComponent<Car>();
    // Stuck against it, or glancing about in front of it getting nowhere.
    for (int i = 0; i < 60 * 20 && rescue.rescues == 0; ++i) app->stepFrames(1);
    // The loop ends at the first rescue or after 1200 frames, so a car that never recovers shows
    // up here as a count of 0.
    EXPECT_EQ(rescueLines("Scarab"), 1);
    block.setActive(false);
    // Put back by the last waypoint it passed, wherever its wandering took it; the rescue
    // itself counts nothing.
    const int counted = car.nextwaypoint;
    const int waypoint = car.currentWaypoint;
    for (int i = 0; i < 100 && rescue.rescuing(); ++i) app->stepFrames(1);
    expectBackOnTheRoad(rival, waypoint);
    EXPECT_EQ(car.nextwaypoint, counted);
    EXPECT_EQ(rescue.rescues, 1);
}

}  // namespace
