/*
 * Drives Input through a Runtime frame by frame and checks what game code would see. Tests queue
 * raw events (keys, mouse, touches), run a frame so that they take effect, then query edges, held
 * state, axes and positions. Edges last one frame, so the order of queueing, running and checking
 * matters in each test. Other tests cover which instance Input::current() returns and how unknown
 * axis names are reported.
 */
#include "platform/input/input.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"

using namespace ardun;

namespace {

// Registers the input with the runtime, so each frame() call applies the queued events. The
// default step is 1/60 s; axis tests pass longer steps to get round numbers.
class InputTest : public ::testing::Test {
  protected:
    InputTest() { rt.addSystem(&input); }
    void frame(float dt = 1.0f / 60) { rt.runFrame(dt); }

    Runtime rt;
    Input input;
};

// Reads input from Update, the way game code does.
class KeyWatcher : public Component {
  public:
    static void describe(TypeBuilder<KeyWatcher>&) {}
    void Update() override {
        // Counts edges rather than held frames, so a key held over several updates adds one.
        if (Input::current().getKeyDown(Key::L)) ++presses;
    }
    int presses = 0;
};

// Follows one key through press, hold, a repeated press and release, checking that the down and up
// edges are each gone on the following frame.
TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
    input.pressKey(Key::Space);
    EXPECT_FALSE(input.getKey(Key::Space)) << "queued input waits for the next frame";
    frame();
    EXPECT_TRUE(input.getKeyDown(Key::Space));
    EXPECT_TRUE(input.getKey(Key::Space));
    EXPECT_FALSE(input.getKeyUp(Key::Space));
    frame();
    EXPECT_FALSE(input.getKeyDown(Key::Space));
    EXPECT_TRUE(input.getKey(Key::Space));
    input.pressKey(Key::Space);  // already held: no second edge
    frame();
    EXPECT_FALSE(input.getKeyDown(Key::Space));
    input.releaseKey(Key::Space);
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::Space));
    EXPECT_FALSE(input.getKey(Key::Space));
    frame();
    EXPECT_FALSE(input.getKeyUp(Key::Space));
}

TEST_F(InputTest, PressAndReleaseWithinOneFrameAreSeenOnConsecutiveFrames) {
    // Both edges of Return cannot show on one frame, so its release waits for the next. Tab waits
    // with it, although nothing else holds Tab back, because later events may not overtake earlier
    // ones.
    input.pressKey(Key::Return);
    input.releaseKey(Key::Return);
    input.pressKey(Key::Tab);  // queued behind the release: keeps its order
    frame();
    EXPECT_TRUE(input.getKeyDown(Key::Return));
    EXPECT_FALSE(input.getKey(Key::Tab));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::Return));
    EXPECT_TRUE(input.getKeyDown(Key::Tab));
    frame();
    EXPECT_FALSE(input.getKeyUp(Key::Return));
    EXPECT_FALSE(input.getKeyDown(Key::Tab));
}

TEST_F(InputTest, GameCodeReachesTheCurrentInstance) {
    auto scene = std::make_unique<Scene>("Test");
    // The pointer stays valid after the scene is handed over below, since moving the unique_ptr
    // does not move the scene itself.
    auto* watcher = &scene->createObject("Watcher").addComponent<KeyWatcher>();
    rt.setScene(std::move(scene));
    frame();
    input.pressKey(Key::L);
    frame();
    // A second frame with L still held would raise the count to 2 if the edge lasted too long.
    frame();
    EXPECT_EQ(watcher->presses, 1);
}

// Instances nest: the newest live one is current, and destroying it brings back the one before.
// With none left, current() still returns a usable object, so callers need no null check.
TEST(InputCurrent, FallsBackToADoNothingInstance) {
    {
        Input input;
        EXPECT_EQ(&Input::current(), &input);
        {
            Input inner;
            EXPECT_EQ(&Input::current(), &inner);
        }
        EXPECT_EQ(&Input::current(), &input);
    }
    Input& fallback = Input::current();
    fallback.pressKey(Key::Up);
    EXPECT_FALSE(fallback.getKey(Key::Up));
    EXPECT_EQ(fallback.getAxis("Vertical"), 0.0f);
    EXPECT_FALSE(fallback.pointerHeld());
}

// Runs the same steps at time scales 1 and 0; equal results show that smoothing ignores the scale.
class AxisSmoothing : public InputTest, public ::testing::WithParamInterface<float> {};

// Frames of 0.1 s: each moves the axis by 0.3 at the documented rate of 3 units/s.
TEST_P(AxisSmoothing, RisesFallsAndSnapsOnUnscaledTime) {
    rt.setTimeScale(GetParam());
    input.pressKey(Key::Up);
    // The fourth step would reach 1.2 and is clamped to 1. The raw axis skips the ramp and reads 1
    // from the first frame.
    const float rising[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : rising) {
        frame(0.1f);
        EXPECT_NEAR(input.getAxis("Vertical"), expected, 1e-5f);
        EXPECT_EQ(input.getAxisRaw("Vertical"), 1.0f);
    }
    input.releaseKey(Key::Up);
    frame(0.1f);
    EXPECT_NEAR(input.getAxis("Vertical"), 0.7f, 1e-5f);
    EXPECT_EQ(input.getAxisRaw("Vertical"), 0.0f);
    frame(0.1f);
    EXPECT_NEAR(input.getAxis("Vertical"), 0.4f, 1e-5f);
    // The axis stands at 0.4. Without the snap this frame would give 0.4 - 0.3 = 0.1 instead of
    // -0.3.
    input.pressKey(Key::Down);  // reversing: snap to 0, then head down
    frame(0.1f);
    EXPECT_NEAR(input.getAxis("Vertical"), -0.3f, 1e-5f);
    input.releaseKey(Key::Down);
    // The first frame already brings -0.3 back to 0; the other two show that it neither overshoots
    // nor drifts.
    for (int i = 0; i < 3; ++i) frame(0.1f);
    EXPECT_EQ(input.getAxis("Vertical"), 0.0f) << "settles at exactly 0";
}
INSTANTIATE_TEST_SUITE_P(TimeScales, AxisSmoothing, ::testing::Values(1.0f, 0.0f));

TEST_F(InputTest, ArrowsAndWasdDriveBothAxes) {
    struct Case {
        Key key;
        const char* axis;
        float sign;
    };
    const Case cases[] = {
        {Key::Up, "Vertical", 1},      {Key::W, "Vertical", 1},       {Key::Down, "Vertical", -1},
        {Key::S, "Vertical", -1},      {Key::Right, "Horizontal", 1}, {Key::D, "Horizontal", 1},
        {Key::Left, "Horizontal", -1}, {Key::A, "Horizontal", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(keyName(c.key)));
        input.pressKey(c.key);
        // Half a second at 3 units/s allows a move of 1.5, more than the full range from 0, so the
        // axis ends exactly on its target and can be compared with EXPECT_EQ.
        frame(0.5f);
        EXPECT_EQ(input.getAxis(c.axis), c.sign);
        EXPECT_EQ(input.getAxisRaw(c.axis), c.sign);
        input.releaseKey(c.key);
        frame(0.5f);
        EXPECT_EQ(input.getAxis(c.axis), 0.0f);
    }
    input.pressKey(Key::Left);
    // Left and D belong to different key sets but feed the same axis, so they cancel across sets
    // too.
    input.pressKey(Key::D);
    frame(0.5f);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0.0f) << "opposite keys cancel";
    EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, AxisOverrideReplacesKeysUntilCleared) {
    input.pressKey(Key::Right);
    input.setAxisOverride("Horizontal", -0.5f);
    frame(0.5f);
    // The override applies at once, without smoothing; a ramp would not stop at -0.5 while Right
    // is held.
    EXPECT_EQ(input.getAxis("Horizontal"), -0.5f);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), -0.5f);
    input.clearAxisOverride("Horizontal");
    // Right was never released, so once the override is gone the axis climbs to 1 without a new
    // press.
    frame(0.5f);
    EXPECT_EQ(input.getAxis("Horizontal"), 1.0f);
}

TEST_F(InputTest, UnknownAxisIsZeroAndLoggedOnce) {
    debuglog::setCapture(true, false);
    debuglog::clear();
    EXPECT_EQ(input.getAxis("Throttle"), 0.0f);
    EXPECT_EQ(input.getAxisRaw("Throttle"), 0.0f);
    EXPECT_EQ(input.getAxis("vertical"), 0.0f) << "names are case-sensitive";
    auto& lines = debuglog::lines();
    // Throttle is asked for twice, through both getters, yet logged once; the second line in the
    // log comes from the lower-case "vertical".
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Throttle") != l.npos; }),
              1);
    EXPECT_EQ(lines.size(), 2u);
    // The log is shared by the whole process, so the capture flags are switched back for later
    // tests.
    debuglog::setCapture(false, true);
}

TEST_F(InputTest, MousePointerEdgesAndPosition) {
    input.pointerMove({10, 20});
    frame();
    EXPECT_EQ(input.pointerPosition(), Vec2(10, 20));
    EXPECT_FALSE(input.pointerHeld());
    input.pointerPress({100, 200});
    frame();
    EXPECT_TRUE(input.pointerDown());
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_EQ(input.pointerPosition(), Vec2(100, 200));
    input.pointerMove({150, 210});
    frame();
    EXPECT_FALSE(input.pointerDown());
    EXPECT_EQ(input.pointerPosition(), Vec2(150, 210));
    // The release carries its own position, which replaces the one from the last move.
    input.pointerRelease({160, 220});
    frame();
    EXPECT_TRUE(input.pointerUp());
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_EQ(input.pointerPosition(), Vec2(160, 220)) << "position stays after release";
    frame();
    EXPECT_FALSE(input.pointerUp());
    EXPECT_TRUE(input.touches().empty()) << "the mouse is not a touch";
}

TEST_F(InputTest, TouchPhasesAndTheFirstTouchAsPointer) {
    // Touch ids are chosen by the caller and need not start at 0; touches are listed in the order
    // they began.
    input.touchBegin(7, {50, 60});
    frame();
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].id, 7);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Began);
    EXPECT_TRUE(input.pointerDown());
    EXPECT_EQ(input.pointerPosition(), Vec2(50, 60));

    input.touchBegin(8, {300, 300});  // a second finger: a touch, not a pointer press
    input.touchMove(7, {55, 65});
    frame();
    ASSERT_EQ(input.touches().size(), 2u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input.touches()[1].phase, TouchPhase::Began);
    EXPECT_FALSE(input.pointerDown());
    EXPECT_EQ(input.pointerPosition(), Vec2(55, 65));

    // With no new event for it, a touch that is still down turns Stationary.
    frame();
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Stationary);
    input.touchEnd(8, {300, 300});
    frame();
    // An ended touch stays listed for one frame with phase Ended and is then dropped, which is why
    // only finger 7 remains after the next frame.
    EXPECT_EQ(input.touches()[1].phase, TouchPhase::Ended);
    EXPECT_FALSE(input.pointerUp()) << "only the first touch moves the pointer";
    input.touchEnd(7, {56, 66});
    frame();
    ASSERT_EQ(input.touches().size(), 1u);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(input.pointerUp());
    frame();
    EXPECT_TRUE(input.touches().empty());
}

// Sends press and release together, as a quick tap does, and checks that mouse and touch each
// yield one down and one up.
TEST_F(InputTest, OneTapIsOnePress) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*tap)(Input&);
    };
    const Case cases[] = {
        {"mouse",
         [](Input& in) {
             in.pointerPress({5, 5}), in.pointerRelease({5, 5});
         }},
        {"touch",
         [](Input& in) {
             in.touchBegin(1, {5, 5}), in.touchEnd(1, {5, 5});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.tap(input);
        int downs = 0, ups = 0;
        bool downBeforeUp = false;
        // Two frames carry the press and the release; the extra two would expose a repeated edge.
        for (int i = 0; i < 4; ++i) {
            frame();
            if (input.pointerDown()) ++downs;
            if (input.pointerUp()) {
                ++ups;
                // Downs are counted first in each pass, so a count of 1 here means the press came
                // no later than the release.
                downBeforeUp = downs == 1;
            }
        }
        EXPECT_EQ(downs, 1);
        EXPECT_EQ(ups, 1);
        EXPECT_TRUE(downBeforeUp);
        EXPECT_FALSE(input.pointerHeld());
    }
}

}  // namespace
