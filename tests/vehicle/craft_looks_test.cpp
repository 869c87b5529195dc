// Offscreen screenshots of a race and of the test drive, checked by pixel samples: the road
// carries its paint, and each craft lays a shadow on the ground (the frame drawn again with
// the shadows hidden is lighter under the craft); on the low quality setting there are no
// shadows and no dust.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/game_app.hpp"
#include "app/harness.hpp"
#include "menus/test_drive.hpp"
#include "platform/core/runtime.hpp"
#include "platform/present/particle_system_component.hpp"
#include "platform/present/presentation.hpp"
#include "platform/render/image.hpp"

namespace ardun {
namespace {

class Shots : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* x = std::getenv("DISPLAY");
        if (!(x && *x)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }

    // Runs `scene` headless for `seconds` of the run's clock and returns its last frame.
    Image run(const std::string& scene, double seconds, bool autopilot) {
        AppOptions o;
        o.headless = true;
        o.scene = scene;
        o.prefsPath = ":memory:";
        o.dataDir = ARDUN_TEST_DATA;
        o.seconds = seconds;
        o.autopilot = o.autopilotMenus = autopilot;
        o.width = 1280;
        o.height = 720;
        o.screenshot = path();
        app = std::make_unique<GameApp>(o);
        std::string error;
        EXPECT_TRUE(app->start(error)) << error;
        app->run();
        return load();
    }

    // The same moment drawn again after the craft's shadows are put away.
    Image withoutShadows() {
        Scene& s = app->runtime().scene();
        for (auto& o : s.objects())
            if (o->name == "Shadow") o->setActive(false);
        app->presentation()->render(app->runtime());
        EXPECT_TRUE(app->presentation()->screenshot(path()));
        return load();
    }

    std::string path() const {
        return (std::filesystem::temp_directory_path() /
                ("ardun_looks_" + std::to_string(getpid()) + ".png"))
            .string();
    }
    Image load() {
        std::optional<Image> img = loadImageFile(path());
        std::filesystem::remove(path());
        return img && app->presentation() ? *img : Image{};
    }

    // Pixels of rows [y0, y1) at least 18 levels darker in `a` than in `b`.
    static int darkened(const Image& a, const Image& b, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < a.width; ++x) {
                const std::uint8_t *p = a.at(x, y), *q = b.at(x, y);
                n += (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 54;
            }
        return n;
    }

    std::unique_ptr<GameApp> app;
};

TEST_F(Shots, AtFiveSecondsARaceShowsRoadPaintAndShadows) {
    const Image img = run("Level1", 5, true);
    if (img.empty()) GTEST_SKIP() << "no OpenGL context for the screenshot";
    // White paint (the edge lines and dashes) on the orange road, above the hint bar.
    int paint = 0;
    for (int y = 300; y < 540; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            paint += lo > 170 && hi - lo < 60;
        }
    EXPECT_GT(paint, 800);
    EXPECT_GT(darkened(img, withoutShadows(), 200, 540), 400);
}

TEST_F(Shots, TheTestDriveCraftSitsOnItsShadow) {
    TestDrive::VehicleOnShow = 2;
    const Image img = run("TestDrive", 1.5, false);
    TestDrive::VehicleOnShow = 0;
    if (img.empty()) GTEST_SKIP() << "no OpenGL context for the screenshot";
    EXPECT_GT(darkened(img, withoutShadows(), 300, 672), 800);
}

// --quality low: the craft lay no shadows and blow no dust; the sparks stay.
TEST(LowQuality, RaceCraftGoWithoutShadowsAndDust) {
    for (bool low : {false, true}) {
        SCOPED_TRACE(low);
        AppOptions o;
        o.autopilot = o.autopilotMenus = true;
        o.lowQuality = low;
        Harness h("Level1", ARDUN_TEST_DATA, o);
        ASSERT_TRUE(h.ok()) << h.error();
        // Racing for a few seconds after Go, when the field is at speed.
        ASSERT_TRUE(h.until(
            [&] { return h.field("Vehicle1", "OrvaHovercraftController", "canControl") == true; },
            20));
        h.seconds(4);
        int shadows = 0, dusty = 0;
        for (auto& obj : h.runtime().scene().objects()) {
            shadows += obj->name == "Shadow";
            if (obj->name == "Dust")
                if (auto* p = obj->getComponent<ParticleSystemComponent>())
                    dusty += p->particleCount() > 0;
        }
        EXPECT_EQ(shadows > 0, !low);
        EXPECT_EQ(dusty > 0, !low);
    }
}

}  // namespace
}  // namespace ardun
