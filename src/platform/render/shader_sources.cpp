/*
 * Holds the GLSL source text for four vertex and fragment shader pairs: meshes, particles, lines
 * and 2D quads. Each pair is joined by the names of its in and out variables, so renaming one
 * means changing both stages. Attribute locations are fixed in the text and the vertex layouts
 * must match them; colour is at 1 for particles and lines but at 2 for meshes and quads.
 */
#include "platform/render/shader_sources.hpp"

namespace ardun::shaders {

const char* const kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColour;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vColour = aColour;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
)";

// uLightCount must not exceed 16, the size of the arrays. Normals are flipped on back faces so
// both sides are lit. A light fades with the square of the remaining range: at distance 5 of 10 it
// gives 0.25. The range test also skips a zero range before the division. A spot's cosine must be
// below 1, as smoothstep needs distinct edges; with 0.8, light starts at 0.8 and is full from
// 0.85. Unlit surfaces skip fog too.
const char* const kMeshFragment = R"(#version 330 core
const int kMaxLights = 16;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColour;
in vec2 vUv;
uniform vec4 uColour;
uniform vec3 uEmission;
uniform bool uUnlit;
uniform bool uHasTexture;
uniform sampler2D uTexture;
uniform vec3 uCameraPosition;
uniform vec3 uSunDirection;
uniform vec3 uSunColour;
uniform vec3 uAmbient;
uniform bool uFog;
uniform vec3 uFogColour;
uniform vec2 uFogRange;
uniform int uLightCount;
uniform vec4 uLightPositionRange[kMaxLights];
uniform vec4 uLightColourType[kMaxLights];
uniform vec4 uLightDirectionCos[kMaxLights];
out vec4 outColour;
void main() {
    vec4 base = uColour * vColour;
    if (uHasTexture) base *= texture(uTexture, vUv);
    vec3 rgb = base.rgb;
    if (!uUnlit) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = uAmbient + uSunColour * max(dot(n, -uSunDirection), 0.0);
        for (int i = 0; i < uLightCount; ++i) {
            vec3 toLight = uLightPositionRange[i].xyz - vWorld;
            float d = length(toLight);
            float range = uLightPositionRange[i].w;
            if (d >= range) continue;
            vec3 l = toLight / max(d, 1e-4);
            float fade = 1.0 - d / range;
            float amount = fade * fade * max(dot(n, l), 0.0);
            if (uLightColourType[i].w > 0.5) {
                float outer = uLightDirectionCos[i].w;
                float c = dot(-l, uLightDirectionCos[i].xyz);
                amount *= smoothstep(outer, mix(outer, 1.0, 0.25), c);
            }
            light += uLightColourType[i].rgb * amount;
        }
        rgb = rgb * light + uEmission;
        if (uFog) {
            float f = clamp((distance(vWorld, uCameraPosition) - uFogRange.x) /
                            max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
            rgb = mix(rgb, uFogColour, f);
        }
    } else {
        rgb += uEmission;
    }
    outColour = vec4(rgb, base.a);
}
)";

// There is no model matrix, so quad corners must arrive in world space, already turned to the
// camera.
const char* const kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColour;
out vec2 vUv;
void main() {
    vColour = aColour;
    vUv = aUv;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Without a texture, alpha falls linearly from the centre: uv (0.75, 0.5) gives r = 0.5 and half
// alpha. Corners have r above 1, and the clamp keeps their alpha at zero.
const char* const kParticleFragment = R"(#version 330 core
in vec4 vColour;
in vec2 vUv;
uniform bool uHasTexture;
uniform sampler2D uTexture;
out vec4 outColour;
void main() {
    vec4 c = vColour;
    if (uHasTexture) {
        c *= texture(uTexture, vUv);
    } else {
        float r = length(vUv * 2.0 - 1.0);
        c.a *= clamp(1.0 - r, 0.0, 1.0);
    }
    outColour = c;
}
)";

// Depth is projected as usual, so drawing over the scene depends on the depth state, not on this
// shader.
const char* const kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 uViewProj;
out vec4 vColour;
void main() {
    vColour = aColour;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kLineFragment = R"(#version 330 core
in vec4 vColour;
out vec4 outColour;
void main() { outColour = vColour; }
)";

// Flips y because clip space points up: in an 800 by 600 viewport, pixel (400, 150) becomes (0,
// 0.5). Both viewport sizes must be non-zero.
const char* const kQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform vec2 uViewport;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = aUv;
    vColour = aColour;
    vec2 ndc = vec2(aPosition.x / uViewport.x * 2.0 - 1.0, 1.0 - aPosition.y / uViewport.y * 2.0);
    gl_Position = vec4(ndc, 0.0, 1.0);
}
)";

// Samples unconditionally, so a plain quad needs a white texture bound to keep its colour.
const char* const kQuadFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTexture;
out vec4 outColour;
void main() { outColour = vColour * texture(uTexture, vUv); }
)";

}  // namespace ardun::shaders
