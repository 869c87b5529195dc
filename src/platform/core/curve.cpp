/*
 * Keeps keys ordered by time, which the binary searches in addKey and evaluate depend on, and
 * blends between the two keys around a time.
 */
#include "platform/core/curve.hpp"

#include <algorithm>

namespace ardun {

KeyedCurve::KeyedCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    // Stable, so keys sharing a time keep their given order and form a step; addKey likewise
    // inserts after its equals.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

KeyedCurve KeyedCurve::linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return KeyedCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

void KeyedCurve::addKey(CurveKey k) {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), k.time,
                               [](float t, const CurveKey& key) { return t < key.time; });
    keys_.insert(it, k);
}

float KeyedCurve::evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // The end checks leave t strictly inside the range, so hi has a key before it and is never
    // end().
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float x, const CurveKey& key) { return x < key.time; });
    const CurveKey& b = *hi;
    const CurveKey& a = *(hi - 1);
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are per unit of time, hence dt. For linear(0, 0, 2, 10) at t = 0.5, s is 0.25 and
    // the sum 1.40625 + 1.5625 - 0.46875 gives 2.5.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace ardun
