// The nitro boost: the reserve fills when the gauge appears, drains while boosting, refills
// after, the flame follows the reserve, and both routes start and end a boost.
#include "hover_fixture.hpp"
#include "platform/core/log.hpp"
#include "platform/ui/image.hpp"

namespace ardun::test {
namespace {

// The gauge runs from 0 to 1 while NitroPercent runs from 0 to 100, so the tests compare it with
// Tempvalue, the reserve times 0.01.
float gaugeFill(HoverScene& s) {
    return s.object("BoosterFill")->getComponent<ui::Image>()->fillAmount;
}

bool flameShown(HoverScene& s) { return s.vehicle().findChild("Booster")->activeSelf(); }

TEST(Nitro, ReserveFillsOnceTheRaceAllowsIt) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.app().stepFrames(2);
    EXPECT_EQ(keys::CanNitroFill.get(), 0) << "the controller clears the flag at start";
    EXPECT_EQ(s.controller().NitroPercent, 0);
    EXPECT_FALSE(flameShown(s));

    debuglog::setCapture(true, false);
    // The flag is set only after the controller has started, because its start clears the flag and
    // an earlier value would be lost.
    keys::CanNitroFill.set(1);
    s.app().stepFrames(3);
    EXPECT_EQ(s.controller().NitroPercent, 100);
    EXPECT_FLOAT_EQ(s.controller().Tempvalue, 1);
    EXPECT_EQ(s.controller().NitroFill.get(), s.object("BoosterFill"));
    EXPECT_FLOAT_EQ(gaugeFill(s), 1);
    int calls = 0;
    // Each exact match adds 1. Three frames ran with the flag set, so a count of 1 shows that the
    // fill is not repeated every frame.
    for (auto& l : debuglog::lines()) calls += l == "CallingNitro";
    EXPECT_EQ(calls, 1);
    debuglog::setCapture(false, false);
}

TEST(Nitro, BoostDrainsShowsTheFlameAndRefillsAfterwards) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.app().stepFrames(1);
    keys::CanNitroFill.set(1);
    s.app().stepFrames(1);
    auto& c = s.controller();
    ASSERT_EQ(c.NitroPercent, 100);

    keys::UsingBooster.set(1);
    s.seconds(0.52);
    EXPECT_TRUE(c.TempBool);
    // Ticks at 0, 0.1, up to 0.5 s make six, each taking 5, so 100 falls to 70. The tolerance
    // allows one tick more or less.
    EXPECT_NEAR(c.NitroPercent, 70, 5.1f) << "first tick at once, then every 0.1 s";
    EXPECT_FLOAT_EQ(c.Tempvalue, c.NitroPercent * 0.01f);
    EXPECT_NEAR(gaugeFill(s), c.Tempvalue, 0.051f) << "the gauge shows the reserve";
    EXPECT_TRUE(flameShown(s));
    EXPECT_GT(s.forwardSpeed(), 3.0f) << "boost thrust with no throttle";

    s.seconds(1.6);
    // Twenty ticks of 5 empty the reserve, the first at 0 s and the last at 1.9 s. About 2.1 s
    // have passed by now.
    EXPECT_EQ(c.NitroPercent, 0) << "empty 1.9 s after the boost began";
    EXPECT_FALSE(flameShown(s)) << "hidden below 5";
    EXPECT_TRUE(c.TempBool) << "still boosting on an empty reserve";
    // This wait is longer than the refill period of 1.5 s, so a refill running by mistake would
    // show up.
    s.seconds(1.6);
    EXPECT_EQ(c.NitroPercent, 0) << "no refill while the control is held";

    keys::UsingBooster.set(0);
    s.seconds(0.05);
    EXPECT_FALSE(c.TempBool);
    EXPECT_EQ(c.NitroPercent, 5) << "first refill tick at once";
    s.seconds(3.1);
    // About 3.15 s after the release, ticks at 0, 1.5 and 3 s have added 5 each.
    EXPECT_EQ(c.NitroPercent, 15) << "then +5 every 1.5 s";
    EXPECT_FALSE(c.IsInvoking("ReduceNitroPercent"));
}

TEST(Nitro, ButtonRoutesAndUnknownNames) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.app().stepFrames(1);
    auto& c = s.controller();

    c.NitroFunction("Pause");
    EXPECT_FALSE(c.TempBool);
    EXPECT_FALSE(c.IsInvoking("ReduceNitroPercent"));

    // The named call starts the boost at once, without the stored key being set.
    c.NitroFunction("Booster");
    EXPECT_TRUE(c.TempBool);
    EXPECT_TRUE(c.NitroBool);
    EXPECT_TRUE(c.IsInvoking("ReduceNitroPercent"));
    // "UsingBooster" still reads 0, so the next frame's check ends the boost again.
    s.app().stepFrames(1);
    EXPECT_FALSE(c.TempBool);
    EXPECT_FALSE(c.IsInvoking("ReduceNitroPercent"));
    EXPECT_TRUE(c.IsInvoking("RefillNitroPercent"));

    keys::UsingBooster.set(1);
    s.app().stepFrames(1);
    ASSERT_TRUE(c.TempBool);
    // Another name leaves the boost running, and only "Booster" ends it. As the key still reads 1,
    // the next frame starts it again.
    c.NitroFunction1("Other");
    EXPECT_TRUE(c.TempBool);
    c.NitroFunction1("Booster");
    EXPECT_FALSE(c.TempBool);
    EXPECT_FALSE(c.IsInvoking("ReduceNitroPercent"));
    s.app().stepFrames(1);
    EXPECT_TRUE(c.TempBool) << "the key still asks for a boost";
}

}  // namespace
}  // namespace ardun::test
