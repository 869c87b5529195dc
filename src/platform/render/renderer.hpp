// The OpenGL 3.3 renderer. A frame is collected between beginFrame() and endFrame() and
// drawn at endFrame(): opaque meshes, then transparent meshes and particles (far first),
// then debug lines over everything, then the 2D quads in submission order.
//
//   renderer->beginFrame(window->drawableWidth(), window->drawableHeight(), sky);
//   renderer->setCamera(camera);
//   renderer->setLighting(lighting);
//   renderer->drawMesh(mesh, material, Mat4::trs(pos, rot, scale));
//   renderer->drawQuad2D({.x = 10, .y = 10, .width = 64, .height = 64});
//   renderer->endFrame();
//   Image shot = renderer->readPixels();   // before Window::swap()
//   window->swap();
//
// Everything handed in by pointer or reference (meshes, textures, particle systems) must
// stay alive until endFrame() returns. A Renderer needs the window's GL context to be
// current and must be destroyed before the window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/colour.hpp"
#include "platform/core/math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/image.hpp"
#include "platform/render/lighting.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/particles.hpp"
#include "platform/render/texture.hpp"

namespace ardun {

// Pixel rectangle, origin at the top-left of the viewport.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct Quad2D {
    float x = 0, y = 0, width = 0, height = 0;  // pixels, origin top-left
    const Texture* texture = nullptr;           // none: a plain coloured quad
    Vec2 uvMin{0, 0};                           // uv (0, 0) is the image's top-left
    Vec2 uvMax{1, 1};
    Colour colour = Colour::white();  // tint, alpha included
};

// Counters of the last completed frame.
struct RenderStats {
    int meshesSubmitted = 0;
    int meshesDrawn = 0;
    int meshesCulled = 0;
    int particleSystemsDrawn = 0;
    int particlesDrawn = 0;
    int lines = 0;
    int quads2D = 0;
    int drawCalls = 0;
    int meshUploads = 0;
    int textureUploads = 0;        // whole textures
    int textureRegionUploads = 0;  // textures brought up to date by their changed regions
    // Meshes and textures held on the GPU; copies of destroyed ones are freed next frame.
    int residentMeshes = 0;
    int residentTextures = 0;
};

class Renderer {
  public:
    // Needs a current GL 3.3 core context (Window::open makes one). Returns null and fills
    // `error` when the shaders cannot be built.
    static std::unique_ptr<Renderer> create(std::string* error = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void beginFrame(int viewportWidth, int viewportHeight, Colour clearColour);
    void setCamera(const Camera& camera);
    void setLighting(const Lighting& lighting);

    // Culled against the camera's view by the mesh's bounds() when the frame is drawn.
    void drawMesh(const Mesh& mesh, const Material& material, const Mat4& model);
    // Camera-facing quads; a texture replaces the default soft round dot.
    void drawParticles(const ParticleSystem& system, const Texture* texture = nullptr);
    // A line from `start` to `start + vector`, drawn over the 3D scene for this frame.
    void drawLine(Vec3 start, Vec3 vector, Colour colour);

    // Clips the 2D quads submitted after it; clearScissor2D() ends clipping.
    void setScissor2D(const PixelRect& rect);
    void clearScissor2D();
    void drawQuad2D(const Quad2D& quad);

    void endFrame();

    // Waits until the GPU has finished every command issued so far (for timing).
    void finish();

    // The pixels of the frame just drawn (call before swapping), rows top first.
    Image readPixels() const;

    const RenderStats& stats() const { return stats_; }
    const Camera& camera() const;

    struct State;

  private:
    Renderer();
    std::unique_ptr<State> state_;
    RenderStats stats_;
};

}  // namespace ardun
