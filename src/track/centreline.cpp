#include "track/centreline.hpp"

#include <algorithm>
#include <cmath>

namespace ardun::trackgen::detail {
namespace {

struct DensePoint {
    double param;  // segment index + position within it, 0..n
    double distance;
    Vec3 position;
};

class Spline {
  public:
    explicit Spline(const std::vector<ControlPoint>& points) : points_(points) {}

    int segments() const { return static_cast<int>(points_.size()); }

    // Segment i runs from point i to point i + 1 (wrapping); u in 0..1.
    Vec3 position(int i, float u) const {
        Vec3 p0 = at(i - 1).position, p1 = at(i).position, p2 = at(i + 1).position,
             p3 = at(i + 2).position;
        // Centripetal knots: intervals grow with the square root of the chord length, which
        // keeps the curve from looping or overshooting at uneven spacing.
        auto knot = [](Vec3 a, Vec3 b) { return std::sqrt(std::max(distance(a, b), 1e-4f)); };
        float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        float t = t1 + (t2 - t1) * u;
        auto mix = [t](Vec3 a, Vec3 b, float ta, float tb) {
            return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
        };
        Vec3 a1 = mix(p0, p1, t0, t1), a2 = mix(p1, p2, t1, t2), a3 = mix(p2, p3, t2, t3);
        Vec3 b1 = mix(a1, a2, t0, t2), b2 = mix(a2, a3, t1, t3);
        return mix(b1, b2, t1, t2);
    }

    // Width and banking follow a uniform Catmull-Rom, held between their neighbours' values
    // so they never overshoot (a width could otherwise dip to nothing).
    float width(int i, float u) const {
        return scalar(at(i - 1).width, at(i).width, at(i + 1).width, at(i + 2).width, u);
    }
    float bank(int i, float u) const {
        return scalar(at(i - 1).bank, at(i).bank, at(i + 1).bank, at(i + 2).bank, u);
    }

  private:
    const ControlPoint& at(int i) const {
        int n = segments();
        return points_[static_cast<std::size_t>(((i % n) + n) % n)];
    }
    static float scalar(float p0, float p1, float p2, float p3, float u) {
        float v = 0.5f * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                          (3 * p1 - p0 - 3 * p2 + p3) * u * u * u);
        return std::clamp(v, std::min(p1, p2), std::max(p1, p2));
    }

    const std::vector<ControlPoint>& points_;
};

Vec3 flat(Vec3 v) { return Vec3{v.x, 0, v.z}.normalized(); }

// Signed heading change from a to b in radians; positive turns right (z toward x).
float headingChange(Vec3 a, Vec3 b) {
    Vec3 fa = flat(a), fb = flat(b);
    return std::atan2(cross(fa, fb).y, dot(fa, fb));
}

}  // namespace

Centreline sampleCentreline(const TrackDescription& description) {
    const TrackSettings& settings = description.settings;
    Spline spline(description.points);
    const int n = spline.segments();

    // Dense pass to measure arc length.
    std::vector<DensePoint> dense;
    double total = 0;
    Vec3 previous = spline.position(0, 0);
    dense.push_back({0, 0, previous});
    for (int i = 0; i < n; ++i) {
        float chord = distance(spline.position(i, 0), spline.position(i, 1));
        int steps = std::clamp(
            static_cast<int>(std::ceil(chord / (settings.sampleSpacing * 0.25f))), 16, 8192);
        for (int k = 1; k <= steps; ++k) {
            float u = static_cast<float>(k) / static_cast<float>(steps);
            Vec3 p = spline.position(i, u);
            total += distance(previous, p);
            previous = p;
            dense.push_back({i + static_cast<double>(u), total, p});
        }
    }

    Centreline line;
    line.length = static_cast<float>(total);
    // The description's check keeps the count far below the cap; the cap only guards memory.
    const int count = static_cast<int>(
        std::clamp(std::round(total / settings.sampleSpacing), 16.0, 4.0 * kMaxSamples));
    const double step = total / count;
    line.stations.resize(static_cast<std::size_t>(count));
    line.nearestPoint.resize(static_cast<std::size_t>(count));
    std::size_t cursor = 0;
    for (int k = 0; k < count; ++k) {
        double s = k * step;
        while (cursor + 2 < dense.size() && dense[cursor + 1].distance < s) ++cursor;
        const DensePoint& a = dense[cursor];
        const DensePoint& b = dense[cursor + 1];
        double f = b.distance > a.distance ? (s - a.distance) / (b.distance - a.distance) : 0;
        double param = a.param + (b.param - a.param) * std::clamp(f, 0.0, 1.0);
        int seg = std::min(static_cast<int>(param), n - 1);
        float u = static_cast<float>(param - seg);
        TrackFrame& st = line.stations[static_cast<std::size_t>(k)];
        st.distance = static_cast<float>(s);
        st.position = spline.position(seg, u);
        st.width = spline.width(seg, u);
        st.bank = spline.bank(seg, u);
        line.nearestPoint[static_cast<std::size_t>(k)] = static_cast<int>(std::lround(param)) % n;
    }

    for (int k = 0; k < count; ++k) {
        TrackFrame& st = line.stations[static_cast<std::size_t>(k)];
        Vec3 ahead = line.stations[static_cast<std::size_t>((k + 1) % count)].position;
        Vec3 behind = line.stations[static_cast<std::size_t>((k + count - 1) % count)].position;
        st.forward = (ahead - behind).normalized();
        Vec3 levelRight = cross(Vec3::up(), st.forward).normalized();
        Vec3 levelUp = cross(st.forward, levelRight);
        // A positive rotation about forward would raise the right edge; banking lowers it.
        Quat roll = Quat::angleAxis(-st.bank, st.forward);
        st.right = roll * levelRight;
        st.up = roll * levelUp;
    }

    const int half = std::max(1, static_cast<int>(std::lround(settings.brakeWindow * 0.5 / step)));
    line.curvature.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Vec3 a =
            line.stations[static_cast<std::size_t>(((k - half) % count + count) % count)].forward;
        Vec3 b = line.stations[static_cast<std::size_t>((k + half) % count)].forward;
        line.curvature[static_cast<std::size_t>(k)] =
            headingChange(a, b) / static_cast<float>(2 * half * step);
    }
    return line;
}

}  // namespace ardun::trackgen::detail
