/*
 * Records what a frame should show and draws it with OpenGL in one go at the end. Between
 * beginFrame and endFrame the draw calls just fill lists in State; endFrame then culls and sorts
 * them and runs the passes: opaque meshes, transparent meshes mixed with particles, lines, and 2D
 * quads. Meshes and textures are mirrored on the GPU in maps keyed by resource id, and are
 * uploaded when first drawn or when their version has changed. Ids released by their owners are
 * freed at the next beginFrame. All of this needs the renderer's GL context to be current on the
 * calling thread, including destruction.
 */
#include "platform/render/renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/render/gpu_resource.hpp"
#include "platform/render/shader_sources.hpp"

namespace ardun {

namespace {

// Returns 0 on failure, which is not a valid shader name, after putting the driver's log into
// `error` and deleting the shader object.
GLuint compile(GLenum type, const char* source, std::string& error) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Builds a program from two sources, or returns 0 with the reason in `error`. Whatever was created
// before a failing step is deleted on the way out.
GLuint link(const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are still attached, so this just marks them; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Attribute layout of a dynamic vertex buffer: (location, float count) pairs in order.
void describeAttributes(std::initializer_list<std::pair<GLuint, int>> attributes) {
    // For the mesh layout of 3, 3, 4 and 2 floats the stride is 12 floats, or 48 bytes, and the
    // attributes start at floats 0, 3, 6 and 10.
    int stride = 0;
    for (auto& a : attributes) stride += a.second;
    std::size_t offset = 0;
    for (auto& [location, count] : attributes) {
        glEnableVertexAttribArray(location);
        // GL records the currently bound array buffer in the currently bound vertex array, so the
        // caller must have bound both.
        glVertexAttribPointer(location, count, GL_FLOAT, GL_FALSE, GLsizei(stride * sizeof(float)),
                              reinterpret_cast<const void*>(offset * sizeof(float)));
        offset += std::size_t(count);
    }
}

// A point p is on the inner side when dot(n, p) + d >= 0. The normal is not unit length, so that
// value tells the side but is not a distance.
struct Plane {
    Vec3 n;
    float d;
};

// A point is inside the view when each of its clip coordinates x, y and z lies between -w and w.
// Each bound is a plane in world space, found by adding a row of the matrix to the w row or
// subtracting it: x >= -w gives row 3 plus row 0.
std::array<Plane, 6> frustumPlanes(const Mat4& clip) {
    auto row = [&](int i) {
        // The matrix is stored column by column, so the elements of one row are 4 apart.
        return std::array<float, 4>{clip.m[i], clip.m[4 + i], clip.m[8 + i], clip.m[12 + i]};
    };
    auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<Plane, 6> planes;
    auto make = [](const std::array<float, 4>& a, const std::array<float, 4>& b, float s) {
        return Plane{{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]}, a[3] + s * b[3]};
    };
    planes[0] = make(r3, r0, 1);
    planes[1] = make(r3, r0, -1);
    planes[2] = make(r3, r1, 1);
    planes[3] = make(r3, r1, -1);
    planes[4] = make(r3, r2, 1);
    planes[5] = make(r3, r2, -1);
    return planes;
}

// The world-space box around a local box moved by `model`.
void worldBox(const MeshBounds& local, const Mat4& model, Vec3& center, Vec3& extents) {
    Vec3 c = local.center(), e = local.extents();
    center = model.transformPoint(c);
    const float* m = model.m;
    // Absolute values make every axis of the turned box add to its reach. After a quarter turn
    // about y, extents of (1, 2, 3) become (3, 2, 1). The result encloses the turned box and may
    // be larger than it.
    extents = {std::abs(m[0]) * e.x + std::abs(m[4]) * e.y + std::abs(m[8]) * e.z,
               std::abs(m[1]) * e.x + std::abs(m[5]) * e.y + std::abs(m[9]) * e.z,
               std::abs(m[2]) * e.x + std::abs(m[6]) * e.y + std::abs(m[10]) * e.z};
}

// Rejects a box only if it lies wholly outside one plane. A box near a corner of the view can pass
// although it is not visible, which costs a draw but loses nothing.
bool boxVisible(const std::array<Plane, 6>& planes, Vec3 center, Vec3 extents) {
    for (const Plane& p : planes) {
        float d = dot(p.n, center) + p.d;
        // The box's reach along the plane normal. It scales with the normal's length just as `d`
        // does, so the unnormalised planes compare correctly.
        float r =
            std::abs(p.n.x) * extents.x + std::abs(p.n.y) * extents.y + std::abs(p.n.z) * extents.z;
        if (d + r < 0) return false;
    }
    return true;
}

// Keeps normals perpendicular to their surface when the model matrix scales unevenly.
std::array<float, 9> normalMatrix(const Mat4& model) {
    Mat4 inv = model.inverse();
    // Transpose of the inverse's upper 3x3, column-major.
    return {inv.m[0], inv.m[4], inv.m[8], inv.m[1], inv.m[5],
            inv.m[9], inv.m[2], inv.m[6], inv.m[10]};
}

// The GPU copy of one mesh. `version` is the mesh version last examined, and `valid` tells whether
// its indices passed the check, so an entry can exist without buffers.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    std::uint64_t version = 0;
    bool valid = false;
};

// The GPU copy of one texture; version 0 means that nothing has been uploaded into it yet.
struct GpuTexture {
    GLuint name = 0;
    std::uint64_t version = 0;
    int width = 0, height = 0;  // of the storage last made
    bool alpha = false;
};

// The mesh is held by pointer and read in endFrame, so it must stay alive and in place until then.
// Material and matrix are copies and may change after submission.
struct MeshDraw {
    const Mesh* mesh;
    Material material;
    Mat4 model;
    float depth = 0;  // distance of the bounds centre from the camera
};

// The system is also read in endFrame, so what is drawn is its state at that moment, not at
// submission.
struct ParticleDraw {
    const ParticleSystem* system;
    const Texture* texture;
    float depth = 0;
};

// A run of consecutive quads that share a texture and a clip and can go out in one draw call.
struct QuadBatch {
    const Texture* texture;
    std::optional<PixelRect> scissor;
    int first = 0;  // in quads
    int count = 0;
};

// Each program's uniform locations, looked up once when the program is made.
struct MeshUniforms {
    // findUniforms fills these by position, so the order here and there must be changed together.
    GLint model, viewProj, normalMatrix, colour, emission, unlit, hasTexture, texture,
        cameraPosition, sunDirection, sunColour, ambient, fog, fogColour, fogRange, lightCount,
        lightPositionRange, lightColourType, lightDirectionCos;
};
struct ParticleUniforms {
    GLint viewProj, hasTexture, texture;
};
struct LineUniforms {
    GLint viewProj;
};
struct QuadUniforms {
    GLint viewport, texture;
};

// What the passes of one frame share: where the camera is and what it sees.
struct FrameView {
    Mat4 viewProj;
    std::array<Plane, 6> planes;
    Vec3 eye, right, up, forward;
};

}  // namespace

// Holds the GL objects and copies that last as long as the renderer, next to the lists that
// beginFrame empties. Camera and lighting belong to neither: they stay as set until replaced.
struct Renderer::State {
    GLuint meshProgram = 0, particleProgram = 0, lineProgram = 0, quadProgram = 0;
    MeshUniforms mu{};
    ParticleUniforms pu{};
    LineUniforms lu{};
    QuadUniforms qu{};
    GLuint dynamicVao = 0, dynamicVbo = 0;  // particles, lines and quads share one stream
    GLuint quadIndexBuffer = 0;
    int quadIndexCapacity = 0;  // in quads
    GLuint whiteTexture = 0;

    std::unordered_map<std::uint64_t, GpuMesh> meshes;
    std::unordered_map<std::uint64_t, GpuTexture> textures;
    // Ids of meshes already reported, so that one drawn each frame does not flood the log.
    std::vector<std::uint64_t> invalidLogged;
    std::vector<GLenum> glErrorsLogged;

    int viewportWidth = 1, viewportHeight = 1;
    Colour clearColour;
    Camera camera;
    Lighting lighting;
    std::vector<MeshDraw> meshDraws;
    std::vector<ParticleDraw> particleDraws;
    std::vector<float> lineVertices;
    std::vector<float> quadVertices;
    std::vector<QuadBatch> quadBatches;
    std::optional<PixelRect> scissor;
    RenderStats building;
    // Shared by mesh uploads and particle quads. Its contents last only until the next user, so
    // they must be sent to GL before another upload can run.
    std::vector<float> scratch;

    void freeReleased();
    const GpuMesh* upload(const Mesh& mesh, RenderStats& stats);
    GLuint bindTexture(const Texture* texture, RenderStats& stats);
    void ensureQuadIndices(int quads);
    void streamVertices(const std::vector<float>& data,
                        std::initializer_list<std::pair<GLuint, int>> layout);
    void findUniforms();

    // The passes of a frame, in order.
    FrameView frameView() const;
    void clearTarget() const;
    void cull(const FrameView& view, std::vector<MeshDraw*>& opaque,
              std::vector<MeshDraw*>& transparent, RenderStats& st);
    void setFrameUniforms(const FrameView& view) const;
    void drawOpaque(const std::vector<MeshDraw*>& opaque, RenderStats& st);
    void drawTransparent(const FrameView& view, const std::vector<MeshDraw*>& transparent,
                         RenderStats& st);
    void drawParticleSystem(const FrameView& view, const ParticleDraw& pd, RenderStats& st);
    void drawLines(const FrameView& view, RenderStats& st);
    void draw2D(RenderStats& st);
    void reportGlErrors();

    void drawMesh(const MeshDraw& d, RenderStats& st);
};

// The released list does not tell meshes from textures, so each id is looked up in both maps. An
// id that was never drawn is in neither and is skipped.
void Renderer::State::freeReleased() {
    for (std::uint64_t id : detail::takeReleasedResources()) {
        if (auto it = meshes.find(id); it != meshes.end()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ebo);
            meshes.erase(it);
        }
        if (auto it = textures.find(id); it != textures.end()) {
            glDeleteTextures(1, &it->second.name);
            textures.erase(it);
        }
    }
}

// Brings the GPU copy up to date and returns it, or null if the mesh cannot be drawn. The pointer
// leads into the map, where it survives later insertions but not the erasing of its entry.
const GpuMesh* Renderer::State::upload(const Mesh& mesh, RenderStats& stats) {
    GpuMesh& gpu = meshes[mesh.id()];
    // Nothing changed since the last look, so the earlier verdict still holds, including a
    // refusal.
    if (gpu.vao && gpu.version == mesh.version()) return gpu.valid ? &gpu : nullptr;
    gpu.version = mesh.version();
    const auto& pos = mesh.positions();
    const auto& idx = mesh.indices();
    const std::size_t n = pos.size();
    gpu.valid = !idx.empty() && idx.size() % 3 == 0 &&
                std::all_of(idx.begin(), idx.end(), [&](std::uint32_t i) { return i < n; });
    if (!gpu.valid) {
        // Reported once per mesh: a bad index would make the GPU read past the vertices.
        if (!idx.empty() && std::find(invalidLogged.begin(), invalidLogged.end(), mesh.id()) ==
                                invalidLogged.end()) {
            invalidLogged.push_back(mesh.id());
            logLine("Renderer: skipping mesh " + std::to_string(mesh.id()) +
                    ": triangle indices out of range or incomplete");
        }
        return nullptr;
    }
    // The GL objects are made once per mesh, and later versions refill the same buffers.
    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ebo);
    }
    const auto& nor = mesh.normals();
    const auto& col = mesh.colours();
    const auto& uv = mesh.uvs();
    // Twelve floats per vertex: position, normal, colour and texture coordinates. A channel
    // shorter than the positions is filled with an upward normal, white or zero.
    scratch.resize(n * 12);
    float* out = scratch.data();
    for (std::size_t i = 0; i < n; ++i, out += 12) {
        Vec3 p = pos[i];
        Vec3 nn = i < nor.size() ? nor[i] : Vec3{0, 1, 0};
        Colour c = i < col.size() ? col[i] : Colour::white();
        Vec2 t = i < uv.size() ? uv[i] : Vec2{};
        float v[12] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, c.r, c.g, c.b, c.a, t.x, t.y};
        std::copy(v, v + 12, out);
    }
    // The vertex array has to be bound first, because it records both the attribute layout and the
    // index buffer bound below.
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch.size() * sizeof(float)), scratch.data(),
                 GL_STATIC_DRAW);
    describeAttributes({{0, 3}, {1, 3}, {2, 4}, {3, 2}});
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(std::uint32_t)),
                 idx.data(), GL_STATIC_DRAW);
    // Unbound so that a later bind of some other index buffer cannot change this mesh's vertex
    // array.
    glBindVertexArray(0);
    gpu.indexCount = GLsizei(idx.size());
    ++stats.meshUploads;
    return &gpu;
}

// Binds a texture to unit 0, uploading what is missing, and falls back to a single white texel
// when there is none.
GLuint Renderer::State::bindTexture(const Texture* texture, RenderStats& stats) {
    glActiveTexture(GL_TEXTURE0);
    if (!texture || texture->id() == 0) {
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        return whiteTexture;
    }
    GpuTexture& gpu = textures[texture->id()];
    if (!gpu.name) glGenTextures(1, &gpu.name);
    glBindTexture(GL_TEXTURE_2D, gpu.name);
    const bool alpha = texture->format() == TextureFormat::Alpha8;
    // Regions suffice if a copy exists, is no older than baseVersion, and has the same size and
    // format. With our copy at 5, a base of 3 and the texture at 7, regions marked 6 or 7 are
    // sent; a base of 6 would force a full upload.
    if (gpu.version != texture->version() && gpu.version != 0 &&
        gpu.version >= texture->baseVersion() && gpu.width == texture->width() &&
        gpu.height == texture->height() && gpu.alpha == alpha) {
        // Only regions changed since our copy (a glyph added to an atlas): send just those.
        const std::size_t bpp = alpha ? 1 : 4;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The source is a window within the full image, so GL must step a whole texture row from
        // one line of the region to the next.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, texture->width());
        for (const Texture::Region& r : texture->regions()) {
            if (r.version <= gpu.version) continue;
            // The region's first pixel: in a one-byte atlas 256 wide, x 10 and y 2 give byte 522.
            const std::uint8_t* first =
                texture->pixels().data() + (std::size_t(r.y) * texture->width() + r.x) * bpp;
            glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, alpha ? GL_RED : GL_RGBA,
                            GL_UNSIGNED_BYTE, first);
        }
        // This is context-wide state; left set, it would give later uploads of other widths the
        // wrong row step.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gpu.version = texture->version();
        ++stats.textureRegionUploads;
    }
    // Taken for a first upload and for a change that regions could not cover. After a region
    // update the versions already match, so this is passed over.
    if (gpu.version != texture->version()) {
        gpu.version = texture->version();
        gpu.width = texture->width();
        gpu.height = texture->height();
        gpu.alpha = alpha;
        // Rows of one-byte pixels need not be a multiple of four bytes long, which GL would assume
        // by default.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, texture->width(),
                     texture->height(), 0, alpha ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                     texture->pixels().data());
        // An Alpha8 texture is stored in the red channel but read as white with that value as
        // alpha. The swizzle is set for colour textures too, since the same GL texture may have
        // held the other format before.
        GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        if (alpha) {
            GLint a[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            std::copy(a, a + 4, swizzle);
        }
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        GLint filter = texture->options().smooth ? GL_LINEAR : GL_NEAREST;
        GLint wrap = texture->options().repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        // No mipmaps are made, and GL's default minifying filter expects them, so one that does
        // without must be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        ++stats.textureUploads;
    }
    return gpu.name;
}

void Renderer::State::ensureQuadIndices(int quads) {
    if (quads <= quadIndexCapacity) return;
    // At least doubles, so a slowly growing count does not rebuild the buffer each time. From
    // 1024, a need for 1500 gives 2048 and a need for 5000 gives 5000.
    quadIndexCapacity = std::max(quads, quadIndexCapacity * 2);
    std::vector<std::uint32_t> idx;
    idx.reserve(std::size_t(quadIndexCapacity) * 6);
    for (std::uint32_t q = 0; q < std::uint32_t(quadIndexCapacity); ++q) {
        std::uint32_t b = q * 4;
        // Two triangles per quad over its four vertices: quad 2 uses 8, 9, 10 and 8, 10, 11. The
        // pattern does not depend on the contents, so particles and 2D quads share it.
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    glBindVertexArray(dynamicVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(std::uint32_t)),
                 idx.data(), GL_DYNAMIC_DRAW);
}

// Replaces the shared stream's contents and layout, so each pass must draw its data before the
// next one calls this. The dynamic vertex array stays bound for the draw that follows.
void Renderer::State::streamVertices(const std::vector<float>& data,
                                     std::initializer_list<std::pair<GLuint, int>> layout) {
    glBindVertexArray(dynamicVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
    // Orphan the old storage so the driver need not wait for earlier draws from it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(data.size() * sizeof(float)), data.data());
    // The layouts use different numbers of attributes. One left enabled from an earlier pass would
    // be read with a stride and offset that no longer fit the data.
    for (GLuint i = 0; i < 4; ++i) glDisableVertexAttribArray(i);
    describeAttributes(layout);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
}

void Renderer::State::findUniforms() {
    // Returns a lookup tied to one program. A name that the linked program does not use gives -1,
    // which GL ignores when the uniform is set.
    auto in = [](GLuint program) {
        return [program](const char* name) { return glGetUniformLocation(program, name); };
    };
    auto loc = in(meshProgram);
    mu = {loc("uModel"),
          loc("uViewProj"),
          loc("uNormalMatrix"),
          loc("uColour"),
          loc("uEmission"),
          loc("uUnlit"),
          loc("uHasTexture"),
          loc("uTexture"),
          loc("uCameraPosition"),
          loc("uSunDirection"),
          loc("uSunColour"),
          loc("uAmbient"),
          loc("uFog"),
          loc("uFogColour"),
          loc("uFogRange"),
          loc("uLightCount"),
          loc("uLightPositionRange"),
          loc("uLightColourType"),
          loc("uLightDirectionCos")};
    auto particle = in(particleProgram);
    pu = {particle("uViewProj"), particle("uHasTexture"), particle("uTexture")};
    lu = {in(lineProgram)("uViewProj")};
    auto quad = in(quadProgram);
    qu = {quad("uViewport"), quad("uTexture")};
}

Renderer::Renderer() : state_(std::make_unique<State>()) {}

// Returns null if a program cannot be built. The partly filled renderer is then destroyed
// normally, as GL ignores the name 0 in delete calls.
std::unique_ptr<Renderer> Renderer::create(std::string* error) {
    std::unique_ptr<Renderer> r(new Renderer());
    State& s = *r->state_;
    std::string message;
    s.meshProgram = link(shaders::kMeshVertex, shaders::kMeshFragment, message);
    // Each program is linked only if the one before succeeded, so `message` keeps the first
    // failure and a zero quadProgram stands for a failure anywhere in the chain.
    if (s.meshProgram)
        s.particleProgram = link(shaders::kParticleVertex, shaders::kParticleFragment, message);
    if (s.particleProgram)
        s.lineProgram = link(shaders::kLineVertex, shaders::kLineFragment, message);
    if (s.lineProgram) s.quadProgram = link(shaders::kQuadVertex, shaders::kQuadFragment, message);
    if (!s.quadProgram) {
        if (error) *error = message;
        return nullptr;
    }
    s.findUniforms();

    glGenVertexArrays(1, &s.dynamicVao);
    glGenBuffers(1, &s.dynamicVbo);
    glGenBuffers(1, &s.quadIndexBuffer);
    s.ensureQuadIndices(1024);
    glBindVertexArray(0);

    glGenTextures(1, &s.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, s.whiteTexture);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return r;
}

// Frees the GPU copies of meshes and textures whose owners may still be alive; those objects hold
// no GL names themselves.
Renderer::~Renderer() {
    State& s = *state_;
    for (auto& [id, m] : s.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    for (auto& [id, t] : s.textures) glDeleteTextures(1, &t.name);
    glDeleteTextures(1, &s.whiteTexture);
    glDeleteBuffers(1, &s.dynamicVbo);
    glDeleteBuffers(1, &s.quadIndexBuffer);
    glDeleteVertexArrays(1, &s.dynamicVao);
    for (GLuint p : {s.meshProgram, s.particleProgram, s.lineProgram, s.quadProgram})
        glDeleteProgram(p);
}

const Camera& Renderer::camera() const { return state_->camera; }

// Starts a new recording. Sizes are raised to at least 1, since the aspect ratio divides by the
// height.
void Renderer::beginFrame(int viewportWidth, int viewportHeight, Colour clearColour) {
    State& s = *state_;
    s.viewportWidth = std::max(viewportWidth, 1);
    s.viewportHeight = std::max(viewportHeight, 1);
    s.clearColour = clearColour;
    s.meshDraws.clear();
    s.particleDraws.clear();
    s.lineVertices.clear();
    s.quadVertices.clear();
    s.quadBatches.clear();
    s.scissor.reset();
    s.building = RenderStats{};
    // Runs after the lists are emptied and before anything new is uploaded, so no draw of this
    // frame can be using a buffer freed here.
    s.freeReleased();
}

void Renderer::setCamera(const Camera& camera) { state_->camera = camera; }

void Renderer::setLighting(const Lighting& lighting) { state_->lighting = lighting; }

// Only records the draw. Culling, upload and GL calls wait for endFrame, so submission order does
// not decide the order of drawing.
void Renderer::drawMesh(const Mesh& mesh, const Material& material, const Mat4& model) {
    state_->meshDraws.push_back({&mesh, material, model, 0});
    ++state_->building.meshesSubmitted;
}

void Renderer::drawParticles(const ParticleSystem& system, const Texture* texture) {
    // An empty system would cost a sort entry and state changes for nothing.
    if (system.aliveCount() == 0) return;
    state_->particleDraws.push_back({&system, texture, 0});
}

void Renderer::drawLine(Vec3 start, Vec3 vector, Colour c) {
    Vec3 end = start + vector;
    // Two vertices of 7 floats each, position then colour; drawLines relies on this count.
    state_->lineVertices.insert(
        state_->lineVertices.end(),
        {start.x, start.y, start.z, c.r, c.g, c.b, c.a, end.x, end.y, end.z, c.r, c.g, c.b, c.a});
    ++state_->building.lines;
}

// Applies to quads submitted from now on. Those already recorded keep the clip stored in their
// batch.
void Renderer::setScissor2D(const PixelRect& rect) { state_->scissor = rect; }

void Renderer::clearScissor2D() { state_->scissor.reset(); }

// Quads are never reordered, so later ones cover earlier ones. Textures A, A, B, A give three
// batches with 2, 1 and 1 quads.
void Renderer::drawQuad2D(const Quad2D& q) {
    State& s = *state_;
    auto sameScissor = [](const std::optional<PixelRect>& a, const std::optional<PixelRect>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a ||
               (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height);
    };
    if (s.quadBatches.empty() || s.quadBatches.back().texture != q.texture ||
        !sameScissor(s.quadBatches.back().scissor, s.scissor)) {
        // A quad takes 32 floats, four vertices of 8, so this is the number of quads recorded so
        // far.
        int first = int(s.quadVertices.size() / 32);
        s.quadBatches.push_back({q.texture, s.scissor, first, 0});
    }
    ++s.quadBatches.back().count;
    const Colour c = q.colour;
    const float x0 = q.x, y0 = q.y, x1 = q.x + q.width, y1 = q.y + q.height;
    // The corners go round the rectangle, as the index pattern in ensureQuadIndices needs to form
    // two triangles that fill it.
    s.quadVertices.insert(s.quadVertices.end(),
                          {x0, y0, q.uvMin.x, q.uvMin.y, c.r, c.g, c.b, c.a,  //
                           x0, y1, q.uvMin.x, q.uvMax.y, c.r, c.g, c.b, c.a,  //
                           x1, y1, q.uvMax.x, q.uvMax.y, c.r, c.g, c.b, c.a,  //
                           x1, y0, q.uvMax.x, q.uvMin.y, c.r, c.g, c.b, c.a});
    ++s.building.quads2D;
}

FrameView Renderer::State::frameView() const {
    FrameView v;
    const float aspect = float(viewportWidth) / float(viewportHeight);
    const Mat4 view = camera.viewMatrix();
    // The view matrix acts first and then the projection, so the planes taken from the product are
    // in world space.
    v.viewProj = camera.projectionMatrix(aspect) * view;
    v.planes = frustumPlanes(v.viewProj);
    v.eye = camera.position;
    v.right = camera.right();
    v.up = camera.up();
    v.forward = camera.forward();
    return v;
}

void Renderer::State::clearTarget() const {
    glViewport(0, 0, viewportWidth, viewportHeight);
    // Clearing obeys the scissor test and the depth mask, so both are reset first, or parts of the
    // old image or depth could remain.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(clearColour.r, clearColour.g, clearColour.b, clearColour.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Meshes outside the view are culled; the rest split into opaque (front to back) and
// transparent (back to front).
void Renderer::State::cull(const FrameView& view, std::vector<MeshDraw*>& opaque,
                           std::vector<MeshDraw*>& transparent, RenderStats& st) {
    // The pointers collected here lead into meshDraws, which must not grow or be reordered until
    // the passes are done.
    for (MeshDraw& d : meshDraws) {
        Vec3 center, extents;
        // Uses the bounds stored in the mesh. If vertices moved and the bounds were not refitted,
        // a visible mesh can be culled.
        worldBox(d.mesh->bounds(), d.model, center, extents);
        if (!boxVisible(view.planes, center, extents)) {
            ++st.meshesCulled;
            continue;
        }
        d.depth = distance(center, view.eye);
        (d.material.transparent ? transparent : opaque).push_back(&d);
    }
    // Near meshes first lets the depth test discard hidden pixels early. Blending needs the
    // reverse, as each layer mixes with what is already behind it.
    std::sort(opaque.begin(), opaque.end(),
              [](const MeshDraw* a, const MeshDraw* b) { return a->depth < b->depth; });
    std::sort(transparent.begin(), transparent.end(),
              [](const MeshDraw* a, const MeshDraw* b) { return a->depth > b->depth; });
}

// The mesh program's frame-wide uniforms: camera, sun, ambient light, fog and the lights
// nearest the camera.
void Renderer::State::setFrameUniforms(const FrameView& view) const {
    const Lighting& L = lighting;
    const MeshUniforms& u = mu;
    const Vec3 eye = view.eye;
    // Uniforms are set on the program in use and stay with it, so these values hold for all mesh
    // draws of the frame, even when particles switch programs in between.
    glUseProgram(meshProgram);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, view.viewProj.m);
    glUniform1i(u.texture, 0);
    glUniform3f(u.cameraPosition, eye.x, eye.y, eye.z);
    Vec3 sun = L.sunDirection.normalized();
    glUniform3f(u.sunDirection, sun.x, sun.y, sun.z);
    // Colour and intensity are multiplied here, so the shader gets a single value per light; the
    // local lights below are treated alike.
    glUniform3f(u.sunColour, L.sunColour.r * L.sunIntensity, L.sunColour.g * L.sunIntensity,
                L.sunColour.b * L.sunIntensity);
    glUniform3f(u.ambient, L.ambient.r, L.ambient.g, L.ambient.b);
    glUniform1i(u.fog, L.fog ? 1 : 0);
    glUniform3f(u.fogColour, L.fogColour.r, L.fogColour.g, L.fogColour.b);
    glUniform2f(u.fogRange, L.fogStart, L.fogEnd);
    std::vector<const Light*> lights;
    for (const Light& l : L.lights)
        if (l.enabled && l.intensity > 0 && l.range > 0) lights.push_back(&l);
    // Squared distances order the lights the same way without a root. Of 20 usable lights, the 16
    // nearest the camera remain.
    std::sort(lights.begin(), lights.end(), [&](const Light* a, const Light* b) {
        return (a->position - eye).lengthSquared() < (b->position - eye).lengthSquared();
    });
    if (lights.size() > std::size_t(Lighting::kMaxLights)) lights.resize(Lighting::kMaxLights);
    std::vector<float> posRange, colourType, dirCos;
    for (const Light* l : lights) {
        Vec3 dir = l->direction.normalized();
        // The angle is that of the full cone, so half of it is measured from the axis: 30 degrees
        // gives cos 15, about 0.966.
        float cosHalf = std::cos(std::clamp(l->spotAngle, 0.0f, 179.0f) * 0.5f * kDeg2Rad);
        // Each light takes four floats in each of three arrays, and the same position in all of
        // them belongs to the same light.
        posRange.insert(posRange.end(), {l->position.x, l->position.y, l->position.z, l->range});
        colourType.insert(colourType.end(),
                          {l->colour.r * l->intensity, l->colour.g * l->intensity,
                           l->colour.b * l->intensity, l->type == LightType::Spot ? 1.0f : 0.0f});
        dirCos.insert(dirCos.end(), {dir.x, dir.y, dir.z, cosHalf});
    }
    GLsizei count = GLsizei(lights.size());
    glUniform1i(u.lightCount, count);
    if (count > 0) {
        glUniform4fv(u.lightPositionRange, count, posRange.data());
        glUniform4fv(u.lightColourType, count, colourType.data());
        glUniform4fv(u.lightDirectionCos, count, dirCos.data());
    }
}

// Used by both the opaque and the transparent pass, which set up blending and depth writing
// beforehand. A mesh that upload refuses is skipped and not counted as drawn.
void Renderer::State::drawMesh(const MeshDraw& d, RenderStats& st) {
    const GpuMesh* gpu = upload(*d.mesh, st);
    if (!gpu) return;
    const Material& m = d.material;
    // Set either way for each mesh, since the previous draw may have left culling on or off.
    if (m.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    // Selected again because a particle system may have been drawn since the last mesh.
    glUseProgram(meshProgram);
    glUniformMatrix4fv(mu.model, 1, GL_FALSE, d.model.m);
    auto nm = normalMatrix(d.model);
    glUniformMatrix3fv(mu.normalMatrix, 1, GL_FALSE, nm.data());
    glUniform4f(mu.colour, m.colour.r, m.colour.g, m.colour.b, m.colour.a);
    glUniform3f(mu.emission, m.emission.r, m.emission.g, m.emission.b);
    glUniform1i(mu.unlit, m.unlit ? 1 : 0);
    glUniform1i(mu.hasTexture, m.texture ? 1 : 0);
    bindTexture(m.texture, st);
    glBindVertexArray(gpu->vao);
    // The null pointer is an offset of zero into the index buffer that the vertex array remembers.
    glDrawElements(GL_TRIANGLES, gpu->indexCount, GL_UNSIGNED_INT, nullptr);
    ++st.meshesDrawn;
    ++st.drawCalls;
}

void Renderer::State::drawOpaque(const std::vector<MeshDraw*>& opaque, RenderStats& st) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // our triangles wind clockwise seen from the front
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    for (const MeshDraw* d : opaque) drawMesh(*d, st);
}

// Transparent meshes and particle systems share one far-to-near order, over the opaque image
// without writing depth.
void Renderer::State::drawTransparent(const FrameView& view,
                                      const std::vector<MeshDraw*>& transparent, RenderStats& st) {
    // A whole system is placed by its emitter's distance, so it is drawn before or after a mesh as
    // a unit even if its particles surround it.
    for (ParticleDraw& p : particleDraws) p.depth = distance(p.system->emitterPosition(), view.eye);
    std::sort(particleDraws.begin(), particleDraws.end(),
              [](const ParticleDraw& a, const ParticleDraw& b) { return a.depth > b.depth; });
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    std::size_t ti = 0, pi = 0;
    // Merges two lists that are already sorted far to near. Meshes at 30 and 10 with a system at
    // 20 come out as 30, 20, 10; on a tie the mesh goes first.
    while (ti < transparent.size() || pi < particleDraws.size()) {
        bool meshNext =
            pi >= particleDraws.size() ||
            (ti < transparent.size() && transparent[ti]->depth >= particleDraws[pi].depth);
        if (meshNext) {
            // Set before each mesh because an additive system may have changed the blend function.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            drawMesh(*transparent[ti++], st);
        } else {
            drawParticleSystem(view, particleDraws[pi++], st);
        }
    }
    glDepthMask(GL_TRUE);
}

// One system's particles as camera-facing quads; alpha-blended ones far first.
void Renderer::State::drawParticleSystem(const FrameView& view, const ParticleDraw& pd,
                                         RenderStats& st) {
    const ParticleSystem& sys = *pd.system;
    std::vector<const Particle*> order;
    order.reserve(sys.aliveCount());
    for (const Particle& p : sys.particles()) order.push_back(&p);
    // Additive blending gives the same sum in any order, so just the alpha-blended systems pay for
    // sorting.
    const bool additive = sys.settings().blend == ParticleBlend::Additive;
    if (!additive)
        std::sort(order.begin(), order.end(), [&](const Particle* a, const Particle* b) {
            // Compares depth along the viewing direction, not distance from the eye, which suits
            // quads that all face the camera plane.
            return dot(a->position - view.eye, view.forward) >
                   dot(b->position - view.eye, view.forward);
        });
    scratch.clear();
    scratch.reserve(order.size() * 36);
    for (const Particle* p : order) {
        // Built from the camera's right and up axes, so each quad faces the view. Half the size
        // goes to either side of the particle's position.
        Vec3 r = view.right * (p->size * 0.5f), up = view.up * (p->size * 0.5f);
        Vec3 corners[4] = {p->position - r - up, p->position - r + up, p->position + r + up,
                           p->position + r - up};
        const Vec2 uvs[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        const Colour c = p->colour;
        for (int k = 0; k < 4; ++k)
            scratch.insert(scratch.end(), {corners[k].x, corners[k].y, corners[k].z, c.r, c.g, c.b,
                                           c.a, uvs[k].x, uvs[k].y});
    }
    // drawParticles has already skipped empty systems, but this one may have lost its particles
    // between submission and now.
    if (order.empty()) return;
    glDisable(GL_CULL_FACE);
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(particleProgram);
    glUniformMatrix4fv(pu.viewProj, 1, GL_FALSE, view.viewProj.m);
    glUniform1i(pu.hasTexture, pd.texture ? 1 : 0);
    glUniform1i(pu.texture, 0);
    bindTexture(pd.texture, st);
    // Must come before the draw, since each quad's six indices have to exist in the shared buffer.
    ensureQuadIndices(int(order.size()));
    streamVertices(scratch, {{0, 3}, {1, 4}, {2, 2}});
    glDrawElements(GL_TRIANGLES, GLsizei(order.size() * 6), GL_UNSIGNED_INT, nullptr);
    ++st.particleSystemsDrawn;
    st.particlesDrawn += int(order.size());
    ++st.drawCalls;
}

// Debug lines over the finished 3D image.
void Renderer::State::drawLines(const FrameView& view, RenderStats& st) {
    if (lineVertices.empty()) return;
    // Without the depth test, lines show through whatever is in front of them. Blending is still
    // on from drawTransparent, which enables it even when it has nothing to draw.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(lineProgram);
    glUniformMatrix4fv(lu.viewProj, 1, GL_FALSE, view.viewProj.m);
    streamVertices(lineVertices, {{0, 3}, {1, 4}});
    glDrawArrays(GL_LINES, 0, GLsizei(lineVertices.size() / 7));
    ++st.drawCalls;
}

// The 2D quads in submission order, a draw per run of one texture and one clip.
void Renderer::State::draw2D(RenderStats& st) {
    if (quadBatches.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(quadProgram);
    glUniform2f(qu.viewport, float(viewportWidth), float(viewportHeight));
    glUniform1i(qu.texture, 0);
    ensureQuadIndices(int(quadVertices.size() / 32));
    // All quads go up in one buffer; the batches below then draw ranges of it, with the dynamic
    // vertex array left bound throughout.
    streamVertices(quadVertices, {{0, 2}, {1, 2}, {2, 4}});
    for (const QuadBatch& b : quadBatches) {
        if (b.scissor) {
            const PixelRect& r = *b.scissor;
            glEnable(GL_SCISSOR_TEST);
            // Rounds outwards so that partly covered pixels stay inside: x 10.4 with width 5.2
            // covers 10 to 16, a width of 6. The size is held at zero or more, as GL rejects a
            // negative one.
            int x = int(std::floor(r.x)), y = int(std::floor(r.y));
            int w = std::max(0, int(std::ceil(r.x + r.width)) - x);
            int h = std::max(0, int(std::ceil(r.y + r.height)) - y);
            // The rectangle counts y from the top and GL from the bottom: in a viewport 600 high,
            // y 20 with height 30 starts at 550.
            glScissor(x, viewportHeight - (y + h), w, h);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        bindTexture(b.texture, st);
        // The last argument is a byte offset into the index buffer: a batch starting at quad 2
        // begins at 2 * 6 * 4 = 48.
        glDrawElements(
            GL_TRIANGLES, b.count * 6, GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(std::size_t(b.first) * 6 * sizeof(std::uint32_t)));
        ++st.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
}

// A GL error means a bug here, not in the game: say so once per kind.
void Renderer::State::reportGlErrors() {
    // GL can hold several error flags, so they are read until none is left; otherwise an old one
    // would show up in a later frame.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        if (std::find(glErrorsLogged.begin(), glErrorsLogged.end(), e) != glErrorsLogged.end())
            continue;
        glErrorsLogged.push_back(e);
        logLine("Renderer: OpenGL error " + std::to_string(e));
    }
}

// Draws the recorded frame. The passes depend on this order: opaque depth must exist before
// transparent things are tested against it, and lines and 2D quads go on top of the finished
// scene.
void Renderer::endFrame() {
    State& s = *state_;
    RenderStats& st = s.building;
    const FrameView view = s.frameView();
    s.clearTarget();
    std::vector<MeshDraw*> opaque, transparent;
    s.cull(view, opaque, transparent, st);
    s.setFrameUniforms(view);
    s.drawOpaque(opaque, st);
    s.drawTransparent(view, transparent, st);
    s.drawLines(view, st);
    s.draw2D(st);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    s.reportGlErrors();
    st.residentMeshes = int(s.meshes.size());
    st.residentTextures = int(s.textures.size());
    // Published last, so the public statistics describe a completed frame, not one still being
    // recorded.
    stats_ = st;
}

void Renderer::finish() { glFinish(); }

// Reads the framebuffer bound for reading, at the size given to the last beginFrame, so call it
// once endFrame has drawn.
Image Renderer::readPixels() const {
    const State& s = *state_;
    Image img;
    img.width = s.viewportWidth;
    img.height = s.viewportHeight;
    img.pixels.resize(std::size_t(img.width) * img.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL returns the bottom row first; images keep the top row first.
    const std::size_t row = std::size_t(img.width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows from the outside in and stops at the middle: with 5 rows, 0 and 4, then 1 and 3
    // change places, and row 2 stays.
    for (int y = 0; y < img.height / 2; ++y) {
        std::uint8_t* a = &img.pixels[std::size_t(y) * row];
        std::uint8_t* b = &img.pixels[std::size_t(img.height - 1 - y) * row];
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return img;
}

}  // namespace ardun
