// Ray queries against what does not move. Bullet walks a ray through a whole tree in no
// particular order and tests every box on the way with an iterative method, which made ray
// casts most of a race's physics time. Here the static triangles and boxes sit in columns on
// the ground plane (x, z); a ray visits the columns it crosses nearest first and stops once
// its nearest hit lies before the next column. Private to src/platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ardun {

namespace cache_file {
class Mapping;
}

// Plain values made here or found in place in a mapped cache file; read through the view.
template <class T>
struct HeldArray {
    std::vector<T> owned;
    std::span<const T> view;
    void adopt() { view = owned; }  // after filling `owned`
    void borrow(std::span<const T> s) {
        owned.clear();
        view = s;
    }
    void clear() {
        owned.clear();
        view = {};
    }
    size_t size() const { return view.size(); }
    bool empty() const { return view.empty(); }
    const T& operator[](size_t i) const { return view[i]; }
};

// Items sorted into square columns by the (x, z) extent of their boxes. A column also keeps
// the height range of its items, so a ray passing above or below them skips the column.
class ColumnGrid {
  public:
    struct Box {
        btVector3 min, max;
        bool askTouches = false;  // the box is much bigger than the item seen from above
    };

    // An item in a column, with its height range; a column lists its items from the highest
    // top down, so a ray piece can stop at the first item wholly below it.
    struct Entry {
        float top, bottom;
        float minX, minZ, maxX, maxZ;
        std::uint32_t item;
    };

    // Says whether an item reaches into the column (x0, z0)-(x1, z1), for the items whose
    // boxes ask; an item is left out of the columns its box reaches but it does not.
    using Touches = std::function<bool(std::uint32_t item, float x0, float z0, float x1, float z1)>;

    // `cell` is the column width; it grows when the grid would need too many columns.
    void build(const std::vector<Box>& items, float cell, const Touches& touches = {});
    bool empty() const { return columns_.empty(); }

    // Calls visit(first, last, enter, leave) with the item indices of each column the segment
    // from + dir * t, t in [t0, t1], crosses (dir of unit length), nearest column first;
    // `enter` and `leave` are where the segment enters and leaves the column. Stops when
    // visit returns true.
    template <class Visit>
    void walk(const btVector3& from, const btVector3& dir, float t0, float t1, Visit&& visit) const;

    // Calls visit(first, last) with the items of each column under the box lo..hi whose
    // height range meets the box's.
    template <class Visit>
    void overBox(const btVector3& lo, const btVector3& hi, Visit&& visit) const;

    // The grid as bytes, and back: false, leaving the grid empty, when the bytes are not a
    // whole grid of this layout with items below `items`.
    void save(std::vector<unsigned char>& out) const;
    // The grid then lies in the bytes, which must outlive it.
    bool load(const unsigned char*& at, const unsigned char* end, size_t items);
    void clear();

  private:
    float x0_ = 0, z0_ = 0, cell_ = 1;
    int nx_ = 0, nz_ = 0;
    // Where a column's items start in items_ and its height range, side by side so that a
    // ray stepping through columns reads one place per column; one more column ends the list.
    struct Column {
        std::uint32_t start;
        float low, high;
    };
    HeldArray<Column> columns_;
    HeldArray<Entry> items_;
};

// Which items one query has already tested: an item that spans several columns is tested
// once per ray.
class QueryMarks {
  public:
    void reset(size_t items) {
        seen_.assign(items, 0);
        query_ = 0;
    }
    // Ready for a set of `items` (marks of an earlier set of the same size stay harmless:
    // each query's number is new).
    void fit(size_t items) {
        if (seen_.size() != items) reset(items);
    }
    void nextQuery() {
        if (++query_ == 0) {  // the counter wrapped: forget every mark
            std::fill(seen_.begin(), seen_.end(), 0);
            query_ = 1;
        }
    }
    // True the first time this query asks about the item.
    bool firstVisit(std::uint32_t item) {
        if (seen_[item] == query_) return false;
        seen_[item] = query_;
        return true;
    }

  private:
    std::vector<std::uint32_t> seen_;  // last query that tested each item
    std::uint32_t query_ = 0;
};

// The triangles of the static mesh colliders in world space, in one set of columns, for
// front-side ray hits with the same rule as Bullet's triangle ray test (backfaces filtered).
class MeshRays {
  public:
    struct Mesh {
        const std::vector<float>* vertices;  // x, y, z in the mesh's own space
        const std::vector<int>* indices;     // three per triangle
        btTransform world;
    };
    void build(const std::vector<Mesh>& meshes);
    // The same, read back from the folder `dir` when it holds a file made for these meshes
    // (a damaged or stale one is passed over), and written there after building. Meshes of
    // few triangles are built each time. True when read.
    bool buildOrRead(const std::vector<Mesh>& meshes, const std::string& dir);
    // Grids read back so far in this process.
    static int gridsRead();
    bool empty() const { return grid_.empty(); }

    // Nearest hit along from + dir * t with t below `best`, on a mesh that `wanted(mesh
    // index)` accepts: lowers `best` and sets the mesh index and the unnormalised world
    // normal. False when nothing nearer is hit.
    // `marks` is the calling thread's own, so that threads may cast at once.
    template <class Wanted>
    bool cast(const btVector3& from, const btVector3& dir, float& best, int& mesh,
              btVector3& normal, QueryMarks& marks, Wanted&& wanted) const;

    // The meshes with a triangle whose box meets the box lo..hi, as bits by mesh index; bit 63
    // stands for every mesh from 63 on.
    std::uint64_t meshesNear(const btVector3& lo, const btVector3& hi) const;

  private:
    static std::uint64_t keyOf(const std::vector<Mesh>& meshes);
    void save(std::vector<unsigned char>& out) const;
    bool load(std::shared_ptr<const cache_file::Mapping> file);
    void clear();
    bool hitTriangle(std::uint32_t t, const btVector3& from, const btVector3& to,
                     btScalar& fraction, btVector3& normal) const;

    // A triangle with its plane (unnormalised normal n = (b - a) x (c - a), d = n . a).
    struct Triangle {
        float a[3], b[3], c[3], n[3], d;
    };
    HeldArray<Triangle> tri_;
    HeldArray<int> mesh_;  // per triangle
    ColumnGrid grid_;
    std::shared_ptr<const cache_file::Mapping> file_;  // what a grid read back lies in
};

template <class Visit>
void ColumnGrid::walk(const btVector3& from, const btVector3& dir, float t0, float t1,
                      Visit&& visit) const {
    if (columns_.empty() || !(t1 >= t0)) return;
    // Clip to the grid's rectangle.
    const float xs[2] = {x0_, x0_ + nx_ * cell_};
    const float zs[2] = {z0_, z0_ + nz_ * cell_};
    const float px = from.x(), pz = from.z(), dx = dir.x(), dz = dir.z();
    for (int axis = 0; axis < 2; ++axis) {
        const float p = axis == 0 ? px : pz, d = axis == 0 ? dx : dz;
        const float* lim = axis == 0 ? xs : zs;
        if (d == 0) {
            if (p < lim[0] || p > lim[1]) return;
            continue;
        }
        float a = (lim[0] - p) / d, b = (lim[1] - p) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return;
    }
    const float inv = 1.0f / cell_;
    // Past the clip the start lies on the rectangle, so truncation is the floor here.
    auto clampIndex = [](float f, int n) {
        int i = int(f);
        return i < 0 ? 0 : i >= n ? n - 1 : i;
    };
    int ix = clampIndex((px + dx * t0 - x0_) * inv, nx_);
    int iz = clampIndex((pz + dz * t0 - z0_) * inv, nz_);
    const int sx = dx > 0 ? 1 : -1, sz = dz > 0 ? 1 : -1;
    const float big = BT_LARGE_FLOAT;
    const float stepX = dx != 0 ? cell_ / std::fabs(dx) : big;
    const float stepZ = dz != 0 ? cell_ / std::fabs(dz) : big;
    float nextX = dx != 0 ? (x0_ + (ix + (dx > 0 ? 1 : 0)) * cell_ - px) / dx : big;
    float nextZ = dz != 0 ? (z0_ + (iz + (dz > 0 ? 1 : 0)) * cell_ - pz) / dz : big;
    float enter = t0;
    const float py = from.y(), dy = dir.y();
    for (;;) {
        const float leave = std::min(std::min(nextX, nextZ), t1);
        const int c = iz * nx_ + ix;
        const Column& col = columns_[c];
        const std::uint32_t first = col.start, last = columns_[c + 1].start;
        if (first != last) {
            const float ya = py + dy * enter, yb = py + dy * leave;
            const float lo = std::min(ya, yb), hi = std::max(ya, yb);
            if (hi >= col.low && lo <= col.high &&
                visit(items_.view.data() + first, items_.view.data() + last, enter, leave))
                return;
        }
        if (leave >= t1) return;
        enter = leave;
        if (nextX < nextZ) {
            ix += sx;
            if (ix < 0 || ix >= nx_) return;
            nextX += stepX;
        } else {
            iz += sz;
            if (iz < 0 || iz >= nz_) return;
            nextZ += stepZ;
        }
    }
}

template <class Visit>
void ColumnGrid::overBox(const btVector3& lo, const btVector3& hi, Visit&& visit) const {
    if (columns_.empty()) return;
    const float inv = 1.0f / cell_;
    auto index = [](float f, int n) {
        const float i = std::floor(f);
        return i < 0 ? 0 : i >= float(n) ? n - 1 : int(i);
    };
    if (hi.x() < x0_ || hi.z() < z0_ || lo.x() > x0_ + nx_ * cell_ || lo.z() > z0_ + nz_ * cell_)
        return;
    const int ax = index((lo.x() - x0_) * inv, nx_), bx = index((hi.x() - x0_) * inv, nx_);
    const int az = index((lo.z() - z0_) * inv, nz_), bz = index((hi.z() - z0_) * inv, nz_);
    for (int z = az; z <= bz; ++z)
        for (int x = ax; x <= bx; ++x) {
            const Column& col = columns_[size_t(z) * nx_ + x];
            const std::uint32_t first = col.start, last = (&col + 1)->start;
            if (first == last || hi.y() < col.low || lo.y() > col.high) continue;
            visit(items_.view.data() + first, items_.view.data() + last);
        }
}

template <class Wanted>
bool MeshRays::cast(const btVector3& from, const btVector3& dir, float& best, int& mesh,
                    btVector3& normal, QueryMarks& marks, Wanted&& wanted) const {
    if (grid_.empty()) return false;
    marks.fit(tri_.size());
    marks.nextQuery();
    const float len = best;
    const btVector3 to = from + dir * len;
    btScalar fraction = 1;  // of the segment from..to; the nearest hit so far
    bool found = false;
    constexpr float slack = 1.0e-3f;
    grid_.walk(from, dir, 0, len,
               [&](const ColumnGrid::Entry* first, const ColumnGrid::Entry* last, float enter,
                   float leave) {
                   // The box of the piece of ray inside this column: most triangles of the column
                   // lie beside, above or below it and are passed over without a closer look.
                   btVector3 lo, hi;
                   auto pieceBox = [&] {
                       const btVector3 a = from + dir * enter;
                       const btVector3 b = from + dir * std::min(leave, float(fraction * len));
                       lo = a;
                       hi = b;
                       lo.setMin(b);
                       hi.setMax(a);
                       lo -= btVector3(slack, slack, slack);
                       hi += btVector3(slack, slack, slack);
                   };
                   pieceBox();
                   for (const ColumnGrid::Entry* it = first; it != last; ++it) {
                       if (it->top < lo.y()) break;  // this and all after it lie below the piece
                       if (it->bottom > hi.y()) continue;
                       if (it->maxX < lo.x() || it->minX > hi.x() || it->maxZ < lo.z() ||
                           it->minZ > hi.z())
                           continue;
                       const std::uint32_t t = it->item;
                       if (!marks.firstVisit(t)) continue;
                       if (!wanted(mesh_[t])) continue;
                       if (hitTriangle(t, from, to, fraction, normal)) {
                           mesh = mesh_[t];
                           found = true;
                           pieceBox();
                       }
                   }
                   return found && fraction * len <= leave;
               });
    if (found) best = float(fraction * len);
    return found;
}

}  // namespace ardun
