/*
 * Holds a colour as four floats usable in constant expressions, storing channels exactly as given,
 * without clamping.
 */
#pragma once

namespace ardun {

// Linear RGBA colour, each channel nominally 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    // Compares floats exactly, with no tolerance, so black() and clear() differ by alpha alone.
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

}  // namespace ardun
