/*
 * Steers the vehicle through a right turn and then straight again, checking that the hull's roll
 * and the animator's "steer" value both follow the controller's steering. The animator bridge and
 * the lean component are added to a scene that has already started, and the hull has to be
 * assigned before time advances. A separate test checks that the scene's touch mode decides
 * whether the driving buttons are active.
 */
#include "vehicle/hull_lean.hpp"

#include "hover_fixture.hpp"
#include "platform/present/animator.hpp"
#include "vehicle/orva_hovercraft_animator.hpp"

namespace ardun::test {
namespace {

TEST(HullLean, HullRollsIntoTheTurnAndTheAnimatorSeesTheSteering) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    Transform* hull = &s.vehicle().findChild("Hull")->transform();
    s.vehicle().addComponent<OrvaHovercraftAnimator>();
    auto& lean = s.vehicle().addComponent<HullLean>();
    lean.hull.reset(hull);
    s.input().setAxisOverride("Vertical", 0.5f);
    s.input().setAxisOverride("Horizontal", 1);
    s.seconds(1.5);
    float steer = s.controller().steerInput;
    ASSERT_GT(steer, 0.5f);
    EXPECT_FLOAT_EQ(s.vehicle().getComponent<Animator>()->getFloat("steer"), steer);
    // Steering right lowers the hull's right side: its local right axis points down a bit.
    Vec3 right = hull->localRotation() * Vec3::right();
    EXPECT_LT(right.y, -0.1f);
    s.input().setAxisOverride("Horizontal", 0);
    s.seconds(3);
    right = hull->localRotation() * Vec3::right();
    EXPECT_NEAR(right.y, 0.0f, 0.02f);
}

}  // namespace
}  // namespace ardun::test

namespace ardun::test {
namespace {

TEST(TouchOnly, DrivingButtonsShowOnlyInTouchMode) {
    for (bool touch : {false, true}) {
        HoverScene s(touch, "Level1");
        ASSERT_TRUE(s.started);
        // In keyboard mode the controls exist but are switched off, so the search has to include
        // inactive objects.
        SceneObject* buttons = s.app().runtime().scene().findIncludingInactive("TouchControls");
        ASSERT_TRUE(buttons);
        EXPECT_EQ(buttons->activeSelf(), touch) << (touch ? "touch mode" : "keyboard");
    }
}

}  // namespace
}  // namespace ardun::test
