/*
 * Turns linear progress into eased progress with one formula per curve; each Out form is its In
 * form run on u = 1 - t and subtracted from 1.
 */
#include "platform/tween/easing.hpp"

#include <algorithm>

namespace ardun {

namespace {
constexpr float kBack = 1.70158f;  // Penner's overshoot: about 10 %
}

float ease(Ease curve, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float u = 1 - t;
    switch (curve) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - u * u;
        case Ease::InOutQuad:
            // The halves meet: at t = 0.5 both give 0.5 (2 * 0.25 and 1 - 2 * 0.25).
            return t < 0.5f ? 2 * t * t : 1 - 2 * u * u;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - u * u * u;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1 - u * u * u * u;
        case Ease::InOutQuart:
            return t < 0.5f ? 8 * t * t * t * t : 1 - 8 * u * u * u * u;
        case Ease::InBack:
            // Dips below 0 early: at t = 0.5, 0.25 * (1.35079 - 1.70158) is about -0.088.
            return t * t * ((kBack + 1) * t - kBack);
        case Ease::OutBack:
            return 1 - u * u * ((kBack + 1) * u - kBack);
    }
    return t;
}

}  // namespace ardun
