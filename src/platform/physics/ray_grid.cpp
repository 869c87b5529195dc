#include "platform/physics/ray_grid.hpp"

#include <algorithm>
#include <cmath>

namespace ardun {

namespace {
constexpr long kMaxColumns = 1 << 20;
constexpr float kCellScale = 0.5f;  // column width per typical triangle width
constexpr float kSmallestColumn = 0.5f;
constexpr float kHeightSlack = 1.0e-3f;  // columns' height ranges reach this much further
constexpr float kEdgeSlack = 1.0e-3f;    // columns reach this much further for triangles
}  // namespace

void ColumnGrid::build(const std::vector<Box>& items, float cell, const Touches& touches) {
    columns_.clear();
    items_.clear();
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
    auto inColumn = [&](std::uint32_t i, int x, int z) {
        return !touches || !items[i].askTouches ||
               touches(i, x0_ + x * cell_, z0_ + z * cell_, x0_ + (x + 1) * cell_,
                       z0_ + (z + 1) * cell_);
    };
    // Which columns each item goes to, found once (the touch test is the costly part), then
    // sorted into the columns by counting; within a column the items keep their order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;  // column, item
    size_t most = 0;  // the columns the boxes reach: room enough, reserved once
    for (const Box& b : items) {
        int ax, bx, az, bz;
        range(b, ax, bx, az, bz);
        most += size_t(bx - ax + 1) * size_t(bz - az + 1);
    }
    placed.reserve(most);
    std::vector<std::uint32_t> count(columns + 1, 0);
    columns_.assign(columns + 1, Column{0, BT_LARGE_FLOAT, -BT_LARGE_FLOAT});
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const Box& b = items[i];
        int ax, bx, az, bz;
        range(b, ax, bx, az, bz);
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x) {
                if (!inColumn(i, x, z)) continue;
                const size_t c = size_t(z) * nx_ + x;
                ++count[c];
                columns_[c].low = std::min(columns_[c].low, float(b.min.y()) - kHeightSlack);
                columns_[c].high = std::max(columns_[c].high, float(b.max.y()) + kHeightSlack);
                placed.emplace_back(std::uint32_t(c), i);
            }
    }
    std::vector<std::uint32_t> fill(columns);
    for (size_t c = 0; c < columns; ++c) {
        fill[c] = columns_[c].start;
        columns_[c + 1].start = columns_[c].start + count[c];
    }
    items_.resize(columns_[columns].start);
    for (auto [c, i] : placed) {
        const Box& b = items[i];
        items_[fill[c]++] = {float(b.max.y()), float(b.min.y()), float(b.min.x()),
                             float(b.min.z()), float(b.max.x()), float(b.max.z()), i};
    }
    for (size_t c = 0; c < columns; ++c)
        std::sort(items_.begin() + columns_[c].start, items_.begin() + columns_[c + 1].start,
                  [](const Entry& a, const Entry& b) { return a.top > b.top; });
}

void MeshRays::build(const std::vector<Mesh>& meshes) {
    tri_.clear();
    mesh_.clear();
    std::vector<ColumnGrid::Box> boxes;
    std::vector<btVector3> v;
    double area = 0;  // of the triangles' boxes seen from above
    size_t triangles = 0;
    for (const Mesh& m : meshes) triangles += m.indices->size() / 3;
    tri_.reserve(triangles);
    mesh_.reserve(triangles);
    boxes.reserve(triangles);
    for (size_t m = 0; m < meshes.size(); ++m) {
        const std::vector<float>& lv = *meshes[m].vertices;
        const std::vector<int>& idx = *meshes[m].indices;
        v.clear();
        for (size_t i = 0; i + 2 < lv.size(); i += 3)
            v.push_back(meshes[m].world * btVector3(lv[i], lv[i + 1], lv[i + 2]));
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const btVector3 &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
            const btVector3 n = (b - a).cross(c - a);
            tri_.push_back({{a.x(), a.y(), a.z()},
                            {b.x(), b.y(), b.z()},
                            {c.x(), c.y(), c.z()},
                            {n.x(), n.y(), n.z()},
                            float(a.dot(n))});
            mesh_.push_back(int(m));
            btVector3 lo = a, hi = a;
            lo.setMin(b);
            lo.setMin(c);
            hi.setMax(b);
            hi.setMax(c);
            const double boxArea = std::max<double>((hi.x() - lo.x()) * (hi.z() - lo.z()), 0.0);
            const double seen = 0.5 * std::fabs(double(n.y()));  // the triangle's area from above
            boxes.push_back({lo, hi, boxArea > 4 * seen});
            area += boxArea;
        }
    }
    const size_t n = tri_.size();
    // Columns about as wide as a typical triangle's box hold a few triangles each; long thin
    // triangles (a road strip across its width) count by their area, not their length.
    const float cell = n ? float(kCellScale * std::sqrt(area / n)) : 1.0f;
    // A triangle across the road on a diagonal stretch has a box many columns wide but
    // crosses only a few of them: it is listed in those only.
    auto touches = [this](std::uint32_t t, float x0, float z0, float x1, float z1) {
        const Triangle& tr = tri_[t];
        const float* p[3] = {tr.a, tr.b, tr.c};
        const float cx = 0.5f * (x0 + x1), cz = 0.5f * (z0 + z1);
        const float hx = 0.5f * (x1 - x0) + kEdgeSlack, hz = 0.5f * (z1 - z0) + kEdgeSlack;
        for (int e = 0; e < 3; ++e) {
            const float* u = p[e];
            const float* w = p[(e + 1) % 3];
            const float nx = u[2] - w[2], nz = w[0] - u[0];  // the edge's normal on the ground
            float lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
            for (const float* v : p) {
                const float d = nx * (v[0] - cx) + nz * (v[2] - cz);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
            const float r = hx * std::fabs(nx) + hz * std::fabs(nz);
            if (lo > r || hi < -r) return false;
        }
        return true;
    };
    grid_.build(boxes, std::max(cell, kSmallestColumn), touches);
}

std::uint64_t MeshRays::meshesNear(const btVector3& lo, const btVector3& hi) const {
    std::uint64_t near = 0;
    auto column = [&](const ColumnGrid::Entry* first, const ColumnGrid::Entry* last) {
        for (const ColumnGrid::Entry* it = first; it != last; ++it) {
            if (it->top < lo.y()) break;  // this and all after it lie below the box
            if (it->bottom > hi.y() || it->maxX < lo.x() || it->minX > hi.x() ||
                it->maxZ < lo.z() || it->minZ > hi.z())
                continue;
            near |= std::uint64_t(1) << std::min(mesh_[it->item], 63);
        }
    };
    grid_.overBox(lo, hi, column);
    return near;
}

// Bullet's triangle ray test with backfaces filtered, on plain floats.
bool MeshRays::hitTriangle(std::uint32_t t, const btVector3& from, const btVector3& to,
                           btScalar& fraction, btVector3& normal) const {
    const Triangle& tr = tri_[t];
    const float* n = tr.n;
    const float fx = from.x(), fy = from.y(), fz = from.z();
    const float tx = to.x(), ty = to.y(), tz = to.z();
    const float da = n[0] * fx + n[1] * fy + n[2] * fz - tr.d;
    const float db = n[0] * tx + n[1] * ty + n[2] * tz - tr.d;
    if (da * db >= 0 || da <= 0) return false;  // no crossing, or from behind
    const float f = da / (da - db);
    if (f >= fraction) return false;
    const float tolerance = (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * -0.0001f;
    const float p[3] = {fx + (tx - fx) * f, fy + (ty - fy) * f, fz + (tz - fz) * f};
    // Each edge's cross product with the point, against the normal.
    auto side = [&](const float* u, const float* w) {
        const float ux = u[0] - p[0], uy = u[1] - p[1], uz = u[2] - p[2];
        const float wx = w[0] - p[0], wy = w[1] - p[1], wz = w[2] - p[2];
        return (uy * wz - uz * wy) * n[0] + (uz * wx - ux * wz) * n[1] + (ux * wy - uy * wx) * n[2];
    };
    if (side(tr.a, tr.b) < tolerance || side(tr.b, tr.c) < tolerance ||
        side(tr.c, tr.a) < tolerance)
        return false;
    fraction = f;
    normal.setValue(n[0], n[1], n[2]);
    return true;
}

}  // namespace ardun
