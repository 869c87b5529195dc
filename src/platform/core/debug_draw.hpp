// Debug lines: start, vector and colour, kept for one frame. Recorded whether or not
// anything draws them, so headless tests can read them; the renderer draws them when
// debug drawing is switched on.
#pragma once

#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/math.hpp"

namespace ardun::debugdraw {

struct Line {
    Vec3 start;
    Vec3 vector;  // end = start + vector
    Colour color;
};

void ray(Vec3 start, Vec3 vector, Colour color = Colour::white());
void line(Vec3 from, Vec3 to, Colour color = Colour::white());
// Lines of the frame being built, and of the last finished frame.
const std::vector<Line>& current();
const std::vector<Line>& lastFrame();
// Called by the runtime at the end of every frame.
void endFrame();
void setEnabled(bool on);  // whether the renderer should draw them
bool enabled();

}  // namespace ardun::debugdraw
