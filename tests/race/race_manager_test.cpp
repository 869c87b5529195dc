// The race manager: set-up, standings, display, race clock and pause menu.
#include "race/race_manager.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "platform/prefs/pref_store.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "race/car.hpp"
#include "race/race_results.hpp"
#include "race/start_manager.hpp"
#include "race_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

// Plays the "Race" scene frame by frame and checks what the race manager leaves in its lists, the
// scene objects and the stored keys. A test puts its keys and fields in place before the first
// frame, moves cars or sends menu names, steps frames and reads the result. The accessors
// dereference their lookup at once, so a name passed to them must exist in the scene with that
// component.
class RaceManagerTest : public RaceFixture {
  protected:
    RaceMAnager& rm() { return *comp<RaceMAnager>("RaceManager"); }
    Car& car(const std::string& name) { return *comp<Car>(name); }
    std::string textOf(const std::string& name) { return comp<ui::Text>(name)->text; }
    // The number goes into the store before the first frame, because set-up picks the craft from
    // it.
    void loadRace(int vehicle) {
        load("Race", [vehicle] { keys::SelectedVehicleNo.set(vehicle); });
    }
    // Every car has crossed waypoint "1": farther from it is further along.
    void pastTheLine() {
        // A slot can be empty, as when the scene's car list was cut short before set-up, hence the
        // null check.
        for (auto& c : rm().allCars)
            if (c) c->currentWaypoint = 1;
    }
};

TEST(RaceResultsText, PlacesAndTimesReadAsPlayersExpect) {
    struct Case {
        int place;
        const char* text;
    };
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21 and 102 follow their last digit
    // again.
    for (const Case& c :
         {Case{1, "1st"}, Case{2, "2nd"}, Case{3, "3rd"}, Case{4, "4th"}, Case{11, "11th"},
          Case{12, "12th"}, Case{13, "13th"}, Case{21, "21st"}, Case{102, "102nd"}})
        EXPECT_EQ(RaceResults::ordinal(c.place), c.text);
    // A negative time stands for a car that did not finish, while zero is still a real time.
    EXPECT_EQ(RaceResults::timeText(-1), "DNF");
    EXPECT_EQ(RaceResults::timeText(0), "0:00.0");
    // Rounding to tenths comes before the split into minutes: 59.96 becomes 60.0 and must carry
    // over, not read "0:60.0".
    EXPECT_EQ(RaceResults::timeText(59.96f), "1:00.0");
    EXPECT_EQ(RaceResults::timeText(125.44f), "2:05.4");
}

// A damaged store (a retry from an end screen with a vehicle number that names no craft)
// still races with a craft: vehicle 1, which every career owns, and the key is mended.
TEST_F(RaceManagerTest, AVehicleNumberThatNamesNoCraftRacesWithTheFirst) {
    // Zero, a number beyond the last craft and a negative one all have to end at vehicle 1.
    for (int bad : {0, 9, -3}) {
        SCOPED_TRACE(bad);
        loadRace(bad);
        EXPECT_EQ(rm().cr1.get(), obj("Vehicle1"));
        EXPECT_TRUE(obj("Vehicle1")->activeSelf());
        EXPECT_EQ(keys::SelectedVehicleNo.get(), 1);
    }
}

TEST_F(RaceManagerTest, ChosenVehicleTakesThePlayersSlot) {
    loadRace(3);
    // Slot 4 belongs to the player, behind the computer cars. Both sizes are asserted before
    // indexing, so a short list ends the test instead of reading past its end.
    ASSERT_EQ(rm().carObjects.size(), 5u);
    EXPECT_EQ(rm().carObjects[4].get(), obj("Vehicle3"));
    EXPECT_EQ(rm().cr1.get(), obj("Vehicle3"));
    ASSERT_EQ(rm().allCars.size(), 5u);
    EXPECT_EQ(rm().allCars[4].get(), &car("Vehicle3"));
    EXPECT_EQ(rm().allCars[0].get(), &car("Ai1"));
    EXPECT_TRUE(obj("Vehicle3")->activeSelf());
    EXPECT_FALSE(obj("Vehicle1")->activeSelf());
}

TEST_F(RaceManagerTest, UnknownVehicleNumberKeepsTheSceneCar) {
    loadRace(0);
    EXPECT_EQ(rm().cr1.get(), obj("Vehicle1"));
    // The ranking list has to hold the same craft as cr1, or the standings would follow a car that
    // is not being raced.
    EXPECT_EQ(rm().allCars[4].get(), &car("Vehicle1"));
}

// Both flags start at 1, as an earlier race could leave them, so reading 0 afterwards proves that
// set-up cleared them.
TEST_F(RaceManagerTest, SetUpResetsFlagsAndHidesPanels) {
    load("Race", [] {
        keys::SelectedVehicleNo.set(1);
        keys::LevelFailCond.set(1);
        keys::CanShowFinishObj.set(1);
    });
    EXPECT_EQ(keys::LevelFailCond.get(), 0);
    EXPECT_EQ(keys::CanShowFinishObj.get(), 0);
    EXPECT_FALSE(obj("Pause")->activeSelf());
    EXPECT_FALSE(obj("FinishMarker")->activeSelf());
    EXPECT_TRUE(obj("StartObj")->activeSelf());
}

TEST_F(RaceManagerTest, DisplayShowsHealthBossSpeedAndFinishMarker) {
    loadRace(1);
    // The two health values use different scales: the player's 0.4 is already the fill fraction,
    // while the computer car's 50 is out of 100 and becomes a width of 0.5.
    keys::HealthOfPlayer.set(0.4f);
    keys::HealthOfAi.set(50);
    OrvaHovercraftController::PresentSpeed = 87;
    app().stepFrames(1);
    EXPECT_FLOAT_EQ(comp<ui::Image>("Health")->fillAmount, 0.4f);
    EXPECT_FLOAT_EQ(obj("AiHealth")->transform().localScale().x, 0.5f);
    EXPECT_EQ(textOf("SpeedText"), "87 km/h");
    EXPECT_FALSE(obj("FinishMarker")->activeSelf());
    // The marker follows the key during the race, so one more frame is enough to show it.
    keys::CanShowFinishObj.set(1);
    app().stepFrames(1);
    EXPECT_TRUE(obj("FinishMarker")->activeSelf());
    // The speed is static and outlives the scene, so it is put back to keep 87 out of later tests.
    OrvaHovercraftController::PresentSpeed = 0;
}

// With waypoint 1 behind all cars, the distance from it decides: Ai3 and Ai4 are at 10, the player
// at 3, Ai2 at 2 and Ai1 at 1. A place is one more than the number of cars strictly ahead, so the
// tied pair both get 1 and the player gets 3.
TEST_F(RaceManagerTest, EqualMeasuresSharePositionOneAndTheLaterCarHoldsIt) {
    loadRace(1);
    Vec3 first = obj("1")->transform().position();
    // Ai3 and Ai4 tie in front; the player and the other two trail.
    obj("Ai3")->transform().setPosition(first + Vec3{0, 0, 10});
    // The opposite side of the waypoint gives the same distance of 10; direction does not count.
    obj("Ai4")->transform().setPosition(first + Vec3{0, 0, -10});
    obj("Ai1")->transform().setPosition(first + Vec3{0, 0, 1});
    obj("Ai2")->transform().setPosition(first + Vec3{0, 0, 2});
    obj("Vehicle1")->transform().setPosition(first + Vec3{0, 0, 3});
    pastTheLine();
    // Emptied so that a car ranked in the first frame cannot be what the slot for position 2
    // shows.
    rm().carOrder.assign(5, Ref<Car>());
    app().stepFrames(1);
    EXPECT_EQ(car("Ai3").GetCarPosition(rm().allCars), 1);
    EXPECT_EQ(car("Ai4").GetCarPosition(rm().allCars), 1);
    EXPECT_EQ(rm().carOrder[0].get(), &car("Ai4"));
    EXPECT_EQ(rm().carOrder[1].get(), nullptr);  // nobody holds position 2
    EXPECT_EQ(rm().carOrder[2].get(), &car("Vehicle1"));
    EXPECT_EQ(keys::PlayerPosition.get(), 3) << "the player's true place";
    EXPECT_EQ(textOf("PosText"), "3");
    EXPECT_EQ(textOf("LapsText"), "1");

    // The player drawing level with the leaders counts as leading: it comes last.
    obj("Vehicle1")->transform().setPosition(first + Vec3{10, 0, 0});
    app().stepFrames(1);
    // Now three cars are 10 away and share place 1. The player sits last in allCars, so it is
    // written to the front slot after Ai3 and Ai4.
    EXPECT_EQ(rm().carOrder[0].get(), &car("Vehicle1"));
    EXPECT_EQ(keys::PlayerPosition.get(), 1);
    EXPECT_EQ(textOf("PosText"), "1");
}

// The player level with a computer car holds the lead every frame; standings that stay as they
// are must not cost a store write each frame.
TEST_F(RaceManagerTest, SteadyStandingsWriteNothingToTheStore) {
    loadRace(1);
    rt().setTimeScale(0);  // nobody moves: the same standings every frame
    Vec3 first = obj("1")->transform().position();
    obj("Ai3")->transform().setPosition(first + Vec3{0, 0, 10});
    obj("Vehicle1")->transform().setPosition(first + Vec3{10, 0, 0});
    for (const char* behind : {"Ai1", "Ai2", "Ai4"})
        obj(behind)->transform().setPosition(first + Vec3{0, 0, 1});
    pastTheLine();
    // The first frames may store the new place, so the standings settle before the commit count is
    // taken.
    app().stepFrames(2);
    // These checks prove that the tie is really in force; without it a steady commit count would
    // say little.
    EXPECT_EQ(keys::PlayerPosition.get(), 1);
    EXPECT_EQ(rm().carOrder[0].get(), &car("Vehicle1"));
    EXPECT_EQ(textOf("PosText"), "1");
    const auto commits = app().prefs().commitCount();
    app().stepFrames(5);
    EXPECT_EQ(app().prefs().commitCount(), commits);

    // A change of leader still reaches the store within its frame.
    obj("Ai3")->transform().setPosition(first + Vec3{0, 0, 20});
    app().stepFrames(1);
    // Ai3 is now 20 away against the player's 10, so one car is ahead and the place becomes 2.
    EXPECT_EQ(keys::PlayerPosition.get(), 2);
    // Exactly one commit with nothing left pending: the new place is saved in the frame that finds
    // it.
    EXPECT_EQ(app().prefs().commitCount(), commits + 1);
    EXPECT_FALSE(app().prefs().hasPendingWrites());
    rt().setTimeScale(1);
}

// The stale 7 is a marker: if any ranking ran, it would be replaced by a place from 1 to 5. The
// chosen craft must still reach cr1, even though the car lists stay unfilled.
TEST_F(RaceManagerTest, WithoutComputerCarsNothingIsRanked) {
    load("Race", [this] {
        keys::SelectedVehicleNo.set(2);
        keys::PlayerPosition.set(7);  // left by an earlier race
        rm().HasAi = false;
    });
    app().stepFrames(2);
    EXPECT_TRUE(rm().allCars.empty());
    EXPECT_EQ(rm().carObjects[4].get(), nullptr);
    EXPECT_EQ(keys::PlayerPosition.get(), 7);
    EXPECT_EQ(textOf("PosText"), "-");
    EXPECT_EQ(textOf("LapsText"), "-");
    EXPECT_EQ(rm().cr1.get(), obj("Vehicle2"));
}

TEST_F(RaceManagerTest, ShortStandingsListGrowsInsteadOfOverflowing) {
    load("Race", [this] {
        keys::SelectedVehicleNo.set(1);
        // Places index this list, so an empty one has to grow to one entry for each of the five
        // cars before the first is written.
        rm().carOrder.clear();
    });
    app().stepFrames(1);
    EXPECT_EQ(rm().carOrder.size(), 5u);
    EXPECT_TRUE(rm().carOrder[0]);
}

TEST_F(RaceManagerTest, ShortCarListGetsThePlayersSlot) {
    load("Race", [this] {
        keys::SelectedVehicleNo.set(1);
        // With two entries left, the list must grow to reach index 4. The gap stays empty, so
        // ranking has to step over null cars and still find a leader.
        rm().carObjects.resize(2);
    });
    app().stepFrames(1);
    ASSERT_EQ(rm().allCars.size(), 5u);
    EXPECT_EQ(rm().allCars[4].get(), &car("Vehicle1"));
    EXPECT_EQ(rm().allCars[2].get(), nullptr);
    EXPECT_TRUE(rm().carOrder[0]);
}

TEST_F(RaceManagerTest, StartObjectHidesAfterTwentyFiveSecondsOfRaceTime) {
    loadRace(1);
    app().stepFrames(60);  // held behind the objective panel: no game time passes
    EXPECT_TRUE(obj("StartObj")->activeSelf());
    comp<StartManager>("StartManager")->StartManagerFun("ObjectiveClose");
    // The limit counts game time since the scene loaded, not since the panel closed. 24.9 and 25.1
    // lie on either side of 25, clear of the exact frame where it is reached.
    stepUntil(24.9);
    EXPECT_TRUE(obj("StartObj")->activeSelf());
    stepUntil(25.1);
    EXPECT_FALSE(obj("StartObj")->activeSelf());
}

// One clock set-up with the text and time-out flag expected once the given number of frames has
// run.
struct ClockCase {
    bool minus;
    bool plus;
    float countDown;
    long frames;  // at 64 frames a second, so game time is exact
    const char* text;
    int failCond;
};

class RaceClockTest : public RaceFixture, public ::testing::WithParamInterface<ClockCase> {};

// The fields are set before the first frame, and game time is checked ahead of the text, so a
// wrong step count is not mistaken for a wrong clock.
TEST_P(RaceClockTest, ShowsTheClockAndRaisesTheTimeOut) {
    const ClockCase c = GetParam();
    load(
        "Clock",
        [&] {
            auto* m = comp<RaceMAnager>("RaceManager");
            m->MinusTime = c.minus;
            m->PlusTime = c.plus;
            m->countDownSeconds = c.countDown;
            // Loading steps one frame itself; a time scale of 0 keeps that frame from moving the
            // clock off zero.
            if (c.frames == 0) rt().setTimeScale(0);
        },
        64.0f);
    // One frame has already run inside load, so it is taken off here.
    if (c.frames > 1) app().stepFrames(c.frames - 1);
    EXPECT_DOUBLE_EQ(rt().time().timeSinceLevelLoad, c.frames / 64.0);
    EXPECT_EQ(comp<ui::Text>("TimeText")->text, c.text);
    EXPECT_EQ(comp<RaceMAnager>("RaceManager")->text, c.text);
    EXPECT_EQ(keys::LevelFailCond.get(), c.failCond);
}

// The flag goes up once the clock's value is zero or less, which includes a count-up still at 0
// and a race with no clock. With 0.5 s left the text is still "00:01" and the flag down. 59.8 s
// carries into "01:00", and an overrun shows without its sign. Minutes have at least two digits
// but no upper limit: 6000 + 1 s reads "100:01".
INSTANTIATE_TEST_SUITE_P(
    Cases, RaceClockTest,
    ::testing::Values(ClockCase{true, false, 90, 1933, "01:00", 0},   // t = 30.2, 59.8 left
                      ClockCase{true, false, 90, 5728, "00:01", 0},   // t = 89.5
                      ClockCase{true, false, 90, 5760, "00:00", 1},   // t = 90
                      ClockCase{true, false, 0, 3917, "01:01", 1},    // -61.2 s overrun
                      ClockCase{false, true, 0, 0, "00:00", 1},       // count-up, t still 0
                      ClockCase{false, true, 5, 128, "00:07", 0},     // count-up from 5
                      ClockCase{true, true, 125, 64, "02:04", 0},     // both set: down wins
                      ClockCase{false, true, 6000, 64, "100:01", 0},  // all minute digits
                      ClockCase{false, false, 0, 64, "00:00", 1}));   // no clock at all

TEST_F(RaceManagerTest, PauseHidesControlsAndCloseShowsThemAgain) {
    loadRace(1);
    auto& sm = *comp<StartManager>("StartManager");
    // The objective panel has to go first, since the pause panel does not open over it.
    sm.StartManagerFun("ObjectiveClose");
    app().stepFrames(1);
    obj("Obj1")->setActive(false);  // an optional object hidden before the pause

    rm().PauseFunction("Pause");
    EXPECT_TRUE(obj("Pause")->activeSelf());
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);
    // The controls are hidden by disabling their images, while the optional objects are
    // deactivated whole.
    for (auto* name : {"LeftBtn", "RightBtn", "GasBtn", "ReverseBtn", "Energy1", "Energy2"})
        EXPECT_FALSE(comp<ui::Image>(name)->enabled()) << name;
    EXPECT_FALSE(obj("Obj2")->activeSelf());
    // The reference was found by the object's name.
    EXPECT_EQ(rm().Startmanager.get(), obj("StartManager"));

    rm().PauseFunction("Resume");  // not a pause-menu name
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);

    rm().PauseFunction("PauseClose");
    EXPECT_FALSE(obj("Pause")->activeSelf());
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
    for (auto* name : {"LeftBtn", "RightBtn", "GasBtn", "ReverseBtn", "Energy1", "Energy2"})
        EXPECT_TRUE(comp<ui::Image>(name)->enabled()) << name;
    // Closing shows the optional objects outright and does not restore their earlier state, so
    // Obj1 returns although it was hidden before the pause.
    EXPECT_TRUE(obj("Obj1")->activeSelf());
    EXPECT_TRUE(obj("Obj2")->activeSelf());
}

TEST_F(RaceManagerTest, MoreGamesResumesWithThePanelStillShown) {
    loadRace(1);
    std::vector<std::string> opened;
    // Records the address instead of opening it. The lambda refers to the local vector, so it is
    // removed again before the test ends.
    setUrlOpenerForTests([&](const std::string& url) { opened.push_back(url); });
    settings::set("MoreGamesUrl", "https://example.com/developer");
    comp<StartManager>("StartManager")->StartManagerFun("ObjectiveClose");
    rm().PauseFunction("Pause");
    rm().PauseFunction("PauseMG");
    setUrlOpenerForTests({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/developer"});
    EXPECT_TRUE(logged("MG"));
    // The race runs on although the panel is still up, so PauseClose must work from this state
    // too.
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
    EXPECT_TRUE(obj("Pause")->activeSelf());
    rm().PauseFunction("PauseClose");
    EXPECT_FALSE(obj("Pause")->activeSelf());
}

TEST_F(RaceManagerTest, RetryReloadsTheRaceAndHomeOpensTheMenu) {
    loadRace(1);
    comp<StartManager>("StartManager")->StartManagerFun("ObjectiveClose");
    rm().PauseFunction("Pause");
    rm().PauseFunction("PauseRetry");
    EXPECT_TRUE(logged("Retry"));
    EXPECT_FLOAT_EQ(rt().timeScale(), 0) << "paused until the next scene is in";
    app().stepFrames(2);
    EXPECT_EQ(sceneName(), "Race");
    // The scene name is the same before and after, so the hidden panel is what shows that a new
    // scene was built.
    EXPECT_FALSE(obj("Pause")->activeSelf());  // a fresh race

    // The reload replaced the manager, so it is looked up afresh. The pause panel is not open
    // here, and the home button's name works all the same.
    comp<RaceMAnager>("RaceManager")->PauseFunction("PauseHome");
    EXPECT_TRUE(logged("Home"));
    app().stepFrames(1);
    EXPECT_EQ(sceneName(), "Menu");
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
}

// The pause panel opens only over the running race, and a button whose scene does not load
// leaves the race paused under its panel, with the loader's one line.
TEST_F(RaceManagerTest, PauseIsModalAndAFailedLoadLeavesTheGameWhereItWas) {
    loadRace(1);
    rm().PauseFunction("Pause");
    EXPECT_FALSE(obj("Pause")->activeSelf()) << "the objective panel is up";
    comp<StartManager>("StartManager")->StartManagerFun("ObjectiveClose");
    rm().PauseFunction("Pause");
    EXPECT_TRUE(obj("Pause")->activeSelf());
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);

    // From here on every scene load fails, the fallback included.
    rt().setSceneFactory([](const std::string&, std::string& error) -> std::unique_ptr<Scene> {
        error = "no such file";
        return nullptr;
    });
    const double before = rt().time().timeSinceLevelLoad;
    // Retry's scene failing falls back to "Menu", which fails too here: one line for each.
    for (auto [button, lines] : {std::pair{"PauseHome", 1}, std::pair{"PauseRetry", 2}}) {
        // Cleared for each button, so that the lines of one are not counted for the next.
        debuglog::clear();
        rm().PauseFunction(button);
        // Several frames leave room for the fallback's own attempt after the first failure.
        app().stepFrames(3);
        EXPECT_EQ(sceneName(), "Race") << button;
        EXPECT_FLOAT_EQ(rt().timeScale(), 0) << button;
        EXPECT_TRUE(obj("Pause")->activeSelf()) << button;
        // Unchanged game time shows that the race did not run on, even briefly, between the failed
        // attempts.
        EXPECT_DOUBLE_EQ(rt().time().timeSinceLevelLoad, before) << button;
        long failures = 0;
        // A match at position 0 means the line starts with these words; the comparison adds 1 or
        // 0.
        for (const auto& line : debuglog::lines()) failures += line.rfind("Cannot load", 0) == 0;
        EXPECT_EQ(failures, lines) << button;
    }
}

// Computer cars start out held, and each call frees the one car whose number it carries. Ai1 gets
// no call and stays held to the end.
TEST_F(RaceManagerTest, ControlAiCarsReleaseTheirSlots) {
    loadRace(1);
    rm().ControlAiCAr3();
    EXPECT_FALSE(comp<OrvaHovercraftController>("Ai2")->canControl);
    EXPECT_TRUE(comp<OrvaHovercraftController>("Ai3")->canControl);
    rm().ControlAiCAr2();
    rm().ControlAiCAr4();
    EXPECT_TRUE(comp<OrvaHovercraftController>("Ai2")->canControl);
    EXPECT_TRUE(comp<OrvaHovercraftController>("Ai4")->canControl);
    EXPECT_FALSE(comp<OrvaHovercraftController>("Ai1")->canControl);
}

}  // namespace
}  // namespace ardun::test
