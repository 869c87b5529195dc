// A perspective camera looking along its rotation's +z.
#pragma once

#include "platform/core/math.hpp"

namespace ardun {

struct Camera {
    Vec3 position{};
    Quat rotation{};
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.1f;
    float farPlane = 1000;
    float aspect = 0;  // width / height; 0 takes the viewport's

    Mat4 viewMatrix() const { return Mat4::view(position, rotation); }
    Mat4 projectionMatrix(float viewportAspect) const {
        return Mat4::perspective(fieldOfView, aspect > 0 ? aspect : viewportAspect, nearPlane,
                                 farPlane);
    }
    Vec3 forward() const { return rotation * Vec3::forward(); }
    Vec3 right() const { return rotation * Vec3::right(); }
    Vec3 up() const { return rotation * Vec3::up(); }
};

}  // namespace ardun
