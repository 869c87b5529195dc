/*
 * Converts between world space and the screen, for perspective and orthographic views alike. A
 * positive orthographicSize selects the flat view throughout. The projection, picking rays and
 * screen positions share the same half height and aspect rules, so a change to one must be made in
 * the others, or clicks no longer land on what is drawn.
 */
#include "platform/render/camera.hpp"

#include <algorithm>
#include <cmath>

namespace ardun {

namespace {

float aspectOf(const Camera& c, Vec2 viewport) {
    if (c.aspect > 0) return c.aspect;
    return viewport.y > 0 ? viewport.x / viewport.y : 1;
}

}  // namespace

float Camera::orthographicHalfHeight(float viewportAspect) const {
    float a = aspect > 0 ? aspect : viewportAspect;
    // With size 5, minimum half width 4 and aspect 0.5, the width needs 4 / 0.5 = 8, so 8 is used.
    return std::max(orthographicSize, a > 0 ? orthographicMinHalfWidth / a : 0.0f);
}

Mat4 Camera::projectionMatrix(float viewportAspect) const {
    if (orthographicSize <= 0) {
        return Mat4::perspective(fieldOfView, aspect > 0 ? aspect : viewportAspect, nearPlane,
                                 farPlane);
    }
    float a = aspect > 0 ? aspect : viewportAspect;
    float h = orthographicHalfHeight(viewportAspect), w = h * a;
    float n = nearPlane, f = farPlane;
    Mat4 out;
    // View space looks along -z here: z = -n maps to depth -1 and z = -f to 1.
    float v[16] = {1 / w, 0, 0, 0, 0, 1 / h, 0, 0, 0, 0, -2 / (f - n), 0, 0, 0, -(f + n) / (f - n),
                   1};
    std::copy(v, v + 16, out.m);
    return out;
}

Ray Camera::screenPointToRay(Vec2 pixel, Vec2 viewport) const {
    float a = aspectOf(*this, viewport);
    // -1..1 across the view, y up.
    float nx = viewport.x > 0 ? pixel.x / viewport.x * 2 - 1 : 0;
    float ny = viewport.y > 0 ? 1 - pixel.y / viewport.y * 2 : 0;
    if (orthographicSize > 0) {
        float h = orthographicHalfHeight(a);
        Vec3 origin = position + right() * (nx * h * a) + up() * (ny * h) + forward() * nearPlane;
        return {origin, forward()};
    }
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    Vec3 dir = (forward() + right() * (nx * t * a) + up() * (ny * t)).normalized();
    // Dividing by the cosine puts the origin on the near plane, not on a sphere around the camera:
    // 60 degrees off axis, it starts two near distances away.
    return {position + dir * (nearPlane / std::max(1e-6f, dot(dir, forward()))), dir};
}

bool Camera::worldToScreen(Vec3 point, Vec2 viewport, Vec2& pixel) const {
    float a = aspectOf(*this, viewport);
    Vec3 local = rotation.inverse() * (point - position);
    float nx = 0, ny = 0;
    if (orthographicSize > 0) {
        float h = orthographicHalfHeight(a);
        nx = local.x / (h * a);
        ny = local.y / h;
    } else {
        // Rejected before the division by depth; `pixel` is left untouched.
        if (local.z <= 1e-6f) return false;
        float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
        nx = local.x / (local.z * t * a);
        ny = local.y / (local.z * t);
    }
    pixel = {(nx + 1) / 2 * viewport.x, (1 - ny) / 2 * viewport.y};
    return local.z > 0 || orthographicSize > 0;
}

}  // namespace ardun
