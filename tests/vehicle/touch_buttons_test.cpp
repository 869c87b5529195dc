// Touch driving: the buttons' ramps and the controller reading them in touch mode.
#include "hover_fixture.hpp"
#include "platform/ui/canvas.hpp"
#include "vehicle/orva_hovercraft_tap_button.hpp"

namespace ardun::test {
namespace {

OrvaHovercraftUIButton& button(HoverScene& s, const char* name) {
    return *s.object("RaceScreen")->findChild(name)->getComponent<OrvaHovercraftUIButton>();
}

// Takes the centre from the rectangle the layout produced, so simulated touches land on the button
// wherever it is placed.
Vec2 centreOf(HoverScene& s, const char* name) {
    ui::ScreenRect r =
        s.object("RaceScreen")->findChild(name)->getComponent<ui::UIRect>()->screenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(TouchButtons, RampUpWhileHeldAndDownAfterRelease) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    auto& b = button(s, "Accelerate");
    b.OnPointerUp();
    s.seconds(0.3);
    EXPECT_EQ(b.input, 0) << "release without press stays at 0";

    b.OnPointerDown();
    s.seconds(0.5);
    // The ramp gains 1 per second: half a second gives 0.5, and the further second would pass 1
    // but stops there exactly.
    EXPECT_NEAR(b.input, 0.5f, 0.03f);
    s.seconds(1);
    EXPECT_EQ(b.input, 1);
    b.OnPointerUp();
    s.seconds(0.5);
    EXPECT_NEAR(b.input, 0.5f, 0.03f);
    // With the 0.5 s before it this makes 1.1 s since the release, just over the full ramp down,
    // so the value rests at 0.
    s.seconds(0.6);
    EXPECT_EQ(b.input, 0);

    b.OnPointerDown();
    // The button stays pressed while game time stands still. Thirty frames without any gain show
    // that the ramp follows scaled time and not the frame count.
    s.app().runtime().setTimeScale(0);
    s.app().stepFrames(30);
    EXPECT_EQ(b.input, 0) << "paused game, no ramp";
}

TEST(TouchButtons, TapButtonRampsThreeTimesFaster) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    auto& tap = s.object("RaceScreen")->addComponent<OrvaHovercraftTapButton>();
    tap.OnPress(true);
    s.seconds(0.2);
    // Three per second for 0.2 s gives 0.6. The full ramp takes a third of a second, so 0.4 s
    // reaches 1 and 0.34 s is just enough to fall back to 0.
    EXPECT_NEAR(tap.input, 0.6f, 0.06f);
    s.seconds(0.2);
    EXPECT_EQ(tap.input, 1);
    tap.OnPress(false);
    s.seconds(0.34);
    EXPECT_EQ(tap.input, 0);
}

TEST(TouchButtons, KeyboardModeLeavesTheButtonsAlone) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.app().stepFrames(1);
    auto& c = s.controller();
    EXPECT_EQ(c._controllerType, OrvaHovercraftController::ControllerType::KeyboardController);
    EXPECT_FALSE(c.accelerateButtonUI);
    // A pressed button must have no effect here, as the controller holds no reference to it in
    // keyboard mode.
    button(s, "Accelerate").OnPointerDown();
    s.seconds(1);
    EXPECT_EQ(c.gasInput, 0);
}

TEST(TouchButtons, TouchModeDrivesFromTheButtons) {
    HoverScene s(true);
    ASSERT_TRUE(s.started);
    s.app().stepFrames(1);
    auto& c = s.controller();
    ASSERT_EQ(c._controllerType, OrvaHovercraftController::ControllerType::MobileUIController);
    EXPECT_EQ(c.accelerateButtonUI.get(), &button(s, "Accelerate"));
    EXPECT_EQ(c.rightUI.get(), &button(s, "Right"));

    s.input().setAxisOverride("Vertical", -1);  // the keyboard is not read in touch mode
    button(s, "Accelerate").OnPointerDown();
    button(s, "Right").OnPointerDown();
    // Waiting longer than the 1 s ramp lets both values be compared with exactly 1.
    s.seconds(1.2);
    EXPECT_FLOAT_EQ(c.gasInput, 1);
    EXPECT_FLOAT_EQ(c.steerInput, 1);
    EXPECT_GT(s.forwardSpeed(), 1.0f);

    // Accelerate is still held, so once Reverse has ramped up too, the throttle is 1 - 1 = 0.
    button(s, "Reverse").OnPointerDown();
    s.seconds(1.2);
    EXPECT_FLOAT_EQ(c.gasInput, 0) << "both buttons of a pair cancel out";
}

}  // namespace
}  // namespace ardun::test

namespace ardun::test {
namespace {

TEST(TouchButtons, TouchesOnTheScreenPressAndReleaseTheButtons) {
    HoverScene s(true);
    ASSERT_TRUE(s.started);
    s.app().stepFrames(1);
    auto& accel = button(s, "Accelerate");
    auto& left = button(s, "Left");
    // The two touches carry different ids, so ending touch 2 later releases Left while touch 1
    // keeps Accelerate pressed.
    s.input().touchBegin(1, centreOf(s, "Accelerate"));
    s.input().touchBegin(2, centreOf(s, "Left"));
    s.seconds(1.1);
    EXPECT_EQ(accel.input, 1);
    EXPECT_EQ(left.input, 1);
    EXPECT_FLOAT_EQ(s.controller().steerInput, -1);
    s.input().touchEnd(2, centreOf(s, "Left"));
    s.seconds(1.1);
    EXPECT_EQ(left.input, 0);
    EXPECT_EQ(accel.input, 1) << "the other touch still holds";
}

}  // namespace
}  // namespace ardun::test
