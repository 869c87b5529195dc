// Every menu screen drawn offscreen at 1280×800 and 800×480: the picture is not one flat
// colour, and the screens with buttons show the focus ring.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "menus_fixture.hpp"
#include "platform/render/image.hpp"
#include "platform/ui/ui.hpp"

namespace ardun::test {
namespace {

struct Shot {
    Image image;
    bool drawn = false;
    std::optional<ui::ScreenRect> ring;  // where the focus ring is laid out, if anywhere
};

Shot screenshot(const std::string& scene, int width, int height, double seconds) {
    AppOptions o;
    o.headless = true;
    o.scene = scene;
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.seconds = seconds;
    o.width = width;
    o.height = height;
    o.screenshot = (std::filesystem::temp_directory_path() /
                    ("ardun_menu_" + std::to_string(getpid()) + ".png"))
                       .string();
    GameApp app(o);
    std::string error;
    EXPECT_TRUE(app.start(error)) << error;
    app.run();
    Shot s;
    for (const auto& e : ui::collectUi(app.runtime().scene(), width, height))
        if (e.kind == ui::UiElementKind::FocusRing) s.ring = e.rect;
    auto img = loadImageFile(o.screenshot, &error);
    std::filesystem::remove(o.screenshot);
    s.drawn = img && app.presentation();
    if (img) s.image = std::move(*img);
    return s;
}

bool ringColour(const Image& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return false;
    const std::uint8_t* p = &img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return std::abs(p[0] - 64) < 14 && std::abs(p[1] - 199) < 14 && p[2] > 238;
}

// How many distinct colours the picture has (coarsely): a flat or empty frame has one or two.
size_t colours(const Image& img) {
    std::vector<bool> seen(4096);
    for (size_t i = 0; i + 3 < img.pixels.size(); i += 4)
        seen[size_t((img.pixels[i] >> 4) << 8 | (img.pixels[i + 1] >> 4) << 4 |
                    (img.pixels[i + 2] >> 4))] = true;
    return size_t(std::count(seen.begin(), seen.end(), true));
}

// The share of the ring's top and bottom edges drawn in the ring's colour.
double ringDrawn(const Image& img, const ui::ScreenRect& r) {
    int hit = 0, all = 0;
    for (int x = int(r.x) + 2; x < int(r.x + r.width) - 2; ++x)
        for (int y : {int(r.y) + 1, int(r.y + r.height) - 2}) {
            ++all;
            hit += ringColour(img, x, y);
        }
    return all ? double(hit) / all : 0;
}

TEST(MenuScreenshots, EveryScreenDrawsAndShowsItsFocus) {
    struct Case {
        const char* scene;
        bool hasFocus;
    };
    const Case cases[] = {{"Menu", true},           {"Settings", true},   {"Store", true},
                          {"LevelSelection", true}, {"VehicleSel", true}, {"Loading", false},
                          {"IntroScene", false}};
    for (const Case& c : cases)
        for (auto [w, h] : {std::pair{1280, 800}, std::pair{800, 480}}) {
            SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(w));
            Shot s = screenshot(c.scene, w, h, 2.0);
            if (!s.drawn) GTEST_SKIP() << "no OpenGL context for the screenshot";
            ASSERT_EQ(s.image.width, w);
            EXPECT_GT(colours(s.image), 12u);
            ASSERT_EQ(s.ring.has_value(), c.hasFocus);
            if (s.ring) {
                EXPECT_GT(ringDrawn(s.image, *s.ring), 0.9);
            }
        }
}

}  // namespace
}  // namespace ardun::test
