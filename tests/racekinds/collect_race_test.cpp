// The collect race: three coins on the right of the straights, then the finish after a lap.
#include "race/car.hpp"
#include "race/ontrig.hpp"
#include "race_kinds_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

const char* const kCoins[] = {"Track/Pickups/Coin1", "Track/Pickups/Coin2", "Track/Pickups/Coin3"};

// The coins (2.5 m wide) and the traffic cone (3 m) stand 6 m right of the centreline, the
// crate 8 m left; the car is 2.4 m wide. The driver settles within about a metre of its line
// (it starts 3.5 m left of the centreline), so at +6 m the car runs through every coin and
// the cone with over 1.5 m of overlap to spare, and at -2 m it stays more than 4.5 m clear of
// them and 3.5 m clear of the crate.
const DrivingLine kThroughTheCoins{1, [](float) { return 6.0f; }};
const DrivingLine kPastTheCoins{1, [](float) { return -2.0f; }};

class CollectRaceTest : public RaceKindsTest {
  protected:
    bool stopped() { return !playerController().canControl; }
};

TEST_F(CollectRaceTest, AllCoinsThenTheFinishWins) {
    start(kCollectRace);
    startRace();
    EXPECT_FALSE(shown("Track/Finish/PointsCollectObj"));
    ASSERT_TRUE(driveUntil([] { return Ontrig::CollectedCount == 3; }, 40, kThroughTheCoins));
    EXPECT_EQ(Car::currentlp, 1) << "all three in the first lap";
    for (const char* coin : kCoins) EXPECT_FALSE(shown(coin)) << coin;
    EXPECT_EQ(countLogged("Collected"), 3);
    EXPECT_FALSE(shown("Track/Waypoints/1/Cone")) << "driving through the cone knocks it over";
    stepFrames(1);
    EXPECT_EQ(text("RaceScreen/Collected"), "3");
    EXPECT_EQ(keys::CanLevelCompPonitsLevel.get(), 1);
    EXPECT_FALSE(shown("RaceScreen/FinishMarker"));

    ASSERT_TRUE(driveUntil([] { return Car::currentlp == 2; }, 40, kThroughTheCoins));
    stepFrames(1);
    EXPECT_TRUE(shown("Track/Finish/PointsCollectObj"));
    EXPECT_TRUE(shown("RaceScreen/FinishMarker"));

    ASSERT_TRUE(driveUntil([this] { return stopped(); }, 20, kThroughTheCoins));
    const double finished = now();
    EXPECT_TRUE(logged("CallLevelComplete"));
    stepUntil(finished + 4.95);
    EXPECT_EQ(sceneName(), kCollectRace);
    stepUntil(finished + 5.05);
    EXPECT_EQ(sceneName(), "LevelComplete");
}

TEST_F(CollectRaceTest, FinishWithoutTheCoinsFails) {
    start(kCollectRace);
    startRace();
    ASSERT_TRUE(driveUntil([this] { return stopped(); }, 60, kPastTheCoins));
    const double finished = now();
    EXPECT_EQ(Ontrig::CollectedCount, 0);
    for (const char* coin : kCoins) EXPECT_TRUE(shown(coin)) << coin;
    EXPECT_TRUE(shown("Track/Waypoints/1/Cone"));
    EXPECT_EQ(text("RaceScreen/Collected"), "0");
    EXPECT_TRUE(logged("NotCompleteTheLevelFail"));
    EXPECT_FALSE(logged("CallLevelComplete"));
    stepUntil(finished + 3.45);
    EXPECT_EQ(sceneName(), kCollectRace);
    stepUntil(finished + 3.55);
    EXPECT_EQ(sceneName(), "LevelFailed");
}

}  // namespace
}  // namespace ardun::test
