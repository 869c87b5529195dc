// The follow camera: choice of vehicle by number, the reverse swing and the drift roll.
#include <cmath>

#include "hover_fixture.hpp"
#include "platform/core/scene_loader.hpp"

namespace ardun::test {
namespace {

TEST(FollowCamera, PicksTheSelectedVehicleWithItsDistance) {
    struct Case {
        int number;
        const char* vehicle;
        float distance, height;
    } cases[] = {{1, "V1", 6, 3}, {2, "V2", 8, 3.5f}};
    // Each case gets its own HoverScene, and the number is stored before the camera's scene is
    // loaded and stepped, so the camera's first frame already finds it.
    for (auto c : cases) {
        HoverScene s;
        keys::SelectedVehicleNo.set(c.number);
        // The two vehicles are bare objects; "@v1" and "@v2" refer to them by id, which is how the
        // camera gets its candidates.
        const char* text = R"({"objects": [
          {"id": "v1", "name": "V1", "position": [0, 1, 0]},
          {"id": "v2", "name": "V2", "position": [10, 1, 0]},
          {"name": "Cam", "components": [{"type": "OrvaHovercraftCamera",
                                          "Vehicle1": "@v1", "Vehicle2": "@v2"}]}]})";
        std::vector<SceneLoadError> errors;
        auto scene = s.app().loader().loadText(text, "cam", "Level1", errors);
        ASSERT_TRUE(scene);
        s.app().runtime().setScene(std::move(scene));
        s.app().stepFrames(1);
        auto* cam = s.object("Cam")->getComponent<OrvaHovercraftCamera>();
        EXPECT_EQ(cam->player.get(), &s.object(c.vehicle)->transform()) << c.number;
        EXPECT_FLOAT_EQ(cam->distance, c.distance);
        EXPECT_FLOAT_EQ(cam->height, c.height);
    }
}

TEST(FollowCamera, SwingsRoundWhenReversingFast) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.input().setAxisOverride("Vertical", -1);
    s.seconds(12);
    // Guards the checks below: the craft must really be going backwards faster than 10 km/h, about
    // 2.8 m/s, or the camera has no reason to swing.
    ASSERT_LT(s.forwardSpeed() * 3.6f, -10.0f);
    Transform& cam = s.object("MainCamera")->transform();
    Transform& car = s.vehicle().transform();
    Vec3 toCar = car.position() - cam.position();
    // The camera now sits on the vehicle's nose side, looking back at it.
    EXPECT_GT(dot(car.forward(), cam.position() - car.position()), 3.0f);
    // Both vectors have unit length, so 0.9 means the vehicle is within about 26 degrees of the
    // camera's line of sight.
    EXPECT_GT(dot(cam.forward(), toCar.normalized()), 0.9f);
}

TEST(FollowCamera, RollsWithSidewaysDrift) {
    HoverScene s;
    ASSERT_TRUE(s.started);
    s.controller().canControl = false;
    s.app().stepFrames(2);
    s.body().setVelocity(s.vehicle().transform().right() * 20);
    s.seconds(0.1);
    auto* cam = s.object("MainCamera")->getComponent<OrvaHovercraftCamera>();
    EXPECT_GT(cam->currentTiltAngle(), 0.0f);
    for (int i = 0; i < 30; ++i) {
        // The drift is set again every 0.1 s for three seconds so that it doesn't die away, and
        // right() is read afresh in case the craft has turned.
        s.body().setVelocity(s.vehicle().transform().right() * 20);
        s.seconds(0.1);
    }
    float roll = s.object("MainCamera")->transform().eulerAngles().z;
    // Brings the angle into -180 to 180, so a roll to the other side reads as negative: 350
    // becomes -10 and fails the check.
    if (roll > 180) roll -= 360;
    EXPECT_NEAR(roll, 10.0f, 0.5f) << "clamped to 10 degrees";
}

}  // namespace
}  // namespace ardun::test
