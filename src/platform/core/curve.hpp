// A keyed float curve: keys with in/out tangents, cubic Hermite between keys, and the end
// values held beyond the first and last key.
#pragma once

#include <vector>

namespace ardun {

struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class KeyedCurve {
  public:
    KeyedCurve() = default;
    explicit KeyedCurve(std::vector<CurveKey> keys);
    // Straight line from (t0, v0) to (t1, v1).
    static KeyedCurve linear(float t0, float v0, float t1, float v1);

    float evaluate(float t) const;
    const std::vector<CurveKey>& keys() const { return keys_; }
    void addKey(CurveKey k);

  private:
    std::vector<CurveKey> keys_;  // sorted by time
};

}  // namespace ardun
