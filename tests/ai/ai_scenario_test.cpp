// The computer drivers on the AiTest loop, with the real hover vehicles.
#include <gtest/gtest.h>

#include "ai/ai.hpp"
#include "ai_fixture.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::aitest {
namespace {

// Watches both craft frame by frame, so a failure names the craft and, where it left the track,
// the frame and place. An ASSERT ends the test at the first broken rule.
TEST(AiScenario, TwoDriversLapThreeTimesOnTheTrackPassingWaypointsInOrder) {
    AiApp app("AiTest");
    auto& track = *app.object("Track").getComponent<LoopTrack>();
    const int n = track.waypointCount;
    const int laps = 3;
    // `lastPassed` is the total seen on the frame before, to catch two waypoints passed at once.
    // `lapsDoneAt` is in seconds of game time and stays at -1 until the laps are done.
    struct Car {
        SceneObject* object;
        AiController* ai;
        int lastPassed = 0;
        double lapsDoneAt = -1;
    };
    std::vector<Car> cars;
    for (const char* name : {"AiVehicle1", "AiVehicle2"}) {
        SceneObject& o = app.object(name);
        ASSERT_NE(o.getComponent<AiController>(), nullptr);
        cars.push_back({&o, o.getComponent<AiController>()});
    }
    // The checks below take n as the length of a lap, so the waypoints in the scene must match the
    // track's own count.
    ASSERT_EQ(static_cast<int>(app.object("WayPointsParent").children().size()), n);

    // 50 frames a second for 360 seconds is 18000 frames, the limit for a craft that gets stuck.
    const long maxFrames = 50L * 360;  // six minutes of game time, one physics step per frame
    long frame = 0;
    for (; frame < maxFrames; ++frame) {
        app.stepFrames(1);
        bool allDone = true;
        for (Car& c : cars) {
            AiController& ai = *c.ai;
            ASSERT_TRUE(ai.problem().empty()) << ai.problem();
            const int step = ai.totalWaypointPassed - c.lastPassed;
            ASSERT_GE(step, 0);
            ASSERT_LE(step, 1) << c.object->name << " passed two waypoints in one step";
            // The total never wraps and the index does: with n waypoints, a total of n + 2 must go
            // with index 2.
            ASSERT_EQ(ai.currentWaypoint, ai.totalWaypointPassed % n)
                << c.object->name << " left the waypoint order";
            c.lastPassed = ai.totalWaypointPassed;
            if (frame == 0) {
                EXPECT_TRUE(c.object->getComponent<OrvaHovercraftController>()->isAI);
            }
            // Ten times a second is enough for the position.
            if (frame % 5 == 0) {
                const Vec3 p = c.object->transform().position();
                // The track measures in its own space, so the world position is converted first.
                // Half the width is the distance from the centre line to either edge.
                const Vec3 local = track.transform().inverseTransformPoint(p);
                ASSERT_LE(track.distanceFromCentre(local), track.width / 2)
                    << c.object->name << " left the track at frame " << frame << " near (" << p.x
                    << ", " << p.y << ", " << p.z << ")";
                ASSERT_GT(p.y, 0.0f) << c.object->name << " sank through the ground";
                ASSERT_LT(p.y, 6.0f) << c.object->name << " took off";
            }
            // Set only once, the first time the total reaches three full laps; later frames leave
            // it alone.
            if (c.lapsDoneAt < 0 && ai.totalWaypointPassed >= laps * n) c.lapsDoneAt = frame / 50.0;
            allDone = allDone && c.lapsDoneAt >= 0;
        }
        // Ends the run once both craft are done. Otherwise the loop runs out and the check below
        // names the craft that fell short.
        if (allDone) break;
    }
    for (Car& c : cars)
        EXPECT_GE(c.lapsDoneAt, 0)
            << c.object->name << " passed only " << c.ai->totalWaypointPassed << " waypoints";
    RecordProperty("laps_seconds_1", std::to_string(cars[0].lapsDoneAt));
    RecordProperty("laps_seconds_2", std::to_string(cars[1].lapsDoneAt));
}

}  // namespace
}  // namespace ardun::aitest
