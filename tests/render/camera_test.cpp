// Cameras: points go to the screen and back along the ray through them, for perspective and
// orthographic views; an orthographic view widens on narrow screens.
#include "platform/render/camera.hpp"

#include <gtest/gtest.h>

namespace ardun {
namespace {

TEST(Camera, ScreenPointsAndRaysMeetInBothProjections) {
    struct Case {
        const char* name;
        float orthographicSize;
        Vec2 viewport;
    };
    const Case cases[] = {
        {"perspective", 0, {1280, 800}},
        {"orthographic", 5, {1280, 800}},
        {"orthographic portrait", 5, {800, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam;
        cam.position = {22, 1, -10};
        cam.rotation = Quat::euler(10, 0, 0);
        cam.orthographicSize = c.orthographicSize;
        cam.orthographicMinHalfWidth = 4;
        const Vec3 point = cam.position + cam.forward() * 12 + cam.right() * 2.5f + cam.up() * 1;
        Vec2 pixel;
        ASSERT_TRUE(cam.worldToScreen(point, c.viewport, pixel));
        EXPECT_GT(pixel.x, c.viewport.x / 2);  // right of centre
        EXPECT_LT(pixel.y, c.viewport.y / 2);  // above it
        Ray r = cam.screenPointToRay(pixel, c.viewport);
        // The point lies on the ray.
        Vec3 toPoint = point - r.origin;
        Vec3 across = toPoint - r.direction * dot(toPoint, r.direction);
        EXPECT_LT(across.length(), 1e-3f);
        if (c.orthographicSize > 0) {
            EXPECT_NEAR(dot(r.direction, cam.forward()), 1, 1e-5);
        }
    }
    // Orthographic: 5 units up and down at 16:10, but at least 4 to either side in portrait.
    Camera ortho;
    ortho.orthographicSize = 5;
    ortho.orthographicMinHalfWidth = 4;
    EXPECT_FLOAT_EQ(ortho.orthographicHalfHeight(1.6f), 5);
    EXPECT_FLOAT_EQ(ortho.orthographicHalfHeight(0.625f), 6.4f);
    Vec2 px;
    ASSERT_TRUE(ortho.worldToScreen({4, 0, 3}, {800, 1280}, px));
    EXPECT_NEAR(px.x, 800, 1e-3);  // the edge of the portrait screen
}

}  // namespace
}  // namespace ardun
