/*
 * Checks where interface elements land on the screen and which parts of them are drawn. Rectangles
 * come from anchors, pivot and size, scaled by the canvas and then moved by the transform, and
 * children follow their parent. Canvas coordinates have y up and screen rectangles have y down
 * from the top, so most expected y values are the screen height minus the element's upper edge.
 * The later tests cut an image by its fill amount and list what would be drawn, in order.
 */
#include <cmath>

#include "ui_fixture.hpp"

using namespace ardun;
using namespace ardun::ui;
using namespace ardun::ui::test;

namespace {

struct ScreenCase {
    int w, h;
    // The square root of (w / 1280) * (h / 800). For 800 x 480 that is the root of 0.625 * 0.6 =
    // 0.375, about 0.6124. Swapping the sides, as in 800 x 1280, leaves it at 1.
    float scale;
};

using Layout = UiScene;

TEST_F(Layout, CanvasScalesByGeometricMeanAndAnchorsFollowTheScreen) {
    SceneObject& corner = rt.scene().createObject("Corner", canvas);
    auto& r = corner.addComponent<UIRect>();
    r.anchorMin = r.anchorMax = r.pivot = {1, 1};  // top-right
    // Offsets are in canvas units with y up, so -20 is 20 units below the top edge. At 800 x 480
    // the right edge lies at 800 - 10 * 0.6124 = 793.88 and the top at 12.25.
    r.anchoredPosition = {-10, -20};
    r.sizeDelta = {200, 100};
    SceneObject& stretch = rt.scene().createObject("Stretch", canvas);
    auto& s = stretch.addComponent<UIRect>();
    s.anchorMin = {0, 0};
    s.anchorMax = {1, 1};
    s.sizeDelta = {-40, -40};                                         // a 20-unit margin all round
    SceneObject& inner = rt.scene().createObject("Inner", &stretch);  // no rect: the parent's
    live();

    const ScreenCase cases[] = {{1280, 800, 1.0f},
                                {800, 480, 0.6124f},
                                {2560, 1440, 1.8974f},
                                {800, 1280, 1.0f},
                                {1920, 1080, 1.4230f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // No frame runs after the size changes, so the rectangles read below must already follow
        // the new screen.
        setUiScreenSize(c.w, c.h);
        EXPECT_NEAR(canvas->getComponent<Canvas>()->scaleFactor(), c.scale, 1e-3);
        ScreenRect cr = r.screenRect();
        EXPECT_NEAR(cr.x + cr.width, c.w - 10 * c.scale, 0.01);
        EXPECT_NEAR(cr.y, 20 * c.scale, 0.01);
        EXPECT_NEAR(cr.width, 200 * c.scale, 0.01);
        EXPECT_NEAR(cr.height, 100 * c.scale, 0.01);
        ScreenRect sr = s.screenRect();
        EXPECT_NEAR(sr.x, 20 * c.scale, 0.01);
        EXPECT_NEAR(sr.y, 20 * c.scale, 0.01);
        EXPECT_NEAR(sr.width, c.w - 40 * c.scale, 0.01);
        EXPECT_NEAR(sr.height, c.h - 40 * c.scale, 0.01);
        UiNode n;
        ASSERT_TRUE(layoutOf(inner, uiScreenSize(), n));
        EXPECT_EQ(n.rect, sr);
    }
}

TEST_F(Layout, PositionAndScaleOfTheTransformMoveTheElementAndItsChildren) {
    SceneObject& panel = element("Panel", {100, 100}, {200, 200});
    SceneObject& child = element("Child", {10, 10}, {20, 20}, &panel);
    live();
    // Canvas y points up: the panel's lower edge is 100 units above the screen's bottom.
    EXPECT_EQ(panel.getComponent<UIRect>()->screenRect(), (ScreenRect{100, 500, 200, 200}));
    EXPECT_EQ(child.getComponent<UIRect>()->screenRect(), (ScreenRect{110, 670, 20, 20}));
    // Adds to the anchored position: the left edge goes from 100 to 150.
    panel.transform().setLocalPosition({50, 0, 0});
    panel.transform().setLocalScale({2, 2, 1});  // about its pivot, the lower-left corner
    // The lower edge stays at 700 while the height doubles to 400, so the top is at 300. The
    // child's offset of 10 doubles as well: x = 150 + 20 = 170, its lower edge is 700 - 20 = 680
    // and its top 680 - 40 = 640.
    EXPECT_EQ(panel.getComponent<UIRect>()->screenRect(), (ScreenRect{150, 300, 400, 400}));
    EXPECT_EQ(child.getComponent<UIRect>()->screenRect(), (ScreenRect{170, 640, 40, 40}));
}

TEST_F(Layout, FillAmountClipsTheDrawnRegion) {
    // Not attached to any object: fillRegions works from the image's fields and the rectangle
    // passed in.
    Image img;
    const ScreenRect r{10, 20, 100, 40};
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        ScreenRect expected;
    };
    // Origin 1 fills from the far side: a quarter of 100 is 25, so the region starts at 10 + 75 =
    // 85. None ignores the amount, and 1.5 is treated as a full fill.
    const Case cases[] = {
        {FillMethod::None, 0, 0.3f, r},
        {FillMethod::Horizontal, 0, 0.25f, {10, 20, 25, 40}},
        {FillMethod::Horizontal, 1, 0.25f, {85, 20, 25, 40}},
        {FillMethod::Vertical, 0, 0.5f, {10, 40, 100, 20}},  // from the bottom
        {FillMethod::Vertical, 1, 0.5f, {10, 20, 100, 20}},
        {FillMethod::Horizontal, 0, 1.5f, r},
    };
    for (const auto& c : cases) {
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        img.fillAmount = c.amount;
        auto regions = fillRegions(img, r);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0], c.expected);
    }
    img.fillMethod = FillMethod::Horizontal;
    // An empty fill gives no region at all, not one of zero width.
    img.fillAmount = 0;
    EXPECT_TRUE(fillRegions(img, r).empty());

    // Radial from the bottom, clockwise: half a turn covers the left half.
    img.fillMethod = FillMethod::Radial360;
    img.fillOrigin = 0;
    img.fillAmount = 0.5f;
    const ScreenRect sq{0, 0, 64, 64};
    // A radial fill comes back as several rectangles approximating the wedge, so the test sums
    // their areas instead of comparing them one by one. The allowance of 64 * 4 = 256 covers the
    // stepped edges; half of the square is 2048.
    float area = 0, right = 0;
    for (const auto& g : fillRegions(img, sq)) {
        area += g.width * g.height;
        // Collects the area of regions that cross the centre line at x = 32. The extra 0.01
        // forgives rounding for those that end on it.
        if (g.x + g.width > 32.01f) right += g.width * g.height;
    }
    EXPECT_NEAR(area, 64 * 64 / 2.0f, 64 * 4.0f);
    EXPECT_EQ(right, 0);
    img.fillAmount = 0.25f;  // a quarter turn: the lower-left quarter
    area = 0;
    for (const auto& g : fillRegions(img, sq)) {
        EXPECT_LE(g.x + g.width, 32.01f);
        // Screen y points down, so the lower half is y >= 32.
        EXPECT_GE(g.y, 31.99f);
        area += g.width * g.height;
    }
    EXPECT_NEAR(area, 64 * 64 / 4.0f, 64 * 4.0f);
}

TEST_F(Layout, CollectListsDrawnElementsInOrderAndSkipsHiddenOnes) {
    SceneObject& bar = element("Health", {0, 0}, {300, 20});
    auto& img = bar.addComponent<Image>();
    img.fillMethod = FillMethod::Horizontal;
    img.fillAmount = 0.4f;
    SceneObject& label = element("Speed", {0, 40}, {300, 40});
    label.addComponent<Text>().text = "87m/h";
    SceneObject& hidden = element("Hidden", {0, 80}, {10, 10});
    hidden.addComponent<Image>().setEnabled(false);
    // Created last and outside the canvas, yet expected first in the list: the order goes by layer
    // and not by creation.
    SceneObject& legacy = rt.scene().createObject("Clock");
    legacy.addComponent<GUIText>().text = "02:05";
    rt.bringToLife(legacy);
    live();
    auto drawn = collectUi(rt.scene(), 1280, 800);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, UiElementKind::GUIText);  // the legacy layer comes first
    EXPECT_EQ(drawn[0].text, "02:05");
    EXPECT_EQ(drawn[1].object, "Health");
    EXPECT_FLOAT_EQ(drawn[1].fillAmount, 0.4f);
    EXPECT_EQ(drawn[2].text, "87m/h");
    // The label's upper edge is 40 + 40 = 80 units above the bottom, so y = 800 - 80 = 720.
    EXPECT_EQ(drawn[2].rect, (ScreenRect{0, 720, 300, 40}));
}

}  // namespace
