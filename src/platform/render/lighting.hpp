// Scene lighting for one frame: a sun, ambient light, distance fog and local lights.
#pragma once

#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/math.hpp"

namespace ardun {

enum class LightType { Point, Spot };

struct Light {
    LightType type = LightType::Point;
    bool enabled = true;
    Vec3 position{};
    Vec3 direction{0, 0, 1};  // spot lights shine along it
    Colour colour = Colour::white();
    float intensity = 1;
    float range = 10;      // no light beyond this distance
    float spotAngle = 30;  // full cone angle in degrees
};

struct Lighting {
    Vec3 sunDirection = Vec3{0.3f, -1.0f, 0.5f}.normalized();  // the way the light travels
    Colour sunColour = Colour::white();
    float sunIntensity = 1;
    Colour ambient{0.25f, 0.25f, 0.3f, 1};
    bool fog = false;
    Colour fogColour{0.6f, 0.7f, 0.8f, 1};
    float fogStart = 50;
    float fogEnd = 300;
    // Enabled lights up to kMaxLights are used, the closest to the camera first.
    std::vector<Light> lights;
    static constexpr int kMaxLights = 16;
};

}  // namespace ardun
