// Penner's easing curves: progress t in 0..1 to eased progress, 0 at 0 and 1 at 1.
#pragma once

namespace ardun {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InBack,   // pulls back a little before it goes
    OutBack,  // overshoots a little before it settles
};

float ease(Ease curve, float t);

}  // namespace ardun
