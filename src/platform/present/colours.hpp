// Core colours (scene fields) and render colours share a layout; these convert between them.
#pragma once

#include "platform/core/color.hpp"
#include "platform/render/colour.hpp"

namespace ardun {

constexpr Colour toColour(Color c) { return {c.r, c.g, c.b, c.a}; }
constexpr Color toColor(Colour c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace ardun
