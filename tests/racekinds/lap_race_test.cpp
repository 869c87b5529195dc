// The lap race against four computer cars, from the objective panel to the end screen.
#include <string>

#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/ui/image.hpp"
#include "race/car.hpp"
#include "race/for_the_progress.hpp"
#include "race/race_manager.hpp"
#include "race_kinds_fixture.hpp"
#include "state/keys.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

// These four names stand for the whole rival field. With the player's vehicle they make up the
// five cars that the last test finds in allCars.
const char* const kRivals[] = {"Ai1", "Ai2", "Ai3", "Ai4"};

// The helpers need start() to have run, since they look objects up in the loaded scene.
// finishDistance() works while the finish is still hidden, because obj() also finds inactive
// objects.
class LapRaceTest : public RaceKindsTest {
  protected:
    OrvaHovercraftCamera& camera() { return *comp<OrvaHovercraftCamera>("MainCamera"); }
    float finishDistance() { return trackDistance(*obj("Track/Finish/LevelCompleteobj")); }
};

TEST_F(LapRaceTest, LeadingAfterTwoLapsWinsAndPaysOut) {
    start(kLapRace);
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);
    EXPECT_TRUE(shown("RaceScreen/Objective"));
    EXPECT_FALSE(comp<ui::Image>("RaceScreen/GasBtn")->enabled());

    // Full throttle from the moment the panel closes: the car stays put until Go.
    const Vec3 grid = player().transform().position();
    // The panel is closed by hand here because startRace() would run straight past Go, and the
    // checks below have to look inside the countdown.
    press("ObjectiveClose");
    const double closed = now();
    // The override stays set through the countdown. driveUntil() then overwrites it every frame
    // and clears it when it returns.
    app().input().setAxisOverride("Vertical", 1);
    // At 50 frames a second, 2.9 s is five frames before Go and 3.02 s is one frame after it.
    stepUntil(closed + 2.9);
    EXPECT_TRUE(shown("RaceScreen/One"));
    EXPECT_TRUE(comp<ui::Image>("RaceScreen/GasBtn")->enabled());
    // Heights are dropped so that a craft settling vertically does not count as having moved off
    // the grid.
    EXPECT_LT(distance(flat(player().transform().position()), flat(grid)), 0.2f);
    stepUntil(closed + 3.02);
    EXPECT_TRUE(shown("RaceScreen/Go"));
    for (const char* rival : kRivals)
        EXPECT_TRUE(comp<OrvaHovercraftController>(rival)->canControl) << rival;

    // The default line means full throttle along the centreline. currentlp reads 2 once the first
    // lap has counted.
    ASSERT_TRUE(driveUntil([] { return Car::currentlp == 2; }, 60)) << "no first lap";
    // driveUntil() returns on the very frame the lap counts, so one more frame gives the screen
    // texts time to show it.
    stepFrames(1);
    EXPECT_EQ(text("RaceScreen/LapsText"), "2");
    // The cast drops the fraction instead of rounding: a speed of 87.9 must read "87 km/h".
    EXPECT_EQ(text("RaceScreen/SpeedText"),
              std::to_string(static_cast<int>(OrvaHovercraftController::PresentSpeed)) + " km/h");
    EXPECT_GT(OrvaHovercraftController::PresentSpeed, 60.0f);
    EXPECT_FALSE(shown("RaceScreen/FinishMarker"));
    EXPECT_FALSE(shown("Track/Finish/LevelCompleteobj"));
    // The progress marker has slid 560 / 20 units per AI waypoint passed.
    auto& progress = *player().getComponent<ForTheProgress>();
    // With 20 waypoints passed, the marker must stand 28 * 20 = 560 units from InitialValue.
    EXPECT_GE(progress.currentWaypoint, 20);
    EXPECT_NEAR(obj("RaceScreen/ProgressBar/PlayerMarker")->transform().localPosition().x,
                progress.InitialValue + 28.0f * static_cast<float>(progress.currentWaypoint),
                1e-3f);

    // Reaching the finish takes control from the player, so the loss of canControl marks the
    // moment the race ends.
    ASSERT_TRUE(driveUntil([this] { return !playerController().canControl; }, 60))
        << "the finish was never reached";
    const double finished = now();
    EXPECT_TRUE(logged("CanLevelComplete"));
    EXPECT_EQ(keys::PlayerPosition.get(), 1);
    EXPECT_EQ(text("RaceScreen/PosText"), "1");
    EXPECT_TRUE(shown("RaceScreen/FinishMarker"));
    EXPECT_FLOAT_EQ(camera().distance, 10);
    EXPECT_FLOAT_EQ(camera().height, 3.5f);
    EXPECT_GT(keys::HealthOfPlayer.get(), 0.0f);

    // Checks 0.05 s either side pin the scene change to 5 s after the finish, with a margin of two
    // and a half frames.
    stepUntil(finished + 4.95);
    EXPECT_EQ(sceneName(), kLapRace);
    stepUntil(finished + 5.05);
    ASSERT_EQ(sceneName(), "LevelComplete");
    stepFrames(1);
    EXPECT_EQ(keys::TotalScore.get(), 1000);
    EXPECT_EQ(keys::UnlockedLevels.get(), 2);
    EXPECT_EQ(text("Canvas/Panel/LevelScore"), "1000");
    EXPECT_EQ(text("Canvas/Panel/TotalScore"), "1000");
}

// This test sets cars down on waypoints instead of driving them, so the standings at the finish do
// not depend on how well anyone drives.
TEST_F(LapRaceTest, SecondPlaceAtTheFinishLoses) {
    start(kLapRace);
    startRace();
    // hopALap() ends on waypoint 2, which is why the hops below carry on from 3.
    hopALap();
    ASSERT_EQ(Car::currentlp, 2);
    // The finish shows with the eighth waypoint after the lap: "3" ... "10".
    for (int k = 3; k <= 9; ++k) setDown(waypointDistance(k));
    EXPECT_FALSE(shown("Track/Finish/LevelCompleteobj"));
    setDown(waypointDistance(10));
    EXPECT_TRUE(shown("Track/Finish/LevelCompleteobj"));
    EXPECT_TRUE(shown("RaceScreen/FinishMarker"));
    EXPECT_EQ(keys::PlayerPosition.get(), 1);

    // A rival that has come round a whole lap and on to the last waypoint stalls past the
    // finish.
    SceneObject& rival = *obj("Ai2");
    // Without control the rival cannot drive off under its own power during the two frames that
    // each setDown() steps.
    rival.getComponent<OrvaHovercraftController>()->canControl = false;
    const int n = static_cast<int>(track().waypoints.size());
    // The 5 m offset keeps the rival beside the player, who was last set down on the centreline at
    // waypoint 10.
    for (int k = 1; k <= n; ++k) setDown(rival, waypointDistance(k), 5);
    for (int k = 1; k <= 10; ++k) setDown(rival, waypointDistance(k), 5);
    // Both cars were last set down at waypoint 10, so being 25 m past the finish is what puts the
    // rival ahead of a player standing on it.
    setDown(rival, finishDistance() + 25, 5);
    ASSERT_EQ(rival.getComponent<Car>()->currentWaypoint, 10);
    EXPECT_EQ(keys::PlayerPosition.get(), 2);

    // putOnTrack() steps no frames, so timeWhen() sees the finish on the frame it happens. Its 0.1
    // s limit leaves five frames for that.
    putOnTrack(player(), finishDistance());
    const double finished = timeWhen([this] { return !playerController().canControl; }, 0.1);
    EXPECT_TRUE(logged("CallLevelComplete"));
    // The winning run logs this line, so its absence tells a defeat from a victory.
    EXPECT_FALSE(logged("CanLevelComplete"));
    EXPECT_FLOAT_EQ(camera().distance, 10);
    stepUntil(finished + 4.95);
    EXPECT_EQ(sceneName(), kLapRace);
    stepUntil(finished + 5.05);
    EXPECT_EQ(sceneName(), "LevelFailed");
    EXPECT_TRUE(logged("LevelFailed"));
}

TEST_F(LapRaceTest, ChosenVehicleRacesInThePlayersSlotAndTheCameraFollowsIt) {
    start(kLapRace, 3);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(shown("PlayerStart/Vehicle" + std::to_string(n)), n == 3) << n;
    auto& rm = *comp<RaceMAnager>("RaceManager");
    ASSERT_EQ(rm.allCars.size(), 5u);
    // Index 4 is the last of the five entries, the one the chosen vehicle has to fill in both
    // lists.
    EXPECT_EQ(rm.carObjects[4].get(), obj("Vehicle3"));
    EXPECT_EQ(rm.allCars[4].get(), obj("Vehicle3")->getComponent<Car>());
    EXPECT_EQ(camera().player.get(), &obj("Vehicle3")->transform());
    EXPECT_FLOAT_EQ(camera().distance, 8);
    EXPECT_FLOAT_EQ(camera().height, 3.5f);
    startRace();
    EXPECT_TRUE(comp<OrvaHovercraftController>("Vehicle3")->canControl);
    EXPECT_FALSE(comp<OrvaHovercraftController>("Vehicle1")->canControl);
    // Every car stood on its grid slot; the standings put the player in the last slot.
    const Vec3 grid = obj("Track/Grid/Slot1")->transform().position();
    EXPECT_LT(distance(obj("PlayerStart")->transform().position(), grid), 1e-3f);
    stepFrames(1);
    // The expected place is worked out from the same car list, not fixed, because the cars have
    // been free to move since Go.
    EXPECT_EQ(text("RaceScreen/PosText"), std::to_string(playerCar().GetCarPosition(rm.allCars)));
}

}  // namespace
}  // namespace ardun::test
