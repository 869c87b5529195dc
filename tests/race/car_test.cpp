// The race car: waypoints, laps, the distance measure, hits, pickups and the end of a race.
#include "race/car.hpp"

#include <cmath>
#include <initializer_list>
#include <string>

#include "platform/ui/text.hpp"
#include "race/race_manager.hpp"
#include "race/start_manager.hpp"
#include "race_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

class CarTest : public RaceFixture {
  protected:
    void SetUp() override {
        // Selects the vehicle that player() looks up by name.
        load("Race", [] { keys::SelectedVehicleNo.set(1); });
        player().LapLevel = false;  // lap-level finish checked on its own below
    }
    Car& player() { return *comp<Car>("Vehicle1"); }
    Car& ai(int n) { return *comp<Car>("Ai" + std::to_string(n)); }
    // Calls the trigger handler once per name, in the order given. The lap logic depends on that
    // order, and no frame runs between the entries.
    void enter(Car& car, std::initializer_list<const char*> names) {
        for (const char* n : names) car.OnTriggerEnter(trigger(n));
    }
    // A collision with just the other object filled in; no physics step is involved.
    void hit(Car& car, const std::string& name) {
        Collision c;
        c.gameObject = obj(name);
        car.OnCollisionEnter(c);
    }
    // Closes the objective panel, which starts the countdown, and notes the time. Call it before
    // stepUntilRace(), whose seconds count from here.
    void runRace() {
        comp<StartManager>("StartManager")->StartManagerFun("ObjectiveClose");
        raceStart = rt().time().timeSinceLevelLoad;
    }
    // Game seconds since the objective panel closed.
    void stepUntilRace(double seconds) { stepUntil(raceStart + seconds); }
    // Also true before Go, so a test that wants to see the car being stopped first steps to 3.5 s.
    bool held() { return !comp<OrvaHovercraftController>("Vehicle1")->canControl; }
    OrvaHovercraftCamera& camera() { return *comp<OrvaHovercraftCamera>("Camera"); }

    double raceStart = 0;
};

TEST_F(CarTest, StartUpResetsTheRaceKeysAndHidesTheFinish) {
    EXPECT_EQ(keys::HealthOfAi.get(), 100);
    EXPECT_FLOAT_EQ(keys::HealthOfPlayer.get(), 1.0f);
    EXPECT_EQ(keys::TempForLevelComp.get(), 0);
    EXPECT_EQ(Car::currentlp, 1);
    EXPECT_EQ(player().laps(), 1);
    EXPECT_FALSE(obj("LevelCompleteobj")->activeSelf());
    EXPECT_EQ(player().lastWaypoint.get(), &obj("1")->transform());
    EXPECT_EQ(player().racemanagerInst.get(), comp<RaceMAnager>("RaceManager"));
}

TEST_F(CarTest, LapCountsOnTheEntryAfterReturningToTheFirstWaypoint) {
    // The twelve waypoints of the ring and "1" again make 13 entries. nextwaypoint holds that
    // number of entries, not the waypoint to come.
    enter(player(), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "1"});
    EXPECT_EQ(player().currentLap, 0);
    EXPECT_EQ(player().nextwaypoint, 13);
    // The lap is counted here, on the entry that finds the car's current waypoint at 1 with enough
    // entries behind it.
    enter(player(), {"2"});
    EXPECT_EQ(player().nextwaypoint, 14);
    EXPECT_EQ(player().currentLap, 1);
    EXPECT_EQ(player().laps(), 2);
    EXPECT_EQ(Car::currentlp, 2);
    EXPECT_EQ(player().currentWaypoint, 2);
    EXPECT_TRUE(logged("CompletedOneLap"));
    EXPECT_TRUE(logged("2ndlap"));
    EXPECT_TRUE(logged("current lap in Car Script2"));
    // The text is refreshed by the per-frame update, not by the trigger.
    app().stepFrames(1);
    EXPECT_EQ(comp<ui::Text>("LapsText")->text, "2");
}

TEST_F(CarTest, BoosterTriggerAfterTheFirstWaypointCountsTheLapAndTheNextEntryAnother) {
    enter(player(), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "1"});
    // "Booster" is no waypoint, so it triggers the lap check but leaves currentWaypoint at 1. The
    // entry at "2" therefore passes the check again and laps() reaches 3, while the shared
    // currentlp stays at 2.
    enter(player(), {"Booster"});
    EXPECT_EQ(player().laps(), 2);
    EXPECT_EQ(Car::currentlp, 2);
    EXPECT_EQ(player().lastWaypoint.get(), &obj("Booster")->transform());
    EXPECT_EQ(player().currentWaypoint, 1);
    enter(player(), {"2"});
    EXPECT_EQ(player().laps(), 3);
    EXPECT_EQ(Car::currentlp, 2);
    EXPECT_EQ(countLogged("2ndlap"), 1);
}

TEST_F(CarTest, NoLapBeforeTenWaypointTriggers) {
    // The lap check at the second "2" sees only 6 earlier entries.
    enter(player(), {"1", "2", "3", "4", "5", "1", "2"});
    EXPECT_EQ(player().currentLap, 0);
    enter(player(), {"3", "4", "1", "2"});  // the lap check at "2" sees 10 entries
    EXPECT_EQ(player().currentLap, 1);
    EXPECT_EQ(player().laps(), 2);
}

TEST_F(CarTest, OnlyPlainNumbersUpToSixtyTwoAreWaypoints) {
    enter(player(), {"5"});
    // Such names leave the current waypoint and the number of entries alone, yet lastWaypoint
    // follows every one of them.
    for (const char* name : {"63", "07", "Booster"}) {
        enter(player(), {name});
        EXPECT_EQ(player().currentWaypoint, 5) << name;
        EXPECT_EQ(player().nextwaypoint, 1) << name;
        EXPECT_EQ(player().lastWaypoint.get(), &obj(name)->transform()) << name;
    }
    EXPECT_EQ(Car::waypointNumber("62"), 62);
    EXPECT_EQ(Car::waypointNumber("1"), 1);
    // 0 is the answer for "not a waypoint", which covers signs, spaces, leading zeros, trailing
    // letters and numbers above 62.
    for (const char* name : {"0", "63", "07", "+1", "-1", " 1", "1a", "", "100"})
        EXPECT_EQ(Car::waypointNumber(name), 0) << name;
}

// The lap flag a computer car takes on the start line is no completed lap: the standings
// count completed laps, so it does not jump ahead of a player who is further round.
TEST_F(CarTest, ComputerCarTakesTheLapFlagAtOnceButRanksByCompletedLaps) {
    // No ten entries are needed for a computer car: currentLap goes to 1 at its second waypoint.
    enter(ai(1), {"1", "2"});
    EXPECT_EQ(ai(1).currentLap, 1);
    EXPECT_EQ(ai(1).currentWaypoint, 2);
    EXPECT_EQ(ai(1).completedLaps, 0);
    float fromTrigger =
        distance(obj("Ai1")->transform().position(), obj("2")->transform().position());
    // Waypoint 2 counts 2 x 100, plus the distance from that trigger. The raised currentLap adds
    // nothing, as completedLaps is still 0.
    EXPECT_FLOAT_EQ(ai(1).GetDistance(), fromTrigger + 200.0f);
    // Waypoint 5 is worth at least 500 and beats the computer car's 200 and a bit.
    enter(player(), {"1", "2", "3", "4", "5"});
    app().stepFrames(1);
    EXPECT_EQ(keys::PlayerPosition.get(), 1);
    EXPECT_EQ(Car::currentlp, 1);  // a computer car's lap raises no lap counter
}

// Two laps on the 12-waypoint ring: the player on lap 2 leads a computer car still on lap 1
// at a higher waypoint number, every frame, and the other way round.
TEST_F(CarTest, StandingsCountCompletedLaps) {
    const std::initializer_list<const char*> lap = {"1", "2", "3", "4",  "5",  "6",
                                                    "7", "8", "9", "10", "11", "12"};
    auto& rm = *comp<RaceMAnager>("RaceManager");
    auto place = [&](Car& c) { return c.GetCarPosition(rm.allCars); };
    enter(player(), lap);
    enter(player(), {"1", "2", "3"});
    // Eight waypoints further round than the player at "3", but without a completed lap, so it
    // still ranks second.
    enter(ai(1), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    EXPECT_EQ(player().completedLaps, 1);
    EXPECT_EQ(ai(1).completedLaps, 0);
    app().stepFrames(1);
    EXPECT_EQ(place(player()), 1);
    EXPECT_EQ(place(ai(1)), 2);
    EXPECT_EQ(keys::PlayerPosition.get(), 1);
    EXPECT_EQ(comp<ui::Text>("PosText")->text, "1");

    // The computer car completes its lap and passes the player's waypoint: it leads.
    enter(ai(1), {"12", "1", "2", "3", "4"});
    app().stepFrames(1);
    EXPECT_EQ(ai(1).completedLaps, 1);
    EXPECT_EQ(place(ai(1)), 1);
    EXPECT_EQ(keys::PlayerPosition.get(), 2);
    EXPECT_EQ(comp<ui::Text>("PosText")->text, "2");
}

// A car that turns back over the line loses the lap it will gain when it crosses it again.
TEST_F(CarTest, TurningBackOverTheLineGainsNoLap) {
    // Going from "1" back to "12" takes a lap off, 0 becoming -1, and the later step from "12" to
    // "1" only brings it back to 0.
    enter(ai(1), {"1", "2", "3", "2", "1", "12", "11"});
    EXPECT_EQ(ai(1).completedLaps, -1);
    EXPECT_LT(ai(1).GetDistance(), 0.0f) << "behind every car that never left the line";
    enter(ai(1), {"12", "1", "2"});
    EXPECT_EQ(ai(1).completedLaps, 0);
}

// On the grid, before anyone crosses "1", the car nearest the line is ahead.
TEST_F(CarTest, OnTheGridTheCarNearestTheLineLeads) {
    Vec3 first = obj("1")->transform().position();
    obj("Ai1")->transform().setPosition(first + Vec3{0, 0, -20});
    obj("Ai2")->transform().setPosition(first + Vec3{0, 0, -5});
    // Before the first waypoint the distance counts against a car, so 5 units from the line
    // measures more than 20 units.
    EXPECT_GT(ai(2).GetDistance(), ai(1).GetDistance());
}

TEST_F(CarTest, DistanceMeasureRanksByWaypointThenDistance) {
    obj("Ai1")->transform().setPosition(obj("5")->transform().position() + Vec3{0, 0, 12.5f});
    obj("Ai2")->transform().setPosition(obj("5")->transform().position() + Vec3{3, 0, 0});
    enter(ai(1), {"5"});
    enter(ai(2), {"5"});
    ai(1).currentLap = 0;
    ai(2).currentLap = 0;
    // Both cars are at waypoint 5, worth 500, so the distance past it decides: 12.5 against 3.
    EXPECT_FLOAT_EQ(ai(1).GetDistance(), 512.5f);
    EXPECT_FLOAT_EQ(ai(2).GetDistance(), 503.0f);
    // Ranked within this list alone, so the other cars of the scene do not shift the places.
    std::vector<Ref<Car>> two{&ai(1), &ai(2)};
    EXPECT_EQ(ai(1).GetCarPosition(two), 1);
    EXPECT_EQ(ai(2).GetCarPosition(two), 2);
}

TEST_F(CarTest, LapLevelShowsItsFinishAfterTheExtraWaypoints) {
    player().LapLevel = true;  // LevelCompleteCountForWaypoints = 2
    // Fourteen entries. The last one completes the lap, and TempForWayPoints keeps the 13 entries
    // that came before it.
    enter(player(), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "1", "2"});
    EXPECT_EQ(keys::TempForLevelComp.get(), 1);
    EXPECT_EQ(player().TempForWayPoints, 13);
    // The completing entry counts as the first of the three further waypoints.
    enter(player(), {"3"});
    app().stepFrames(1);
    EXPECT_FALSE(obj("LevelCompleteobj")->activeSelf());
    EXPECT_EQ(keys::CanShowFinishObj.get(), 0);
    // The finish needs more than 2 entries beyond those 13: the count is 15 after "3", which is
    // not enough, and 16 after "4".
    enter(player(), {"4"});
    app().stepFrames(1);
    EXPECT_TRUE(obj("LevelCompleteobj")->activeSelf());
    EXPECT_EQ(keys::CanShowFinishObj.get(), 1);
    // The marker gets one more frame after the key has gone up.
    app().stepFrames(1);
    EXPECT_TRUE(obj("FinishMarker")->activeSelf());
}

TEST_F(CarTest, TenObstacleHitsFailTheLevelNineDoNot) {
    runRace();
    stepUntilRace(3.5);
    // Obstacle hits have no waiting time between them, so nine in the same frame all count, each
    // taking 0.1.
    for (int i = 0; i < 9; ++i) hit(player(), "Rock");
    EXPECT_NEAR(keys::HealthOfPlayer.get(), 0.1f, 1e-6f);
    EXPECT_GT(keys::HealthOfPlayer.get(), 0.0f);
    EXPECT_FALSE(logged("LevelFail"));
    double tenth = rt().time().timeSinceLevelLoad;
    hit(player(), "Rock");
    EXPECT_LE(keys::HealthOfPlayer.get(), 0.0f);
    // Ten subtractions of 0.1f from 1.0f do not end at exactly 0 but slightly below it, so the
    // failure has to be tested with "at or below zero", not with equality.
    EXPECT_NEAR(keys::HealthOfPlayer.get(), -7.45e-8f, 1e-8f);
    EXPECT_EQ(countLogged("ReduceHealth"), 10);
    EXPECT_EQ(countLogged("LevelFail"), 1);
    hit(player(), "Rock");  // an eleventh hit schedules a second, harmless call
    EXPECT_EQ(countLogged("LevelFail"), 2);
    EXPECT_FALSE(held());  // an obstacle ending does not stop the car
    // The scene changes 3.5 s after the tenth hit; the two steps bracket that moment.
    stepUntil(tenth + 3.4);
    EXPECT_EQ(sceneName(), "Race");
    stepUntil(tenth + 3.6);
    EXPECT_EQ(sceneName(), "LevelFailed");
    EXPECT_TRUE(logged("LevelFailed"));
}

TEST_F(CarTest, EnemyHitsCountOncePerTwoAndAHalfSeconds) {
    runRace();
    // Each counted hit takes 50 of the boss's 100. This one also starts the waiting time, so the
    // hit at 1 s is ignored and the one at 3 s counts.
    hit(player(), "Boss");
    EXPECT_EQ(keys::HealthOfAi.get(), 50);
    stepUntilRace(1);
    hit(player(), "Boss");
    EXPECT_EQ(keys::HealthOfAi.get(), 50);
    EXPECT_EQ(countLogged("Enemy"), 1);
    stepUntilRace(3);
    EXPECT_TRUE(player().TempBoolForHealth);
    hit(player(), "Boss");
    EXPECT_EQ(keys::HealthOfAi.get(), 0);
    EXPECT_TRUE(logged("LevelComp"));
    EXPECT_TRUE(held());
    EXPECT_FLOAT_EQ(camera().distance, 10);
    EXPECT_FLOAT_EQ(camera().height, 3.5f);

    // A beaten boss makes every computer car drop its controls at its next collision.
    comp<OrvaHovercraftController>("Ai1")->canControl = true;
    hit(ai(1), "Rock");
    EXPECT_FALSE(comp<OrvaHovercraftController>("Ai1")->canControl);

    // The winning hit fell at 3 s and the scene follows 3.5 s later, at 6.5 s.
    stepUntilRace(6.4);
    EXPECT_EQ(sceneName(), "Race");
    stepUntilRace(6.6);
    EXPECT_EQ(sceneName(), "LevelComplete");
}

// One finish trigger with the race state it meets. delay is the time in seconds from the entry to
// the scene change, and line is a log line the entry must write.
struct FinishCase {
    const char* trigger;
    int playerPosition;
    int pointsReached;
    double delay;
    const char* scene;
    const char* line;
};

class CarFinishTest : public CarTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(CarFinishTest, FinishTriggerStopsTheCarAndLoadsTheOutcome) {
    const FinishCase c = GetParam();
    runRace();
    stepUntilRace(3.5);  // after Go: the player drives
    ASSERT_FALSE(held());
    // Set directly before the entry, with no frame between: the standings write PlayerPosition
    // again as frames run and would replace the value.
    keys::PlayerPosition.set(c.playerPosition);
    keys::CanLevelCompPonitsLevel.set(c.pointsReached);
    double at = rt().time().timeSinceLevelLoad;
    player().OnTriggerEnter(trigger(c.trigger));
    EXPECT_TRUE(logged(c.line));
    EXPECT_TRUE(held());
    EXPECT_FLOAT_EQ(camera().distance, 10);
    EXPECT_FLOAT_EQ(camera().height, 3.5f);
    // Checked 0.1 s on either side of the expected delay, so a change that comes too early fails
    // as well as one that comes too late.
    stepUntil(at + c.delay - 0.1);
    EXPECT_EQ(sceneName(), "Race");
    stepUntil(at + c.delay + 0.1);
    EXPECT_EQ(sceneName(), c.scene);
}

// Each finish looks at its own condition. LevelCompleteobj needs first place; PointsCollectObj
// needs the points flag and wins even from second place; TimeCompleteObj wins from second place
// without points; BossLevelCompObj fails here although the player is first.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CarFinishTest,
    ::testing::Values(
        FinishCase{"LevelCompleteobj", 1, 0, 5.0, "LevelComplete", "CanLevelComplete"},
        FinishCase{"LevelCompleteobj", 2, 0, 5.0, "LevelFailed", "CallLevelComplete"},
        FinishCase{"PointsCollectObj", 2, 1, 5.0, "LevelComplete", "CallLevelComplete"},
        FinishCase{"PointsCollectObj", 1, 0, 3.5, "LevelFailed", "NotCompleteTheLevelFail"},
        FinishCase{"TimeCompleteObj", 2, 0, 5.0, "LevelComplete", "CallLevelComplete"},
        FinishCase{"BossLevelCompObj", 1, 0, 5.0, "LevelFailed", "CallLevelFail"}));

TEST_F(CarTest, FinishTaggedAsWrongWayTriggerEndsNothing) {
    runRace();
    stepUntilRace(3.5);
    keys::PlayerPosition.set(1);
    SceneObject* wrongWayFinish = nullptr;
    // Searched by name and tag together, since the plain finish used by the other tests has the
    // same name.
    for (auto& o : rt().scene().objects())
        if (o->name == "LevelCompleteobj" && o->compareTag("WrongwayTrig"))
            wrongWayFinish = o.get();
    ASSERT_NE(wrongWayFinish, nullptr);
    player().OnTriggerEnter(*wrongWayFinish->getComponent<Collider>());
    EXPECT_FALSE(logged("CallLevelComplete"));
    EXPECT_FALSE(held());
    EXPECT_EQ(player().lastWaypoint.get(), &wrongWayFinish->transform());
    // Six seconds after the entry, longer than the longest finish delay of 5 s, so a scheduled
    // change would have shown.
    stepUntilRace(9.5);
    EXPECT_EQ(sceneName(), "Race");
}

TEST_F(CarTest, AnyCarAtTheFailTriggerFailsTheLevelWithoutStopping) {
    runRace();
    // A computer car is enough to end the race here. It enters as the race clock starts, so the
    // 2.5 s delay ends at 2.5 s.
    enter(ai(2), {"LevelFailObj"});
    EXPECT_TRUE(logged("CallLevelComplete"));
    stepUntilRace(2.4);
    EXPECT_EQ(sceneName(), "Race");
    stepUntilRace(2.6);
    EXPECT_EQ(sceneName(), "LevelFailed");
}

TEST_F(CarTest, ComputerCarAtTheBossFinishFailsTheLevel) {
    runRace();
    // The same trigger as in the finish table, but entered by a computer car: LevelFailed is
    // already there after 2.6 s.
    enter(ai(3), {"BossLevelCompObj"});
    stepUntilRace(2.6);
    EXPECT_EQ(sceneName(), "LevelFailed");
}

TEST_F(CarTest, BossPassingTheFirstWaypointRevealsTheBossFinish) {
    ai(4).BossLevel = true;
    ai(4).BossLevelCompObj = obj("BossLevelCompObj");
    // Hidden first, so that the check below sees the entry switch it on.
    obj("BossLevelCompObj")->setActive(false);
    obj("Ai4")->tag = "Enemy";
    enter(ai(4), {"1"});
    EXPECT_TRUE(logged("BossLevelFailObj"));
    EXPECT_TRUE(obj("BossLevelCompObj")->activeSelf());
}

TEST_F(CarTest, TimePickupAddsTwentySecondsEachEntry) {
    auto& rm = *comp<RaceMAnager>("RaceManager");
    // Two entries in a row both count: 90 + 20 + 20 = 130.
    enter(player(), {"AddTime", "AddTime"});
    EXPECT_FLOAT_EQ(rm.countDownSeconds, 130);
    EXPECT_EQ(countLogged("AddtheTime"), 2);
    // A computer car's entry adds nothing.
    enter(ai(1), {"AddTime"});
    EXPECT_FLOAT_EQ(rm.countDownSeconds, 130);
}

TEST_F(CarTest, TimeOutOnATimedLevelFailsOnceAndHoldsTheCar) {
    player().TimeLevel = true;
    runRace();
    stepUntilRace(3.5);
    keys::LevelFailCond.set(1);  // as the clock does once it runs out
    comp<RaceMAnager>("RaceManager")->countDownSeconds = 0;
    app().stepFrames(1);
    // Taken after the frame in which the car noticed the time-out; the failure is timed from here.
    double first = rt().time().timeSinceLevelLoad;
    EXPECT_TRUE(held());
    EXPECT_TRUE(player().LevelFailTempBool);
    // Control is given back by hand to show that the car is held again in each frame while
    // LevelFailCond stays raised.
    comp<OrvaHovercraftController>("Vehicle1")->canControl = true;
    enter(player(), {"AddTime"});  // the flag stays raised: nothing changes
    app().stepFrames(2);
    EXPECT_TRUE(held());
    // At least one line from the first frame and two from the next two.
    EXPECT_GE(countLogged("levelfailedDueToTime"), 3);
    stepUntil(first + 3.4);
    EXPECT_EQ(sceneName(), "Race");
    stepUntil(first + 3.6);
    EXPECT_EQ(sceneName(), "LevelFailed");
    // The condition is met again in every frame, but LevelFailTempBool lets the level change be
    // scheduled just once.
    EXPECT_EQ(countLogged("LevelFailed"), 1);
}

}  // namespace
}  // namespace ardun::test
