#include "platform/physics/ray_grid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "platform/core/cache_file.hpp"

namespace ardun {

namespace {
constexpr long kMaxColumns = 1 << 20;
constexpr float kCellScale = 0.5f;  // column width per typical triangle width
constexpr float kSmallestColumn = 0.5f;
constexpr float kHeightSlack = 1.0e-3f;  // columns' height ranges reach this much further
constexpr float kEdgeSlack = 1.0e-3f;    // columns reach this much further for triangles

// Plain arrays and values as bytes, and back in place. A count that does not fit what is
// left, or an array out of line, fails the read.
template <class T>
void put(std::vector<unsigned char>& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}
template <class T>
void putArray(std::vector<unsigned char>& out, std::span<const T> v) {
    static_assert(std::is_trivially_copyable_v<T>);
    put(out, std::uint64_t(v.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    out.insert(out.end(), p, p + v.size() * sizeof(T));
}
template <class T>
bool take(const unsigned char*& at, const unsigned char* end, T& v) {
    if (size_t(end - at) < sizeof v) return false;
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
    return true;
}
template <class T>
bool takeArray(const unsigned char*& at, const unsigned char* end, HeldArray<T>& v) {
    std::uint64_t n = 0;
    if (!take(at, end, n) || n > size_t(end - at) / sizeof(T) ||
        reinterpret_cast<std::uintptr_t>(at) % alignof(T) != 0)
        return false;
    v.borrow({reinterpret_cast<const T*>(at), size_t(n)});
    at += size_t(n) * sizeof(T);
    return true;
}

// Grids of fewer triangles are built each time: that is about as quick as reading a file.
constexpr size_t kGridCachedFrom = 4000;
constexpr ardun::cache_file::Kind kGridKind{
    {'A', 'R', 'D', 'R', 'A', 'Y', 'S', '1'}, 1, "a ray grid file"};
std::atomic<int> gGridsRead{0};
}  // namespace

void ColumnGrid::build(const std::vector<Box>& items, float cell, const Touches& touches) {
    clear();
    if (items.empty()) return;
    std::vector<Column>& cols = columns_.owned;
    std::vector<Entry>& entries = items_.owned;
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
    cols.assign(columns + 1, Column{0, BT_LARGE_FLOAT, -BT_LARGE_FLOAT});
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const Box& b = items[i];
        int ax, bx, az, bz;
        range(b, ax, bx, az, bz);
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x) {
                if (!inColumn(i, x, z)) continue;
                const size_t c = size_t(z) * nx_ + x;
                ++count[c];
                cols[c].low = std::min(cols[c].low, float(b.min.y()) - kHeightSlack);
                cols[c].high = std::max(cols[c].high, float(b.max.y()) + kHeightSlack);
                placed.emplace_back(std::uint32_t(c), i);
            }
    }
    std::vector<std::uint32_t> fill(columns);
    for (size_t c = 0; c < columns; ++c) {
        fill[c] = cols[c].start;
        cols[c + 1].start = cols[c].start + count[c];
    }
    entries.resize(cols[columns].start);
    for (auto [c, i] : placed) {
        const Box& b = items[i];
        entries[fill[c]++] = {float(b.max.y()),
                              float(b.min.y()),
                              float(b.min.x()),
                              float(b.min.z()),
                              float(b.max.x()),
                              float(b.max.z()),
                              i};
    }
    for (size_t c = 0; c < columns; ++c)
        std::sort(entries.begin() + cols[c].start, entries.begin() + cols[c + 1].start,
                  [](const Entry& a, const Entry& b) { return a.top > b.top; });
    columns_.adopt();
    items_.adopt();
}

void ColumnGrid::save(std::vector<unsigned char>& out) const {
    put(out, x0_);
    put(out, z0_);
    put(out, cell_);
    put(out, nx_);
    put(out, nz_);
    putArray(out, columns_.view);
    putArray(out, items_.view);
}

void ColumnGrid::clear() {
    columns_.clear();
    items_.clear();
}

bool ColumnGrid::load(const unsigned char*& at, const unsigned char* end, size_t items) {
    clear();
    bool ok = take(at, end, x0_) && take(at, end, z0_) && take(at, end, cell_) &&
              take(at, end, nx_) && take(at, end, nz_) && takeArray(at, end, columns_) &&
              takeArray(at, end, items_);
    // Every column's run of items lies inside the list, in order.
    if (ok && !columns_.empty()) {
        ok = nx_ > 0 && nz_ > 0 && cell_ > 0 && columns_.size() == size_t(nx_) * size_t(nz_) + 1 &&
             columns_[0].start == 0 && columns_[columns_.size() - 1].start == items_.size();
        for (size_t c = 0; ok && c + 1 < columns_.size(); ++c)
            ok = columns_[c].start <= columns_[c + 1].start;
    }
    for (const Entry& e : items_.view) ok = ok && e.item < items;
    if (!ok) clear();
    return ok;
}

// Everything the grid is made from: each mesh's corners, triangles and place, and the layout
// of what is kept.
std::uint64_t MeshRays::keyOf(const std::vector<Mesh>& meshes) {
    cache_file::Hasher h;
    h.value(kGridKind.format);
    for (std::uint32_t size :
         {std::uint32_t(sizeof(Triangle)), std::uint32_t(sizeof(ColumnGrid::Entry)),
          std::uint32_t(sizeof(float)), std::uint32_t(sizeof(int))})
        h.value(size);
    h.value(std::uint64_t(meshes.size()));
    for (const Mesh& m : meshes) {
        h.value(std::uint64_t(m.vertices->size()));
        h.bytes(m.vertices->data(), m.vertices->size() * sizeof(float));
        h.value(std::uint64_t(m.indices->size()));
        h.bytes(m.indices->data(), m.indices->size() * sizeof(int));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) h.value(float(m.world.getBasis()[r][c]));
        for (int i = 0; i < 3; ++i) h.value(float(m.world.getOrigin()[i]));
    }
    return h.finish();
}

void MeshRays::save(std::vector<unsigned char>& out) const {
    putArray(out, tri_.view);
    putArray(out, mesh_.view);
    grid_.save(out);
}

void MeshRays::clear() {
    tri_.clear();
    mesh_.clear();
    grid_.clear();
    file_.reset();
}

bool MeshRays::load(std::shared_ptr<const cache_file::Mapping> file) {
    clear();
    const unsigned char* at = file->payload().data();
    const unsigned char* end = at + file->payload().size();
    bool ok = takeArray(at, end, tri_) && takeArray(at, end, mesh_) &&
              mesh_.size() == tri_.size() && grid_.load(at, end, tri_.size()) && at == end;
    for (int m : mesh_.view) ok = ok && m >= 0;
    if (!ok) {
        clear();
        return false;
    }
    file_ = std::move(file);
    return true;
}

bool MeshRays::buildOrRead(const std::vector<Mesh>& meshes, const std::string& dir) {
    size_t triangles = 0;
    for (const Mesh& m : meshes) triangles += m.indices->size() / 3;
    if (dir.empty() || triangles < kGridCachedFrom) {
        build(meshes);
        return false;
    }
    const std::uint64_t key = keyOf(meshes);
    const std::filesystem::path file =
        std::filesystem::path(dir) / fmt::format("{:016x}.rays", key);
    std::string why;
    if (std::shared_ptr<const cache_file::Mapping> m = cache_file::map(file, kGridKind, key, &why))
        if (load(std::move(m))) {
            gGridsRead.fetch_add(1);
            return true;
        }
    build(meshes);
    // A grid that cannot be kept is built again next time; nothing else depends on it.
    std::vector<unsigned char> bytes;
    save(bytes);
    cache_file::write(file, kGridKind, key, bytes, &why);
    return false;
}

int MeshRays::gridsRead() { return gGridsRead.load(); }

void MeshRays::build(const std::vector<Mesh>& meshes) {
    clear();
    std::vector<Triangle>& tri = tri_.owned;
    std::vector<int>& meshOf = mesh_.owned;
    std::vector<ColumnGrid::Box> boxes;
    std::vector<btVector3> v;
    double area = 0;  // of the triangles' boxes seen from above
    size_t triangles = 0;
    for (const Mesh& m : meshes) triangles += m.indices->size() / 3;
    tri.reserve(triangles);
    meshOf.reserve(triangles);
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
            tri.push_back({{a.x(), a.y(), a.z()},
                           {b.x(), b.y(), b.z()},
                           {c.x(), c.y(), c.z()},
                           {n.x(), n.y(), n.z()},
                           float(a.dot(n))});
            meshOf.push_back(int(m));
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
    tri_.adopt();
    mesh_.adopt();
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
