// A camera looking along its rotation's +z: perspective, or orthographic when
// `orthographicSize` is set (a flat view in which sizes do not shrink with distance).
#pragma once

#include "platform/core/math.hpp"

namespace ardun {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
};

struct Camera {
    Vec3 position{};
    Quat rotation{};
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.1f;
    float farPlane = 1000;
    float aspect = 0;  // width / height; 0 takes the viewport's
    // > 0: orthographic, showing this many world units above and below the centre, and
    // more on screens narrow enough that less than `orthographicMinHalfWidth` would show
    // either side (portrait screens keep what stands beside the centre).
    float orthographicSize = 0;
    float orthographicMinHalfWidth = 0;

    Mat4 viewMatrix() const { return Mat4::view(position, rotation); }
    Mat4 projectionMatrix(float viewportAspect) const;
    Vec3 forward() const { return rotation * Vec3::forward(); }
    Vec3 right() const { return rotation * Vec3::right(); }
    Vec3 up() const { return rotation * Vec3::up(); }

    // World units shown above the centre on a viewport of this aspect (orthographic only).
    float orthographicHalfHeight(float viewportAspect) const;
    // The ray through a viewport point (pixels, origin top-left), starting on the near plane.
    Ray screenPointToRay(Vec2 pixel, Vec2 viewport) const;
    // Viewport pixels (origin top-left) of a world point; false when it lies behind the camera.
    bool worldToScreen(Vec3 point, Vec2 viewport, Vec2& pixel) const;
};

}  // namespace ardun
