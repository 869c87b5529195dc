// The timed race: 25 s on the clock, a time pickup worth 20 s, the finish after a lap.
#include "race/car.hpp"
#include "race/race_manager.hpp"
#include "race_kinds_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

// The race manager's countdown and the player's control flag are the two things these tests watch:
// the race counts as over for the car when canControl goes false, whether it was won or lost.
class TimedRaceTest : public RaceKindsTest {
  protected:
    RaceMAnager& rm() { return *comp<RaceMAnager>("RaceManager"); }
    bool stopped() { return !playerController().canControl; }
    // Counts from the scene load, not from the start signal; the 25 s limit is compared with this
    // value.
    double sinceLoad() { return rt().time().timeSinceLevelLoad; }
};

TEST_F(TimedRaceTest, LapWithTheTimePickupBeatsTheClock) {
    start(kTimedRace);
    EXPECT_EQ(text("RaceScreen/TimeText"), "00:25") << "the clock waits behind the panel";
    startRace();
    EXPECT_EQ(text("RaceScreen/TimeText"), "00:22");
    // Without a pickup the value never rises above its starting 25, so crossing 25 marks the
    // moment the pickup is taken.
    ASSERT_TRUE(driveUntil([this] { return rm().countDownSeconds > 25; }, 30));
    // The field holds the whole allowance rather than the time left: the display already showed
    // 00:22, yet the pickup gives exactly 25 + 20 = 45.
    EXPECT_FLOAT_EQ(rm().countDownSeconds, 45);
    EXPECT_EQ(countLogged("AddtheTime"), 1);
    EXPECT_FALSE(shown("Track/Finish/TimeCompleteObj"));

    ASSERT_TRUE(driveUntil([] { return Car::currentlp == 2; }, 30));
    // Gives the scene one frame to react to the new lap number before the finish objects are
    // checked.
    stepFrames(1);
    EXPECT_TRUE(shown("Track/Finish/TimeCompleteObj"));
    EXPECT_TRUE(shown("RaceScreen/FinishMarker"));

    ASSERT_TRUE(driveUntil([this] { return stopped(); }, 20));
    const double finished = now();
    // Past the clock's first 25 s: without the pickup the race would have been lost.
    EXPECT_GT(sinceLoad(), 25);
    EXPECT_LT(sinceLoad(), 45);
    EXPECT_EQ(keys::LevelFailCond.get(), 0);
    EXPECT_TRUE(logged("CallLevelComplete"));
    // The next scene loads 5 s after the car stops; the two checks bracket that by 0.05 s on
    // either side.
    stepUntil(finished + 4.95);
    EXPECT_EQ(sceneName(), kTimedRace);
    stepUntil(finished + 5.05);
    EXPECT_EQ(sceneName(), "LevelComplete");
}

TEST_F(TimedRaceTest, ClockRunningOutStopsTheCarAndFailsOnceRetryRestarts) {
    start(kTimedRace);
    // A recognisable score, to be found again on the failure screen and after the retry.
    keys::TotalScore.set(2500);
    startRace();
    // The player never leaves the grid.
    ASSERT_TRUE(stepWhile([] { return keys::LevelFailCond.get() == 0; }, 25));
    EXPECT_NEAR(sinceLoad(), 25, 0.021);
    EXPECT_EQ(text("RaceScreen/TimeText"), "00:00");
    const double out = timeWhen([this] { return stopped(); }, 0.1);
    EXPECT_FLOAT_EQ(comp<OrvaHovercraftCamera>("MainCamera")->distance, 10);

    // A time pickup now changes nothing: the time-out flag stays raised.
    setDown(trackDistance(*obj("Track/Pickups/Clock")));
    // The pickup still adds its 20 s to the allowance, so this proves it was really taken while
    // the failure stood.
    EXPECT_FLOAT_EQ(rm().countDownSeconds, 45);
    EXPECT_EQ(keys::LevelFailCond.get(), 1);
    EXPECT_TRUE(stopped());
    // The failure screen follows 3.5 s after the stop, bracketed like the win but with a shorter
    // wait.
    stepUntil(out + 3.45);
    EXPECT_EQ(sceneName(), kTimedRace);
    EXPECT_GT(countLogged("levelfailedDueToTime"), 100) << "written every frame";
    stepUntil(out + 3.55);
    ASSERT_EQ(sceneName(), "LevelFailed");
    EXPECT_EQ(countLogged("LevelFailed"), 1);
    stepFrames(1);
    EXPECT_EQ(text("Canvas/Panel/TotalScore"), "2500");

    press("Retry");
    stepFrames(2);
    EXPECT_EQ(sceneName(), kTimedRace);
    EXPECT_EQ(keys::TotalScore.get(), 2500);
    EXPECT_TRUE(shown("RaceScreen/Objective"));
    // The restart clears the failure key, while the score above survives it.
    EXPECT_EQ(keys::LevelFailCond.get(), 0);
    EXPECT_EQ(text("RaceScreen/TimeText"), "00:25");
}

}  // namespace
}  // namespace ardun::test
