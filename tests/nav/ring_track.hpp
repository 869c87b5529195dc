// A closed ring track made of quads, for navigation tests and benchmarks: centre-line
// length `length` metres, `width` wide, banked on two opposite arcs and rolling gently.
#pragma once

#include <cmath>
#include <vector>

#include "platform/core/math.hpp"

namespace ardun::test {

struct RingTrack {
    float length = 1000.0f;
    float width = 20.0f;
    int segments = 160;
    float maxBankDeg = 30.0f;
    float hillHeight = 4.0f;

    std::vector<Vec3> vertices;
    std::vector<int> triangles;

    float radius() const { return length / (2 * kPi); }
    // Bank angle at angle `a` (radians round the ring): two banked turns at a = pi/2 and 3pi/2.
    float bankDeg(float a) const { return maxBankDeg * std::pow(std::sin(a), 2.0f); }
    float centreHeight(float a) const { return hillHeight * std::sin(3 * a); }
    // Point on the centre line, on the road surface.
    Vec3 centre(float a) const {
        return {radius() * std::cos(a), centreHeight(a), radius() * std::sin(a)};
    }
    // Unit direction of travel with growing `a`.
    Vec3 tangent(float a) const { return Vec3{-std::sin(a), 0, std::cos(a)}.normalized(); }

    RingTrack& build() {
        vertices.clear();
        triangles.clear();
        for (int i = 0; i < segments; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float bank = bankDeg(a) * kDeg2Rad;
            const float halfW = 0.5f * width * std::cos(bank);
            const float rise = 0.5f * width * std::sin(bank);  // outer edge up, inner down
            const Vec3 c = centre(a);
            const Vec3 out{std::cos(a), 0, std::sin(a)};
            vertices.push_back(c - out * halfW - Vec3{0, rise, 0});
            vertices.push_back(c + out * halfW + Vec3{0, rise, 0});
        }
        for (int i = 0; i < segments; ++i) {
            const int in0 = 2 * i, out0 = 2 * i + 1;
            const int in1 = 2 * ((i + 1) % segments), out1 = in1 + 1;
            // Front face up: cross(b - a, c - a).y > 0.
            triangles.insert(triangles.end(), {in0, in1, out0, out0, in1, out1});
        }
        return *this;
    }
};

}  // namespace ardun::test
