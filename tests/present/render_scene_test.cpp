// Scenes drawn offscreen through the Presentation and checked on their screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/debug_draw.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/present/camera_component.hpp"
#include "platform/present/mesh_filter.hpp"
#include "platform/present/present.hpp"
#include "platform/present/presentation.hpp"

namespace ardun {
namespace {

// The window's size, which the screenshots and the overlay callback are expected to report as
// well.
constexpr int kW = 320, kH = 200;

// Adds a half to round to the nearest byte: 0.1 is 25.5 of 255 and becomes 26, where plain
// truncation would give 25.
int byte(float v) { return int(v * 255 + 0.5f); }

// Each channel may differ by up to tol bytes, which absorbs rounding on the way through the GPU
// and the PNG. Alpha is not compared.
bool near(const std::uint8_t* p, Colour c, int tol = 4) {
    return std::abs(p[0] - byte(c.r)) <= tol && std::abs(p[1] - byte(c.g)) <= tol &&
           std::abs(p[2] - byte(c.b)) <= tol;
}

// One hidden window for the suite: opening a GL context is the slow part.
class PresentedScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        // An empty variable counts as no display. The last argument of 0 keeps a driver already
        // chosen in the environment.
        if (!(x && *x) && !(wl && *wl)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // If opening fails, the pointer stays null and error_ holds the reason, which SetUp gives
        // when it skips each test. The raw pointer lets TearDownTestSuite close the window at a
        // known time, not during static destruction.
        presentation_ = Presentation::open({.width = kW,
                                            .height = kH,
                                            .audioMode = AudioMode::Silent,
                                            .vsync = false,
                                            .hidden = true},
                                           &error_)
                            .release();
    }
    static void TearDownTestSuite() {
        delete presentation_;
        presentation_ = nullptr;
    }
    void SetUp() override {
        if (!presentation_) GTEST_SKIP() << "no OpenGL 3.3 context: " << error_;
        registerPresentComponents();
        // Lets the runtime load scenes by name, which loadSceneNow needs.
        loader_.install(rt_);
        rt_.addSystem(presentation_);
    }
    // The window outlives each test's runtime, so it is detached here and attached to a new one in
    // the next SetUp.
    void TearDown() override { rt_.removeSystem(presentation_); }

    void loadText(const std::string& text) {
        std::vector<SceneLoadError> errors;
        auto scene = loader_.loadText(text, "test.scene.json", "Test", errors);
        ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0].text());
        rt_.setScene(std::move(scene));
    }

    // Runs one more frame, so each call also moves the scene on by 1/60 s. The process id in the
    // file name keeps test processes running side by side from overwriting each other's picture.
    // On failure the returned image is empty.
    Image shot() {
        rt_.runFrame(1.0f / 60);
        auto path = std::filesystem::temp_directory_path() /
                    ("ardun_present_" + std::to_string(getpid()) + ".png");
        std::string error;
        EXPECT_TRUE(presentation_->screenshot(path.string(), &error)) << error;
        auto img = loadImageFile(path.string(), &error);
        std::filesystem::remove(path);
        EXPECT_TRUE(img) << error;
        return img ? *img : Image{};
    }

    // Pixels that are not the sky.
    static int covered(const Image& img, Colour sky) {
        // Counts everything that differs from one flat colour, so it suits only scenes with a
        // plain sky, without fog or ground.
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) n += !near(img.at(x, y), sky);
        return n;
    }

    static inline Presentation* presentation_ = nullptr;
    static inline std::string error_;
    Runtime rt_;
    SceneLoader loader_{std::string(ARDUN_SOURCE_DIR) + "/scenes"};
};

// A unit box straight ahead of the camera, 6 m away, under a plain sky.
constexpr Colour kSky{0.2f, 0.1f, 0.3f, 1};
// skyColour must stay equal to kSky, or covered() would count the whole background. The box has no
// position and so sits at the origin, with the camera at z = -6 looking along +z.
const char* kBoxScene = R"({"objects": [
  {"name": "Env", "components": [{"type": "Environment", "fog": false,
                                  "skyColour": [0.2, 0.1, 0.3], "ambientColour": [0.5, 0.5, 0.5]}]},
  {"name": "Sun", "rotation": [30, 20, 0],
   "components": [{"type": "Light", "kind": "sun", "intensity": 0.8}]},
  {"name": "Cam", "position": [0, 0, -6], "components": [{"type": "Camera", "fieldOfView": 60}]},
  {"name": "Box", "components": [{"type": "MeshFilter", "shape": "box", "colour": "#d08040"},
                                 {"type": "MeshRenderer"}]}
]})";

TEST_F(PresentedScene, RenderTestSceneDrawsTheDesertUnderItsSky) {
    std::string error;
    ASSERT_TRUE(rt_.loadSceneNow("RenderTest", &error)) << error;
    // Together with the frame in shot(), two frames have run when the picture is taken.
    rt_.runFrame(1.0f / 60);
    Image img = shot();
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    const Colour sky{0.15f, 0.08f, 0.24f, 1};
    EXPECT_FALSE(near(img.at(kW / 2, kH / 2), sky)) << "the centre shows the scene";
    EXPECT_TRUE(near(img.at(kW / 2, 2), sky)) << "the top shows the sky";
    EXPECT_TRUE(near(img.at(4, 4), sky));
    // The counts are those of the last frame drawn, the one in the screenshot.
    const RenderStats& stats = presentation_->renderer()->stats();
    EXPECT_GE(stats.meshesDrawn, 8);
    EXPECT_EQ(stats.particleSystemsDrawn, 1);
    EXPECT_GT(stats.particlesDrawn, 0);
}

TEST_F(PresentedScene, VerticesWrittenByCodeChangeBoundsAndPicture) {
    loadText(kBoxScene);
    const int before = covered(shot(), kSky);
    // Makes sure the box is visible at all; with 0 pixels before, the comparison at the end would
    // prove little.
    EXPECT_GT(before, 100);

    auto* filter = rt_.scene().find("Box")->getComponent<MeshFilter>();
    std::vector<Vec3> v = filter->vertices();
    // The unit box reaches from -0.5 to 0.5, so doubling puts its bounds at -1 and 1.
    for (Vec3& p : v) p = p * 2.0f;
    filter->setVertices(std::move(v));
    EXPECT_NEAR(filter->sharedMesh()->bounds().max.x, 1.0f, 1e-5);
    EXPECT_NEAR(filter->sharedMesh()->bounds().min.y, -1.0f, 1e-5);

    // The new picture comes from the edited vertices with no further call: setVertices alone must
    // bring them to the renderer. The front face also comes nearer, so the growth is a little over
    // four times and a bound of three leaves slack.
    const int after = covered(shot(), kSky);
    EXPECT_GT(after, before * 3) << "twice the size covers about four times the pixels";
}

TEST_F(PresentedScene, FieldOfViewSetByCodeChangesTheProjection) {
    loadText(kBoxScene);
    auto* cam = rt_.scene().find("Cam")->getComponent<CameraComponent>();
    // 1.6 is the window's own ratio, 320 / 200.
    const Mat4 wide = cam->projectionMatrix(1.6f);
    const int atSixty = covered(shot(), kSky);

    cam->fieldOfView = 30;
    // m[5] is the vertical scale, 1 / tan(fov / 2): about 1.73 at 60 degrees and 3.73 at 30, a
    // ratio of about 2.15. Squared, that is over 4.6 times the pixels, hence the factor of 3
    // below.
    EXPECT_GT(cam->projectionMatrix(1.6f).m[5], wide.m[5] * 1.5f);
    const int atThirty = covered(shot(), kSky);
    // The field is copied to the renderer's camera when a frame runs, so this holds only after
    // shot().
    EXPECT_NEAR(presentation_->renderer()->camera().fieldOfView, 30.0f, 1e-5);
    EXPECT_GT(atThirty, atSixty * 3) << "a narrower view magnifies the box";
}

TEST_F(PresentedScene, LowestDepthCameraRendersAndDisabledOnesDoNot) {
    loadText(R"({"objects": [
      {"name": "Env", "components": [{"type": "Environment", "fog": false,
                                      "skyColour": [0.2, 0.1, 0.3]}]},
      {"name": "Away", "position": [0, 0, -6], "rotation": [0, 180, 0],
       "components": [{"type": "Camera", "depth": -1}]},
      {"name": "Front", "position": [0, 0, -6], "components": [{"type": "Camera", "depth": 2}]},
      {"name": "Box", "components": [{"type": "MeshFilter", "shape": "box"},
                                     {"type": "MeshRenderer", "unlit": true}]}
    ]})");
    // Away has the lower depth, -1 against 2, and is turned by 180 degrees, so an empty sky proves
    // that it was chosen and not Front, which sees the box.
    EXPECT_EQ(covered(shot(), kSky), 0) << "the camera facing away renders";
    // With Away disabled, Front is the lowest camera left.
    rt_.scene().find("Away")->getComponent<CameraComponent>()->setEnabled(false);
    EXPECT_GT(covered(shot(), kSky), 100);
}

TEST_F(PresentedScene, DebugLinesWhenSwitchedOnThenOverlaysOnTop) {
    loadText(kBoxScene);
    // The overlay stays registered with the shared window after this test ends, so what it uses
    // must be static; locals captured by reference would dangle. While drawOverlay is false it
    // does nothing in later tests.
    static bool drawOverlay = false;
    static int overlaySize[2] = {0, 0};
    presentation_->addOverlay([](Renderer& r, int w, int h) {
        if (!drawOverlay) return;
        overlaySize[0] = w;
        overlaySize[1] = h;
        r.drawQuad2D({.x = 0, .y = 0, .width = 20, .height = 20, .colour = Colour::white()});
    });
    debugdraw::line({-3, 2, 0}, {3, 2, 0}, Colour{0, 1, 0, 1});
    rt_.runFrame(1.0f / 60);
    // A line added while debug drawing is off must not be counted.
    EXPECT_EQ(presentation_->renderer()->stats().lines, 0);

    debugdraw::setEnabled(true);
    drawOverlay = true;
    // Added again because the lines are drawn by the next frame, the one inside shot().
    debugdraw::line({-3, 2, 0}, {3, 2, 0}, Colour{0, 1, 0, 1});
    Image img = shot();
    // The switch is global, so it is turned off before the checks and cannot leak into other
    // tests.
    debugdraw::setEnabled(false);
    drawOverlay = false;
    EXPECT_EQ(presentation_->renderer()->stats().lines, 1);
    EXPECT_EQ(overlaySize[0], kW);
    EXPECT_EQ(overlaySize[1], kH);
    // (5, 5) lies inside the 20-pixel quad in the top-left corner, which would otherwise show sky.
    EXPECT_TRUE(near(img.at(5, 5), Colour::white()));
}

}  // namespace
}  // namespace ardun
