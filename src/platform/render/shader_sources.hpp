// The GLSL sources of the renderer's four programs: lit meshes, camera-facing particles,
// debug lines and the 2D quads. Each pair is a vertex and a fragment shader for GL 3.3 core;
// the attribute locations and uniform names are the renderer's (renderer.cpp).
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

}  // namespace ardun::shaders
