/*
 * Draws a small canvas through the real renderer and checks the picture by reading its pixels
 * back. A red bar filled to half its width and a white label over the right half are drawn by
 * drawUi between beginFrame and endFrame. Where no window or renderer can be made, the test is
 * skipped instead of failing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/renderer.hpp"
#include "platform/render/window.hpp"
#include "ui_fixture.hpp"

using namespace ardun;
using namespace ardun::ui;
using namespace ardun::ui::test;

namespace {

constexpr int kW = 320, kH = 200;

TEST_F(UiScene, DrawsFilledImagesAndTextWithTheRenderer) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. The final 0 keeps a driver already named in the
    // environment, and the choice must be made before the window opens.
    if (!(x && *x) && !(wl && *wl)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    auto window = Window::open({.width = kW, .height = kH, .vsync = false, .hidden = true}, &error);
    if (!window) GTEST_SKIP() << "no window: " << error;
    auto renderer = Renderer::create(&error);
    if (!renderer) GTEST_SKIP() << "no renderer: " << error;

    SceneObject& bar = rt.scene().createObject("Bar", canvas);
    auto& br = bar.addComponent<UIRect>();
    br.anchorMin = {0, 0};
    br.anchorMax = {1, 1};
    br.sizeDelta = {0, 0};
    auto& img = bar.addComponent<ui::Image>();
    img.color = {1, 0, 0, 1};
    img.fillMethod = FillMethod::Horizontal;
    img.fillAmount = 0.5f;
    SceneObject& label = rt.scene().createObject("Label", canvas);
    auto& lr = label.addComponent<UIRect>();
    lr.anchorMin = {0.5f, 0};
    lr.anchorMax = {1, 1};
    lr.sizeDelta = {0, 0};
    auto& text = label.addComponent<Text>();
    text.text = "WWW";
    text.fontSize = 200;  // 50 pixels at this screen's scale of 0.25
    text.alignment = TextAlignment::MiddleCenter;
    live();

    renderer->beginFrame(kW, kH, Colour::black());
    drawUi(rt.scene(), *renderer, kW, kH);
    renderer->endFrame();
    // Qualified because ardun and ardun::ui both have an Image and both namespaces are in use
    // here.
    ardun::Image shot = renderer->readPixels();
    ASSERT_EQ(shot.width, kW);
    const std::uint8_t* filled = shot.at(40, 100);
    EXPECT_GT(filled[0], 240);
    EXPECT_LT(filled[1], 15);
    const std::uint8_t* empty = shot.at(kW - 5, 5);
    EXPECT_LT(empty[0], 15);
    int white = 0;
    // Green tells the white letters from the red bar, which has none.
    for (int yy = 0; yy < kH; ++yy)
        for (int xx = kW / 2; xx < kW; ++xx)
            if (shot.at(xx, yy)[1] > 200) ++white;
    EXPECT_GT(white, 300);  // the letters
}

}  // namespace
