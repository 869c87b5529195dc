// The start countdown: the freeze behind the objective panel, 3-2-1-Go, and the release.
#include "race/start_manager.hpp"

#include <string>

#include "platform/ui/image.hpp"
#include "race/race_manager.hpp"
#include "race_fixture.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun::test {
namespace {

// Steps the "Race" scene through its start and checks the freeze, the countdown images and the
// moment the cars are released. Closing the objective panel starts the countdown, and the tests
// measure from that point in game time, so a pause stretches the wait in frames but not in
// seconds.
class StartManagerTest : public RaceFixture {
  protected:
    void loadRace(bool aiLevel = true) {
        load("Race", [this, aiLevel] {
            keys::SelectedVehicleNo.set(2);
            // Starts at 1 so that the drop to 0 behind the panel, and the return to 1 on closing,
            // can be seen.
            keys::CanNitroFill.set(1);
            comp<StartManager>("StartManager")->AiLevel = aiLevel;
        });
    }
    StartManager& sm() { return *comp<StartManager>("StartManager"); }
    // The gas button stands in for the whole set of controls.
    bool controls() { return comp<ui::Image>("GasBtn")->enabled(); }
    bool canControl(const std::string& name) {
        return comp<OrvaHovercraftController>(name)->canControl;
    }
    // Which of the four countdown images is shown, "" for none.
    std::string shown() {
        // Names of all active images are joined, so two shown at once give "ThreeTwo" and fail the
        // comparison.
        std::string s;
        for (auto* n : {"Three", "Two", "One", "Go"})
            if (obj(n)->activeSelf()) s += n;
        return s;
    }
    void close() {
        sm().StartManagerFun("ObjectiveClose");
        // Game time may already be above zero when the panel closes, so later steps are offset by
        // this moment.
        closedAt = rt().time().timeSinceLevelLoad;
    }
    void stepTo(double sinceClose) { stepUntil(closedAt + sinceClose); }

    double closedAt = 0;
};

TEST_F(StartManagerTest, RaceWaitsFrozenBehindTheObjectivePanel) {
    loadRace();
    const double frozenAt = rt().time().timeSinceLevelLoad;
    // Two seconds' worth of frames at 60 a second, none of which may move game time.
    app().stepFrames(120);
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);
    EXPECT_DOUBLE_EQ(rt().time().timeSinceLevelLoad, frozenAt);
    EXPECT_EQ(keys::CanNitroFill.get(), 0);
    EXPECT_TRUE(obj("Vehicle2")->activeSelf());
    for (auto* n : {"Vehicle1", "Vehicle3", "Vehicle4", "Vehicle5"})
        EXPECT_FALSE(obj(n)->activeSelf()) << n;
    EXPECT_TRUE(obj("Objective")->activeSelf());
    for (auto* n : {"LeftBtn", "RightBtn", "GasBtn", "ReverseBtn", "Energy1", "Energy2"})
        EXPECT_FALSE(comp<ui::Image>(n)->enabled()) << n;
    EXPECT_FALSE(obj("Obj1")->activeSelf());
    EXPECT_EQ(shown(), "");

    sm().StartManagerFun("Close");  // only "ObjectiveClose" closes the panel
    EXPECT_FLOAT_EQ(rt().timeScale(), 0);
    EXPECT_TRUE(obj("Objective")->activeSelf());
}

TEST_F(StartManagerTest, CountdownReleasesTheChosenVehicleAndComputerCarsAtGo) {
    loadRace();
    close();
    EXPECT_FLOAT_EQ(rt().timeScale(), 1);
    EXPECT_EQ(keys::CanNitroFill.get(), 1);
    EXPECT_FALSE(obj("Objective")->activeSelf());
    // The first image appears within the closing call, before another frame is stepped.
    EXPECT_EQ(shown(), "Three");
    EXPECT_TRUE(controls());
    EXPECT_TRUE(obj("Obj1")->activeSelf());

    // The images change at whole seconds; checking 0.05 s either side avoids depending on which
    // frame lands on the change.
    stepTo(0.95);
    EXPECT_EQ(shown(), "Three");
    stepTo(1.05);
    EXPECT_EQ(shown(), "Two");
    stepTo(2.05);
    EXPECT_EQ(shown(), "One");
    stepTo(2.95);
    EXPECT_FALSE(canControl("Vehicle2"));  // controls shown, the vehicle still held
    EXPECT_FALSE(canControl("Ai1"));
    stepTo(3.05);
    EXPECT_EQ(shown(), "Go");
    EXPECT_TRUE(canControl("Vehicle2"));
    for (auto* n : {"Ai1", "Ai2", "Ai3", "Ai4"}) EXPECT_TRUE(canControl(n)) << n;
    // Go frees the chosen craft and leaves the others held.
    EXPECT_FALSE(canControl("Vehicle1"));
    stepTo(4.05);
    EXPECT_EQ(shown(), "");
}

TEST_F(StartManagerTest, WithoutTheAiFlagComputerCarsStayHeld) {
    loadRace(false);
    close();
    stepTo(3.05);
    EXPECT_TRUE(canControl("Vehicle2"));
    // The flag affects the computer cars alone; the player is released at the same time either
    // way.
    for (auto* n : {"Ai1", "Ai2", "Ai3", "Ai4"}) EXPECT_FALSE(canControl(n)) << n;
}

TEST_F(StartManagerTest, PauseDuringTheCountdownHoldsIt) {
    loadRace();
    auto& rm = *comp<RaceMAnager>("RaceManager");
    close();
    stepTo(1.5);
    EXPECT_EQ(shown(), "Two");
    rm.PauseFunction("Pause");
    EXPECT_FALSE(controls());
    app().stepFrames(600);  // ten seconds of frames; game time stands still
    EXPECT_EQ(shown(), "Two");
    rm.PauseFunction("PauseClose");
    EXPECT_TRUE(controls());
    // The countdown picks up where it stopped: paused at 1.5, it still shows "Two" until 2 s of
    // game time, neither restarting nor skipping ahead.
    stepTo(1.95);
    EXPECT_EQ(shown(), "Two");
    stepTo(2.05);
    EXPECT_EQ(shown(), "One");
    stepTo(2.95);
    EXPECT_FALSE(canControl("Vehicle2"));
    stepTo(3.05);
    EXPECT_EQ(shown(), "Go");
    EXPECT_TRUE(canControl("Vehicle2"));
}

}  // namespace
}  // namespace ardun::test
