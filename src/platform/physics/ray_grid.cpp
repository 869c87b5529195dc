#include "platform/physics/ray_grid.hpp"

#include <algorithm>
#include <cmath>

namespace ardun {

namespace {
constexpr long kMaxColumns = 1 << 20;
constexpr float kCellScale = 1.0f;        // column width per typical triangle width
constexpr float kSmallestColumn = 0.5f;
constexpr float kHeightSlack = 1.0e-3f;  // columns' height ranges reach this much further
}  // namespace

void ColumnGrid::build(const std::vector<Box>& items, float cell) {
    start_.clear();
    items_.clear();
    low_.clear();
    high_.clear();
    if (items.empty()) return;
    btVector3 lo = items[0].min, hi = items[0].max;
    for (const Box& b : items) {
        lo.setMin(b.min);
        hi.setMax(b.max);
    }
    cell = std::max(cell, 1.0e-2f);
    const float w = std::max(hi.x() - lo.x(), 1.0e-3f), d = std::max(hi.z() - lo.z(), 1.0e-3f);
    while (long(std::ceil(w / cell)) * long(std::ceil(d / cell)) > kMaxColumns) cell *= 2;
    cell_ = cell;
    x0_ = lo.x();
    z0_ = lo.z();
    nx_ = std::max(1, int(std::ceil(w / cell)));
    nz_ = std::max(1, int(std::ceil(d / cell)));
    const size_t columns = size_t(nx_) * size_t(nz_);
    const float inv = 1.0f / cell;
    auto range = [&](const Box& b, int& ax, int& bx, int& az, int& bz) {
        ax = std::clamp(int(std::floor((b.min.x() - x0_) * inv)), 0, nx_ - 1);
        bx = std::clamp(int(std::floor((b.max.x() - x0_) * inv)), 0, nx_ - 1);
        az = std::clamp(int(std::floor((b.min.z() - z0_) * inv)), 0, nz_ - 1);
        bz = std::clamp(int(std::floor((b.max.z() - z0_) * inv)), 0, nz_ - 1);
    };
    // Two passes: count per column, then fill.
    std::vector<std::uint32_t> count(columns + 1, 0);
    low_.assign(columns, BT_LARGE_FLOAT);
    high_.assign(columns, -BT_LARGE_FLOAT);
    for (const Box& b : items) {
        int ax, bx, az, bz;
        range(b, ax, bx, az, bz);
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x) {
                const size_t c = size_t(z) * nx_ + x;
                ++count[c];
                low_[c] = std::min(low_[c], float(b.min.y()) - kHeightSlack);
                high_[c] = std::max(high_[c], float(b.max.y()) + kHeightSlack);
            }
    }
    start_.assign(columns + 1, 0);
    for (size_t c = 0; c < columns; ++c) start_[c + 1] = start_[c] + count[c];
    items_.resize(start_[columns]);
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        int ax, bx, az, bz;
        range(items[i], ax, bx, az, bz);
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x)
                items_[fill[size_t(z) * nx_ + x]++] = {float(items[i].max.y()),
                                                       float(items[i].min.y()), i};
    }
    for (size_t c = 0; c < columns; ++c)
        std::sort(items_.begin() + start_[c], items_.begin() + start_[c + 1],
                  [](const Entry& a, const Entry& b) { return a.top > b.top; });
}

void MeshRays::build(const std::vector<Mesh>& meshes) {
    v_.clear();
    tri_.clear();
    mesh_.clear();
    box_.clear();
    for (size_t m = 0; m < meshes.size(); ++m) {
        const std::vector<float>& lv = *meshes[m].vertices;
        const std::vector<int>& idx = *meshes[m].indices;
        const int base = int(v_.size());
        for (size_t i = 0; i + 2 < lv.size(); i += 3)
            v_.push_back(meshes[m].world * btVector3(lv[i], lv[i + 1], lv[i + 2]));
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            tri_.insert(tri_.end(), {base + idx[i], base + idx[i + 1], base + idx[i + 2]});
            mesh_.push_back(int(m));
        }
    }
    const size_t n = mesh_.size();
    std::vector<ColumnGrid::Box> boxes(n);
    box_.reserve(n * 6);
    double area = 0;  // of the triangles' boxes seen from above
    for (size_t t = 0; t < n; ++t) {
        const btVector3 &a = v_[tri_[3 * t]], &b = v_[tri_[3 * t + 1]], &c = v_[tri_[3 * t + 2]];
        btVector3 lo = a, hi = a;
        lo.setMin(b);
        lo.setMin(c);
        hi.setMax(b);
        hi.setMax(c);
        boxes[t] = {lo, hi};
        box_.insert(box_.end(), {lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z()});
        area += std::max<double>((hi.x() - lo.x()) * (hi.z() - lo.z()), 0.0);
    }
    // Columns about as wide as a typical triangle's box hold a few triangles each; long thin
    // triangles (a road strip across its width) count by their area, not their length.
    const float cell = n ? float(kCellScale * std::sqrt(area / n)) : 1.0f;
    grid_.build(boxes, std::max(cell, kSmallestColumn));
    seen_.assign(n, 0);
    query_ = 0;
}

bool MeshRays::hitTriangle(std::uint32_t t, const btVector3& from, const btVector3& to,
                           btScalar& fraction, btVector3& normal) const {
    const btVector3 &v0 = v_[tri_[3 * t]], &v1 = v_[tri_[3 * t + 1]], &v2 = v_[tri_[3 * t + 2]];
    const btVector3 n = (v1 - v0).cross(v2 - v0);
    const btScalar dist = v0.dot(n);
    const btScalar da = n.dot(from) - dist, db = n.dot(to) - dist;
    if (da * db >= 0 || da <= 0) return false;  // no crossing, or from behind
    const btScalar f = da / (da - db);
    if (f >= fraction) return false;
    const btScalar tolerance = n.length2() * btScalar(-0.0001);
    btVector3 p;
    p.setInterpolate3(from, to, f);
    const btVector3 v0p = v0 - p, v1p = v1 - p, v2p = v2 - p;
    if (v0p.cross(v1p).dot(n) < tolerance || v1p.cross(v2p).dot(n) < tolerance ||
        v2p.cross(v0p).dot(n) < tolerance)
        return false;
    fraction = f;
    normal = n;
    return true;
}

}  // namespace ardun
