// The HudTest scene run by the game app and photographed offscreen, as
// `ardun --headless --scene HudTest --size WxH --screenshot shot.png` does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game_app.hpp"
#include "platform/present/presentation.hpp"
#include "platform/render/image.hpp"
#include "platform/ui/ui.hpp"

namespace ardun {
namespace {

// Colours as bytes, the form in which the image's pixels are read.
struct Rgb {
    int r, g, b;
};

// These must match the colours in the HudTest scene; near() allows 4 steps a channel for rounding.
constexpr Rgb kSky{64, 115, 191};
constexpr Rgb kGround{77, 140, 51};
constexpr Rgb kHealth{0xe0, 0x20, 0x20};
constexpr Rgb kFrame{0x20, 0x20, 0x20};
constexpr Rgb kPause{0xf0, 0xc0, 0x20};
constexpr Rgb kLeft{0x20, 0xc0, 0xf0};

bool near(const std::uint8_t* p, Rgb c, int tol = 4) {
    return std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol &&
           std::abs(p[2] - c.b) <= tol;
}

// Used in failure messages, to show the colour found.
std::string describe(const std::uint8_t* p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
           ")";
}

// The reference layout is 1280 × 800 canvas units, scaled by the geometric mean of the
// screen's ratios to it.
float canvasScale(int w, int h) { return std::sqrt(float(w) * float(h) / (1280.0f * 800.0f)); }

// run() starts a whole GameApp on the HudTest scene, lets it save a screenshot and reads that
// back, while the app stays in the fixture. The tests then compare pixels with the layout and can
// still send pointer events to the live scene. Without a picture the image comes back empty and
// the tests skip.
class HudScreen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if (!(x && *x) && !(wl && *wl)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }

    // Runs the scene for a few frames at w × h and returns the final frame; the app stays
    // open so the test can go on to tap its interface.
    ardun::Image run(int w, int h) {
        AppOptions o;
        o.headless = true;
        o.scene = "HudTest";
        o.prefsPath = ":memory:";
        o.dataDir = PRESENTATION_TEST_DATA;
        o.frames = 3;
        o.width = w;
        o.height = h;
        o.screenshot = (std::filesystem::temp_directory_path() /
                        ("ardun_hud_" + std::to_string(getpid()) + ".png"))
                           .string();
        app = std::make_unique<GameApp>(o);
        std::string error;
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(app->start(error)) << error;
        app->run();
        std::optional<ardun::Image> img = loadImageFile(o.screenshot, &error);
        std::filesystem::remove(o.screenshot);
        // Callers take an empty image as the sign to skip, so a machine without OpenGL does not
        // fail here.
        if (!img || !app->presentation()) return {};
        return *img;
    }

    std::unique_ptr<GameApp> app;
};

// At 1280 × 800 the canvas scale is 1, so canvas units and pixels are the same and the positions
// below can be read as either.
TEST_F(HudScreen, SkyGroundHalfFullBarAndLapLabelAt1280x800) {
    ardun::Image img = run(1280, 800);
    if (img.empty()) GTEST_SKIP() << "no OpenGL context for the screenshot";
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 800);

    struct Probe {
        int x, y;
        Rgb colour;
        const char* what;
    };
    // The probes sit 4 pixels either side of an edge: red at 236 and frame at 244 place the end of
    // the fill at about x = 240, half way along a bar from 40 to 440.
    const Probe probes[] = {
        {640, 10, kSky, "sky above the horizon"},
        {20, 300, kSky, "sky at the left edge"},
        {640, 560, kGround, "ground below the horizon"},
        {1270, 790, kGround, "ground in the bottom-right corner"},
        {44, 44, kHealth, "the bar's filled start"},
        {236, 76, kHealth, "the bar just short of half way"},
        {244, 60, kFrame, "the frame just past half way"},
        {436, 76, kFrame, "the frame at the bar's far end"},
        {444, 60, kSky, "sky past the frame"},
        {1200, 60, kPause, "the pause button"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(img.at(p.x, p.y), p.colour))
            << p.what << " at " << p.x << "," << p.y << " is " << describe(img.at(p.x, p.y));

    // The label's rect: 400 × 80 centred 60 units above the bottom edge.
    int inked = 0, white = 0, minX = 1280, maxX = -1;
    for (int y = 660; y < 740; ++y)
        for (int x = 440; x < 840; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // The wider tolerance of 8 keeps slight variations of the ground from counting as ink.
            if (near(p, kGround, 8)) continue;
            ++inked;
            // Bright in all three channels means the body of a letter; darker blends at its edges
            // count as ink but not as white. minX and maxX start outside the image, so the first
            // white pixel sets both.
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                ++white;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    EXPECT_GT(inked, 800) << "the letters of LAP 1/3";
    EXPECT_GT(white, 400);
    // The middle of the white pixels' extent is compared with 640, the middle of the rect from 440
    // to 840.
    EXPECT_NEAR((minX + maxX) / 2.0, 640, 4) << "centred in its rect";
    EXPECT_GT(maxX - minX, 120);
    int spilled = 0;
    // The rows at 650 and 750 are 10 pixels above and below the rect, and the columns reach 40
    // pixels past either side.
    for (int x = 400; x < 880; ++x)
        for (int y : {650, 750}) spilled += !near(img.at(x, y), kGround);
    EXPECT_EQ(spilled, 0) << "nothing drawn just above or below the label";
}

struct ScreenCase {
    int w, h;
};

// GoogleTest finds this by argument lookup and prints a parameter as 1920x1080 instead of its raw
// bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.w << "x" << c.h; }

class HudScaling : public HudScreen, public ::testing::WithParamInterface<ScreenCase> {};

// Pixels just inside each corner of `r` show `inside`, pixels just outside each edge do not;
// a tap in its middle clicks `button` and a tap just past its corner does not.
void expectButtonAt(GameApp& app, const ardun::Image& img, const char* button, Rgb inside, float x0,
                    float y0, float x1, float y1) {
    SCOPED_TRACE(button);
    // The edges are rounded inwards, so l to r and t to b are pixels wholly inside the button. At
    // 1920 × 1080 the scale is about 1.423, so Pause spans 1777.7 to 1891.5 across and gives l =
    // 1778 and r = 1890.
    const int l = int(std::ceil(x0)), t = int(std::ceil(y0));
    const int r = int(std::floor(x1)) - 1, b = int(std::floor(y1)) - 1;
    for (auto [x, y] : {std::pair{l + 2, t + 2}, {r - 2, t + 2}, {l + 2, b - 2}, {r - 2, b - 2}})
        EXPECT_TRUE(near(img.at(x, y), inside)) << x << "," << y << " " << describe(img.at(x, y));
    const int mx = (l + r) / 2, my = (t + b) / 2;
    // Here the tolerance is a loose 40, so that even a colour only roughly like the button's
    // counts as spilling over its edge.
    for (auto [x, y] : {std::pair{l - 3, my}, {r + 3, my}, {mx, t - 3}, {mx, b + 3}})
        EXPECT_FALSE(near(img.at(x, y), inside, 40)) << x << "," << y << " is the button";

    Scene& scene = app.runtime().scene();
    ui::Button* target = ui::findButton(scene, button);
    ASSERT_TRUE(target);
    int clicks = 0;
    // The listener holds a reference to the local clicks, so it must be removed before this
    // function returns.
    target->addListener([&] { ++clicks; });
    auto& events = scene.service<ui::UiEvents>();
    const Vec2 centre{(x0 + x1) / 2, (y0 + y1) / 2};
    // A click takes a press and a release by the same pointer id, at a position in screen pixels.
    events.pointerDown(1, centre);
    events.pointerUp(1, centre);
    EXPECT_EQ(clicks, 1);
    // Three pixels right of and above the top-right corner; the count must stay at 1.
    const Vec2 past{x1 + 3, y0 - 3};
    events.pointerDown(1, past);
    events.pointerUp(1, past);
    EXPECT_EQ(clicks, 1) << "just past the corner";
    target->removeAllListeners();
}

TEST_P(HudScaling, AnchoredButtonsStayInTheirCornersAtTheirScaledSize) {
    const auto [w, h] = GetParam();
    ardun::Image img = run(w, h);
    if (img.empty()) GTEST_SKIP() << "no OpenGL context for the screenshot";
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    // 1280 × 800 and 800 × 1280 have the same area and both give 1, so the portrait case moves the
    // anchors without resizing the buttons; 1920 × 1080 gives about 1.42.
    const float s = canvasScale(w, h);
    // Pause: 80 units square, 20 in from the top-right corner.
    expectButtonAt(*app, img, "Pause", kPause, w - 100 * s, 20 * s, w - 20 * s, 100 * s);
    // Left: 120 units square, 30 in from the bottom-left corner.
    expectButtonAt(*app, img, "Left", kLeft, 30 * s, h - 150 * s, 150 * s, h - 30 * s);
}

INSTANTIATE_TEST_SUITE_P(Screens, HudScaling,
                         ::testing::Values(ScreenCase{1280, 800}, ScreenCase{1920, 1080},
                                           ScreenCase{800, 1280}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, hence the
                             // plain x between the numbers.
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

}  // namespace
}  // namespace ardun
