#include "platform/render/renderer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/core/log.hpp"
#include "platform/render/shapes.hpp"
#include "platform/render/window.hpp"

namespace ardun {
namespace {

constexpr int kW = 160, kH = 100;
const Colour kClear{0.1f, 0.2f, 0.3f, 1};

// One hidden window for the whole suite: opening a GL context is the slow part.
class RendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        if (!(x && *x) && !(wl && *wl)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window_ = Window::open({.width = kW, .height = kH, .vsync = false, .hidden = true}, &error_)
                      .release();
        if (window_) {
            renderer_ = Renderer::create(&error_).release();
        }
    }
    static void TearDownTestSuite() {
        delete renderer_;
        delete window_;
        renderer_ = nullptr;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_ || !renderer_) GTEST_SKIP() << "no OpenGL 3.3 context: " << error_;
    }

    // The camera at z = -5 looking along +z at the origin; sun shining straight along +z.
    static Camera frontCamera() {
        Camera c;
        c.position = {0, 0, -5};
        c.fieldOfView = 60;
        return c;
    }
    static Lighting frontLight() {
        Lighting l;
        l.sunDirection = {0, 0, 1};
        l.sunIntensity = 0.5f;
        l.ambient = {0.2f, 0.2f, 0.2f, 1};
        return l;
    }
    static void begin(Renderer& r) {
        r.beginFrame(kW, kH, kClear);
        r.setCamera(frontCamera());
        r.setLighting(frontLight());
    }
    static void expectPixel(const Image& img, int x, int y, int r, int g, int b, int tol = 3) {
        const std::uint8_t* p = img.at(x, y);
        EXPECT_NEAR(p[0], r, tol) << "at " << x << "," << y;
        EXPECT_NEAR(p[1], g, tol) << "at " << x << "," << y;
        EXPECT_NEAR(p[2], b, tol) << "at " << x << "," << y;
    }
    static int byte(float v) { return int(v * 255 + 0.5f); }

    static inline Window* window_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline std::string error_;
};

TEST_F(RendererTest, LitBoxFillsTheCentreAndClearColourTheCorner) {
    Renderer& r = *renderer_;
    Mesh box = shapes::box({2, 2, 2}, Colour{0.8f, 0.4f, 0.2f});
    begin(r);
    r.drawMesh(box, Material{}, Mat4{});
    r.endFrame();
    Image img = r.readPixels();
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    // Front face normal is -z, facing the sun fully: ambient 0.2 + sun 0.5.
    expectPixel(img, kW / 2, kH / 2, byte(0.8f * 0.7f), byte(0.4f * 0.7f), byte(0.2f * 0.7f));
    expectPixel(img, 0, 0, byte(0.1f), byte(0.2f), byte(0.3f));
    expectPixel(img, kW - 1, kH - 1, byte(0.1f), byte(0.2f), byte(0.3f));
    EXPECT_EQ(r.stats().meshesSubmitted, 1);
    EXPECT_EQ(r.stats().meshesDrawn, 1);

    // The material tints, emission adds and unlit ignores the light.
    Material tinted;
    tinted.colour = {0.5f, 1, 1, 1};
    tinted.emission = {0, 0.2f, 0, 1};
    begin(r);
    r.drawMesh(box, tinted, Mat4{});
    r.endFrame();
    expectPixel(r.readPixels(), kW / 2, kH / 2, byte(0.4f * 0.7f), byte(0.4f * 0.7f + 0.2f),
                byte(0.2f * 0.7f));
    Material unlit;
    unlit.unlit = true;
    begin(r);
    r.drawMesh(box, unlit, Mat4{});
    r.endFrame();
    expectPixel(r.readPixels(), kW / 2, kH / 2, byte(0.8f), byte(0.4f), byte(0.2f));

    // A texture multiplies in; a 2x2 picture whose top row is white and bottom row black.
    Texture picture(2, 2, TextureFormat::Rgba8,
                    {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255},
                    {.smooth = false});
    unlit.texture = &picture;
    begin(r);
    r.drawMesh(box, unlit, Mat4{});
    r.endFrame();
    Image textured = r.readPixels();
    // Pictures stand upright on a face: the top row covers the upper half.
    expectPixel(textured, kW / 2, kH / 2 - 5, byte(0.8f), byte(0.4f), byte(0.2f));
    expectPixel(textured, kW / 2, kH / 2 + 5, 0, 0, 0);
}

TEST_F(RendererTest, EditedVerticesAreUploadedAgainAfterMarkDirty) {
    Renderer& r = *renderer_;
    Mesh box = shapes::box({2, 2, 2}, Colour{1, 1, 1});
    begin(r);
    r.drawMesh(box, Material{}, Mat4{});
    r.endFrame();
    EXPECT_EQ(r.stats().meshUploads, 1);
    begin(r);
    r.drawMesh(box, Material{}, Mat4{});
    r.endFrame();
    EXPECT_EQ(r.stats().meshUploads, 0) << "unchanged meshes stay on the GPU";

    box.setColour(Colour{0, 1, 0});
    begin(r);
    r.drawMesh(box, Material{}, Mat4{});
    r.endFrame();
    EXPECT_EQ(r.stats().meshUploads, 1);
    expectPixel(r.readPixels(), kW / 2, kH / 2, 0, byte(0.7f), 0);

    // Bad indices are refused instead of reaching the GPU.
    box.indices().push_back(100000);
    box.indices().push_back(0);
    box.indices().push_back(1);
    box.markDirty();
    debuglog::setCapture(true, false);
    debuglog::clear();
    begin(r);
    r.drawMesh(box, Material{}, Mat4{});
    r.endFrame();
    debuglog::setCapture(false, true);
    EXPECT_EQ(r.stats().meshesDrawn, 0);
    ASSERT_EQ(debuglog::lines().size(), 1u);
    EXPECT_NE(debuglog::lines()[0].find("indices out of range"), std::string::npos);
    expectPixel(r.readPixels(), kW / 2, kH / 2, byte(0.1f), byte(0.2f), byte(0.3f));
}

// A glyph added to an atlas changes a small rectangle: only that goes to the GPU, and what
// the rest of the texture held there stays.
TEST_F(RendererTest, TextureRegionsChangedSinceTheGpuCopyAreSentAlone) {
    Renderer& r = *renderer_;
    // Four texels across: red, red, red, red.
    std::vector<std::uint8_t> red;
    for (int i = 0; i < 4; ++i) red.insert(red.end(), {255, 0, 0, 255});
    Texture tex(4, 1, TextureFormat::Rgba8, red, {.smooth = false});
    auto draw = [&] {
        begin(r);
        r.drawQuad2D(
            {.x = 0, .y = 0, .width = 40, .height = 10, .texture = &tex, .colour = {1, 1, 1, 1}});
        r.endFrame();
        return r.readPixels();
    };
    draw();
    EXPECT_EQ(r.stats().textureUploads, 1);

    const std::uint8_t green[] = {0, 255, 0, 255}, blue[] = {0, 0, 255, 255};
    tex.updateRegion(1, 0, 1, 1, green, 1);
    tex.updateRegion(3, 0, 1, 1, blue, 1);
    Image img = draw();
    EXPECT_EQ(r.stats().textureUploads, 0);
    EXPECT_EQ(r.stats().textureRegionUploads, 1);
    expectPixel(img, 5, 5, 255, 0, 0);
    expectPixel(img, 15, 5, 0, 255, 0);
    expectPixel(img, 25, 5, 255, 0, 0);
    expectPixel(img, 35, 5, 0, 0, 255);

    // Replaced whole, or resized, it is sent whole again.
    tex.update(2, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    img = draw();
    EXPECT_EQ(r.stats().textureUploads, 1);
    EXPECT_EQ(r.stats().textureRegionUploads, 0);
    expectPixel(img, 15, 5, 0, 0, 255);
    EXPECT_THROW(tex.updateRegion(1, 0, 2, 1, green, 2), std::invalid_argument);
}

TEST_F(RendererTest, GpuCopiesOfDestroyedMeshesAndTexturesAreFreed) {
    Renderer& r = *renderer_;
    begin(r);
    r.endFrame();
    const int meshesBefore = r.stats().residentMeshes;
    const int texturesBefore = r.stats().residentTextures;
    {
        auto mesh = std::make_unique<Mesh>(shapes::box());
        Texture picture(1, 1, TextureFormat::Rgba8, {1, 2, 3, 4});
        Material m;
        m.texture = &picture;
        begin(r);
        r.drawMesh(*mesh, m, Mat4{});
        r.endFrame();
        EXPECT_EQ(r.stats().residentMeshes, meshesBefore + 1);
        EXPECT_EQ(r.stats().residentTextures, texturesBefore + 1);
    }
    begin(r);
    r.endFrame();
    EXPECT_EQ(r.stats().residentMeshes, meshesBefore);
    EXPECT_EQ(r.stats().residentTextures, texturesBefore);
}

TEST_F(RendererTest, FrustumCullingSkipsMeshesOutsideTheView) {
    Renderer& r = *renderer_;
    Mesh box = shapes::box();
    begin(r);
    r.drawMesh(box, Material{}, Mat4{});                                                  // ahead
    r.drawMesh(box, Material{}, Mat4::trs({0, 0, -20}, Quat::identity(), Vec3::one()));   // behind
    r.drawMesh(box, Material{}, Mat4::trs({100, 0, 0}, Quat::identity(), Vec3::one()));   // aside
    r.drawMesh(box, Material{}, Mat4::trs({0, 0, 2000}, Quat::identity(), Vec3::one()));  // far
    // Half inside the left edge: still drawn.
    r.drawMesh(box, Material{}, Mat4::trs({-4.6f, 0, 0}, Quat::identity(), Vec3::one()));
    r.endFrame();
    EXPECT_EQ(r.stats().meshesSubmitted, 5);
    EXPECT_EQ(r.stats().meshesDrawn, 2);
    EXPECT_EQ(r.stats().meshesCulled, 3);

    // Turning the camera around brings the one behind into view.
    Camera back = frontCamera();
    back.rotation = Quat::euler(0, 180, 0);
    r.beginFrame(kW, kH, kClear);
    r.setCamera(back);
    r.drawMesh(box, Material{}, Mat4::trs({0, 0, -20}, Quat::identity(), Vec3::one()));
    r.drawMesh(box, Material{}, Mat4{});
    r.endFrame();
    EXPECT_EQ(r.stats().meshesDrawn, 1);
}

TEST_F(RendererTest, QuadsLandOnTheirPixelRectInOrderAndClip) {
    Renderer& r = *renderer_;
    begin(r);
    r.drawQuad2D({.x = 10, .y = 20, .width = 30, .height = 15, .colour = {1, 0, 0, 1}});
    // Half-transparent green over the right half of the red one.
    r.drawQuad2D({.x = 25, .y = 20, .width = 30, .height = 15, .colour = {0, 1, 0, 0.5f}});
    // A glyph-like alpha texture: left texel opaque, right texel empty.
    Texture alpha(2, 1, TextureFormat::Alpha8, {255, 0}, {.smooth = false});
    r.drawQuad2D(
        {.x = 100, .y = 60, .width = 20, .height = 10, .texture = &alpha, .colour = {1, 1, 0, 1}});
    r.setScissor2D({.x = 0, .y = 80, .width = 5, .height = 20});
    r.drawQuad2D({.x = 0, .y = 80, .width = 40, .height = 20, .colour = {1, 1, 1, 1}});
    r.clearScissor2D();
    r.endFrame();
    Image img = r.readPixels();
    expectPixel(img, 10, 20, 255, 0, 0);  // top-left pixel of the rect
    expectPixel(img, 24, 34, 255, 0, 0);  // bottom edge, inside
    expectPixel(img, 9, 20, byte(0.1f), byte(0.2f), byte(0.3f));
    expectPixel(img, 24, 35, byte(0.1f), byte(0.2f), byte(0.3f));
    expectPixel(img, 30, 25, 128, 128, 0, 4);  // blended
    expectPixel(img, 50, 25, byte(0.05f), byte(0.6f), byte(0.15f), 4);
    expectPixel(img, 104, 65, 255, 255, 0);
    expectPixel(img, 115, 65, byte(0.1f), byte(0.2f), byte(0.3f));
    expectPixel(img, 2, 90, 255, 255, 255);
    expectPixel(img, 10, 90, byte(0.1f), byte(0.2f), byte(0.3f));
    EXPECT_EQ(r.stats().quads2D, 4);
}

// Below a render scale of 1 the scene is drawn small and stretched over the viewport; the
// 2D quads still land on their own pixels, edges sharp.
TEST_F(RendererTest, AScaledSceneFillsTheViewportWhileQuadsStaySharp) {
    Renderer& r = *renderer_;
    Mesh box = shapes::box({2, 2, 2}, Colour{0.8f, 0.4f, 0.2f});
    Material unlit;
    unlit.unlit = true;
    auto frame = [&] {
        begin(r);
        r.drawMesh(box, unlit, Mat4{});
        r.drawQuad2D({.x = 10, .y = 20, .width = 1, .height = 30, .colour = {1, 1, 1, 1}});
        r.endFrame();
        return r.readPixels();
    };
    r.setRenderScale(0.5f);
    const Image img = frame();
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    EXPECT_EQ(r.stats().sceneWidth, kW / 2);
    EXPECT_EQ(r.stats().sceneHeight, kH / 2);
    expectPixel(img, kW / 2, kH / 2, byte(0.8f), byte(0.4f), byte(0.2f));
    expectPixel(img, kW - 1, kH - 1, byte(0.1f), byte(0.2f), byte(0.3f));
    expectPixel(img, 10, 30, 255, 255, 255, 0);
    expectPixel(img, 9, 30, byte(0.1f), byte(0.2f), byte(0.3f), 1);
    expectPixel(img, 11, 30, byte(0.1f), byte(0.2f), byte(0.3f), 1);

    // Out of range it clamps, nonsense means full size; back at 1 the viewport is drawn.
    r.setRenderScale(0.01f);
    EXPECT_EQ(r.renderScale(), Renderer::kMinRenderScale);
    r.setRenderScale(std::nanf(""));
    EXPECT_EQ(r.renderScale(), 1.0f);
    frame();
    EXPECT_EQ(r.stats().sceneWidth, kW);
}

TEST_F(RendererTest, ScreenshotPngReloadsWithTheFrameSizeAndRowsTopFirst) {
    Renderer& r = *renderer_;
    begin(r);
    r.drawQuad2D({.x = 0, .y = 0, .width = float(kW), .height = 10, .colour = {1, 0, 0, 1}});
    r.endFrame();
    Image shot = r.readPixels();
    auto path = std::filesystem::temp_directory_path() /
                ("ardun_shot_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(writePng(path.string(), shot, &error)) << error;
    auto loaded = loadImageFile(path.string(), &error);
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->width, kW);
    EXPECT_EQ(loaded->height, kH);
    expectPixel(*loaded, 5, 2, 255, 0, 0);
    expectPixel(*loaded, 5, kH - 2, byte(0.1f), byte(0.2f), byte(0.3f));
}

TEST_F(RendererTest, LightsParticlesAndLinesShowUp) {
    Renderer& r = *renderer_;
    const int cx = kW / 2, cy = kH / 2;
    // A grey wall lit only by a red point light in front of it.
    Mesh wall = shapes::box({20, 20, 1}, Colour{1, 1, 1});
    Lighting dark;
    dark.sunIntensity = 0;
    dark.ambient = Colour::black();
    dark.lights.push_back({.position = {0, 0, -2}, .colour = {1, 0, 0, 1}, .range = 5});
    dark.lights.push_back({.enabled = false, .position = {0, 0, -2}, .colour = {0, 1, 0, 1}});
    r.beginFrame(kW, kH, kClear);
    r.setCamera(frontCamera());
    r.setLighting(dark);
    r.drawMesh(wall, Material{}, Mat4::trs({0, 0, 0.5f}, Quat::identity(), Vec3::one()));
    r.endFrame();
    Image lit = r.readPixels();
    // Two metres into a five-metre range: (1 - 2/5)² of full red.
    EXPECT_NEAR(lit.at(cx, cy)[0], byte(0.36f), 3);
    EXPECT_LT(lit.at(cx, cy)[1], 5);
    EXPECT_LT(lit.at(2, 2)[0], lit.at(cx, cy)[0]) << "falls off away from the light";

    // A spot pointing away leaves the wall dark.
    dark.lights[0].type = LightType::Spot;
    dark.lights[0].direction = {0, 0, -1};
    r.beginFrame(kW, kH, kClear);
    r.setCamera(frontCamera());
    r.setLighting(dark);
    r.drawMesh(wall, Material{}, Mat4::trs({0, 0, 0.5f}, Quat::identity(), Vec3::one()));
    r.endFrame();
    EXPECT_LT(r.readPixels().at(cx, cy)[0], 5);

    ParticleSettings s;
    s.startSpeed = 0;
    s.startSize = 2;
    s.endSize = 2;
    s.startColour = s.endColour = Colour{0, 1, 0, 1};
    ParticleSystem sparks(s);
    sparks.emit(1);
    begin(r);
    r.drawParticles(sparks);
    r.drawLine({-10, 1, 0}, {20, 0, 0}, Colour{0, 0, 1, 1});
    r.endFrame();
    Image img = r.readPixels();
    EXPECT_EQ(r.stats().particlesDrawn, 1);
    EXPECT_GT(img.at(cx, cy)[1], 200) << "additive green dot at the emitter";
    // The line at y = 1 on the z = 0 plane: 1 / tan(30°) / 5 of the half-height above centre.
    int lineY = cy - int(std::round(1.0f / (5 * std::tan(30 * kDeg2Rad)) * (kH / 2.0f)));
    bool found = false;
    for (int y = lineY - 1; y <= lineY + 1; ++y) found |= img.at(10, y)[2] > 200;
    EXPECT_TRUE(found) << "blue debug line near row " << lineY;
}

TEST_F(RendererTest, WindowReportsSizesAndDriver) {
    EXPECT_EQ(window_->width(), kW);
    EXPECT_EQ(window_->height(), kH);
    EXPECT_GE(window_->drawableWidth(), kW);
    EXPECT_FALSE(window_->videoDriver().empty());
    int events = 0;
    window_->pollEvents([&](const void* e) { events += e != nullptr; });
    EXPECT_FALSE(window_->closeRequested());
    window_->swap();
}

}  // namespace
}  // namespace ardun
