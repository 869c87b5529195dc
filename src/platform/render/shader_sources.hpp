// The GLSL sources of the renderer's programs: lit meshes, camera-facing particles, debug
// lines, the 2D quads and the stretch of a scene drawn at a lower render scale. Each pair is
// a vertex and a fragment shader for GL 3.3 core; the attribute locations and uniform names
// are the renderer's (renderer.cpp).
#pragma once

namespace ardun::shaders {

// Meshes: per-vertex colour and uv, one optional texture, a sun, ambient light, up to
// Lighting::kMaxLights point and spot lights, and distance fog.
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
// Particles: coloured quads, textured or a soft round dot.
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
// Debug lines in one colour per vertex.
extern const char* const kLineVertex;
extern const char* const kLineFragment;
// 2D quads in pixels from the top-left, tinted, through one texture.
extern const char* const kQuadVertex;
extern const char* const kQuadFragment;
// The scene drawn at a lower render scale, stretched over the viewport with linear filtering.
extern const char* const kStretchVertex;
extern const char* const kStretchFragment;

}  // namespace ardun::shaders
