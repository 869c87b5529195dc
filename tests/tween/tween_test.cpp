/*
 * Checks the easing curves as plain functions, then runs tweens frame by frame on one button in a
 * live scene. The fixture builds the scene; tests start tweens through tweens() and move time on
 * with frames(). A tween begins to count on the frame after the one it was started in, so one that
 * lasts d seconds needs 1 + d / kDt frames. The expected positions, scales and opacities follow
 * from that count.
 */
#include <gtest/gtest.h>

#include "platform/tween/tweens.hpp"
#include "platform/ui/ui.hpp"

using namespace ardun;

namespace {

TEST(Easing, EndsAndMidpoints) {
    struct Case {
        Ease curve;
        // Expected value at t = 0.5. InQuart gives 0.5 * 0.5 * 0.5 * 0.5 = 0.0625 and OutQuart
        // mirrors it as 1 - 0.0625 = 0.9375. The Back curves leave the range 0 to 1, so this is
        // not a clamped fraction.
        float mid;
    };
    const Case cases[] = {
        {Ease::Linear, 0.5f},        {Ease::InQuart, 0.0625f},    {Ease::OutQuart, 0.9375f},
        {Ease::InBack, -0.0876975f}, {Ease::OutBack, 1.0876975f}, {Ease::InOutQuart, 0.5f},
        {Ease::InQuad, 0.25f},       {Ease::OutCubic, 0.875f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.curve));
        EXPECT_NEAR(ease(c.curve, 0.5f), c.mid, 1e-5);
        EXPECT_NEAR(ease(c.curve, 0), 0, 1e-6);
        EXPECT_NEAR(ease(c.curve, 1), 1, 1e-6);
    }
    EXPECT_LT(ease(Ease::InBack, 0.2f), 0);  // the pull-back before the move
}

struct TweenScene : ::testing::Test {
    Runtime rt;
    SceneObject* button = nullptr;
    static constexpr float kDt = 0.0625f;  // exact in binary, so frame sums are exact

    void SetUp() override {
        auto scene = std::make_unique<Scene>("Tweens");
        button = &scene->createObject("Level1");
        button->transform().setPosition({1, 2, 3});
        rt.setScene(std::move(scene));
        rt.runFrame(kDt);
    }
    // Sixteen frames make one second, so a tween of 0.5 s spans eight of them after its start
    // frame.
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt.runFrame(kDt);
    }
    // Goes through button, so it must not be called once a test has set button to null.
    Tweens& tweens() { return tweensOf(*button); }
};

TweenOptions onComplete(std::function<void()> f) {
    TweenOptions o;
    o.onComplete = std::move(f);
    return o;
}

TEST_F(TweenScene, SlideFollowsItsCurveAndLandsExactlyOnTheTarget) {
    int done = 0;
    tweens().slide(*button, Axis::X, 2.14f, 1.0f, Ease::InBack, TweenSpace::World,
                   onComplete([&] { ++done; }));
    frames(1);  // the frame it was started in does not count
    EXPECT_FLOAT_EQ(button->transform().position().x, 1.0f);
    frames(8);  // half way
    EXPECT_NEAR(button->transform().position().x, 1 + 1.14f * -0.0876975f, 1e-5);
    frames(7);
    EXPECT_EQ(done, 0);
    frames(1);
    // Compared exactly: the last step has to store the target itself, as start plus distance could
    // round to a neighbouring float.
    EXPECT_EQ(button->transform().position().x, 2.14f);
    EXPECT_EQ(button->transform().position().y, 2.0f);  // one coordinate only
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tweens().running(), 0u);
}

TEST_F(TweenScene, LocalSpaceDelayAndTimeScale) {
    SceneObject& parent = rt.scene().createObject("Page");
    parent.transform().setPosition({22, 0, 0});
    rt.bringToLife(parent);
    // With false the local position stays (1, 2, 3) under the new parent, which is why the slide
    // below starts from x = 1.
    button->setParent(&parent, false);
    TweenOptions delayed;
    delayed.delay = 0.25f;
    tweens().slide(*button, Axis::X, 4, 0.5f, Ease::Linear, TweenSpace::Local, delayed);
    // One start frame, four for the delay and two of the slide: 0.125 / 0.5 is a quarter of the
    // way from 1 to 4, so x = 1.75.
    frames(7);  // the start frame, the delay, then 0.125 s of the slide
    EXPECT_NEAR(button->transform().localPosition().x, 1 + 3 * 0.25f, 1e-5);
    rt.setTimeScale(0);  // paused: game-time tweens stand still, wall-time ones go on
    TweenOptions wall;
    wall.unscaledTime = true;
    TweenId wallSlide =
        tweens().slide(*button, Axis::Y, 10, 0.5f, Ease::Linear, TweenSpace::Local, wall);
    frames(9);
    EXPECT_NEAR(button->transform().localPosition().x, 1.75f, 1e-5);
    EXPECT_EQ(button->transform().localPosition().y, 10.0f);
    EXPECT_FALSE(tweens().isRunning(wallSlide));
    rt.setTimeScale(1);
    // Two of the slide's eight frames were spent before the pause, so six more finish it.
    frames(6);
    EXPECT_EQ(button->transform().localPosition().x, 4.0f);
    EXPECT_NEAR(button->transform().position().x, 26.0f, 1e-5);
}

TEST_F(TweenScene, TheLastSlideOfAnAxisWins) {
    int firstDone = 0;
    tweens().slide(*button, Axis::X, 50, 0.8f, Ease::InBack, TweenSpace::World,
                   onComplete([&] { ++firstDone; }));
    tweens().slide(*button, Axis::Z, 7, 0.25f, Ease::OutQuart);
    // Replaces the first X slide and leaves the Z one alone, hence two running. 0.4 s is 6.4
    // frames, so it lands on the seventh after its start frame.
    tweens().slide(*button, Axis::X, 2.88f, 0.4f, Ease::InBack);
    EXPECT_EQ(tweens().running(), 2u);
    frames(10);
    EXPECT_EQ(button->transform().position().x, 2.88f);
    EXPECT_EQ(button->transform().position().z, 7.0f);
    EXPECT_EQ(firstDone, 0);
}

TEST_F(TweenScene, FadeSetsTheOpacityOfTheObjectsGraphics) {
    SceneObject& overlay = rt.scene().createObject("BlackImage");
    auto& raw = overlay.addComponent<ui::RawImage>();
    raw.color = Colour::black();
    raw.setOpacity(0);
    rt.bringToLife(overlay);
    tweens().fade(overlay, 0.7f, 1.0f, Ease::InQuart);
    // The start frame plus eight is half of the fade, where InQuart is 0.0625: 0.7 * 0.0625 =
    // 0.04375.
    frames(9);
    EXPECT_NEAR(raw.opacity(), 0.7f * 0.0625f, 1e-5);
    frames(8);
    EXPECT_EQ(raw.opacity(), 0.7f);
    tweens().fade(overlay, 0, 2.0f, Ease::OutQuart);
    frames(33);
    EXPECT_EQ(raw.opacity(), 0.0f);
    EXPECT_EQ(raw.color.r, 0.0f);
}

TEST_F(TweenScene, PunchShakesAndSettlesOnTheStartingScale) {
    tweens().punchScale(*button, {0.1f, 0.1f, 0}, 0.5f);
    frames(2);
    Vec3 s = button->transform().localScale();
    EXPECT_NE(s.x, 1.0f);
    EXPECT_EQ(s.z, 1.0f);
    // The second punch must settle on the scale from before the first. If it took the mid-punch
    // scale as its rest, the button would end off (1, 1, 1).
    tweens().punchScale(*button, {0.1f, 0.1f, 0}, 0.5f);  // a second tap mid-punch
    frames(9);
    EXPECT_EQ(button->transform().localScale(), Vec3(1, 1, 1));
}

TEST_F(TweenScene, DestroyingTheObjectEndsItsTweens) {
    int done = 0;
    tweens().slide(*button, Axis::X, 9, 0.5f, Ease::Linear, TweenSpace::World,
                   onComplete([&] { ++done; }));
    tweens().punchScale(*button, {1, 1, 1}, 0.5f);
    frames(2);
    // The tweens belong to the scene, which outlives the object: keep hold of them, not of
    // the object, across its destruction.
    Tweens& sceneTweens = tweens();
    rt.destroy(*button);
    button = nullptr;
    frames(1);
    EXPECT_EQ(sceneTweens.running(), 0u);
    frames(5);
    EXPECT_EQ(done, 0);
}

}  // namespace
