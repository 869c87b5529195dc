// The race screen's pause panel, the wrong-way warning and the infield sinkhole, used as a
// player would: buttons pressed by name, the car set down on the track.
#include <string>
#include <vector>

#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/ui_events.hpp"
#include "race/side_detection.hpp"
#include "race_kinds_fixture.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

// These controls are hidden by disabling their Image, so the helpers below read enabled(). The
// Pause button is checked separately through its active state.
const char* const kControls[] = {"RaceScreen/LeftBtn",     "RaceScreen/RightBtn",
                                 "RaceScreen/GasBtn",      "RaceScreen/ReverseBtn",
                                 "RaceScreen/BoosterBack", "RaceScreen/Booster"};

class RaceScreenTest : public RaceKindsTest {
  protected:
    // The opener that the pause test installs holds a reference to a vector local to that test. It
    // is replaced here because the vector no longer exists once the test body has ended.
    void TearDown() override {
        setUrlOpenerForTests({});
        RaceKindsTest::TearDown();
    }
    bool controlsShown() {
        bool all = true;
        for (const char* c : kControls) all = all && comp<ui::Image>(c)->enabled();
        return all && shown("RaceScreen/Pause");
    }
    // This is not the negation of controlsShown(): if five of the six images are enabled, both
    // return false, so a half-switched screen fails either check.
    bool controlsHidden() {
        bool none = true;
        for (const char* c : kControls) none = none && !comp<ui::Image>(c)->enabled();
        return none && !shown("RaceScreen/Pause");
    }
};

TEST_F(RaceScreenTest, PausePanelButtonsPauseResumeOpenTheStoreRestartAndGoHome) {
    std::vector<std::string> opened;
    setUrlOpenerForTests([&](const std::string& url) { opened.push_back(url); });
    start(kCollectRace);
    EXPECT_TRUE(controlsHidden());
    // ui::pressButtonByName() is called directly because the press is meant to fail, which press()
    // would report as a test failure.
    EXPECT_FALSE(ui::pressButtonByName(rt().scene(), "Pause")) << "hidden behind the panel";
    startRace();
    EXPECT_TRUE(controlsShown());

    press("Pause");
    EXPECT_TRUE(shown("RaceScreen/PausePanel"));
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);
    EXPECT_TRUE(controlsHidden());
    const double pausedAt = now();
    // Fifty frames would be one second of running game time. stepUntil() cannot be used while
    // paused, as it waits for a clock that stands still.
    stepFrames(50);
    EXPECT_DOUBLE_EQ(now(), pausedAt);
    press("PauseClose");
    EXPECT_FALSE(shown("RaceScreen/PausePanel"));
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
    EXPECT_TRUE(controlsShown());

    press("Pause");
    press("PauseMG");
    EXPECT_EQ(opened, std::vector<std::string>{settings::get("MoreGamesUrl")});
    EXPECT_TRUE(logged("MG"));
    // Opening the store sets time running again but leaves the panel up, so the panel has to be
    // closed before Pause can be pressed again.
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
    EXPECT_TRUE(shown("RaceScreen/PausePanel"));
    press("PauseClose");

    press("Pause");
    press("PauseRetry");
    EXPECT_TRUE(logged("Retry"));
    // The reloaded scene has the same name, so the objective panel and the zero time scale are
    // what show that the race really started over.
    stepFrames(2);
    EXPECT_EQ(sceneName(), kCollectRace);
    EXPECT_TRUE(shown("RaceScreen/Objective")) << "a fresh race";
    EXPECT_FALSE(shown("RaceScreen/PausePanel"));
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);

    startRace();
    press("Pause");
    press("PauseHome");
    EXPECT_TRUE(logged("Home"));
    // The press alone changes neither the scene nor the time scale. Both change on the next frame.
    EXPECT_FLOAT_EQ(rt().timeScale(), 0) << "paused until the menu is in";
    stepFrames(1);
    EXPECT_EQ(sceneName(), "Menu");
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
}

TEST_F(RaceScreenTest, WrongWayWarningFollowsTheHeadingAndTheSideOfEntry) {
    start(kCollectRace);
    startRace();
    // Unlike waypointDistance(k), this has no minus one: trigger 2 lies two tenths of the way
    // round, while waypoint 1 lies at distance 0.
    const float wrongWayTrigger = track().length / 10.0f;  // trigger k starts segment k
    const float sideCheck = waypointDistance(2) + 20;
    auto& side = *comp<SideDetection>("Track/Waypoints/2/SideCheck");
    EXPECT_FALSE(shown("RaceScreen/WrongWay"));

    // Two metres past the start of segment 2, facing against the driving direction. The next hop
    // faces forwards at trigger 3, which takes the warning down.
    setDown(2 * wrongWayTrigger + 2, 0, true);
    EXPECT_TRUE(shown("RaceScreen/WrongWay")) << "facing back along segment 2";
    setDown(3 * wrongWayTrigger + 2);
    EXPECT_FALSE(shown("RaceScreen/WrongWay"));

    // One metre beyond the check and facing back, the car comes in from the far side. The later
    // hop to one metre before it, facing forwards, is the entry that hides the warning and cancels
    // the pending count.
    setDown(sideCheck + 1, 0, true);
    EXPECT_TRUE(shown("RaceScreen/WrongWay")) << "entered the side check from its back";
    EXPECT_TRUE(side.IsInvoking("CountWrongWay"));
    setDown(50);
    EXPECT_TRUE(shown("RaceScreen/WrongWay")) << "leaving it hides nothing";
    setDown(sideCheck - 1);
    EXPECT_FALSE(shown("RaceScreen/WrongWay"));
    EXPECT_FALSE(side.IsInvoking("CountWrongWay"));
    EXPECT_EQ(side.wrongwaycount, 0);
    EXPECT_EQ(sceneName(), kCollectRace);
}

TEST_F(RaceScreenTest, AnyCarInTheSinkholeFailsTheLevelWithoutStoppingThePlayer) {
    start(kBossRace);
    startRace();
    SceneObject& boss = *obj("Boss");
    // place() steps no frames, so timeWhen() can catch the frame on which the boss triggers the
    // failure, within five frames.
    place(boss, obj("Track/Waypoints/6/LevelFailObj")->transform().position(),
          boss.transform().rotation());
    const double fell = timeWhen([this] { return logged("CallLevelComplete"); }, 0.1);
    EXPECT_TRUE(playerController().canControl);
    // The level has to fail 2.5 s after the fall, so the scene is checked 0.05 s before and after
    // that moment.
    stepUntil(fell + 2.45);
    EXPECT_EQ(sceneName(), kBossRace);
    stepUntil(fell + 2.55);
    EXPECT_EQ(sceneName(), "LevelFailed");
}

}  // namespace
}  // namespace ardun::test
