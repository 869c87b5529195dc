/*
 * Stores a baked Detour mesh as a flat byte buffer and turns such a buffer back into tile blobs.
 * write() and read() share one record order: the mesh parameters, a tile count, then each tile as
 * a size and its bytes. cache_file wraps that payload with the kind and key given here. read()
 * parses through a bounds-checked Reader and puts each tile through tileError() before returning
 * it, because Detour follows the indices inside a tile without checking them. key() and fileName()
 * have to be called with the same geometry and settings to find a file again.
 */
#include "platform/nav/nav_cache.hpp"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/core/cache_file.hpp"

namespace ardun::nav_cache {
namespace {

// The format number has a layout version in its upper half and Detour's tile version in the lower;
// Detour version 7 gives 0x10007. key() hashes it too, so raising either part also changes every
// file name.
constexpr cache_file::Kind kKind{{'A', 'R', 'D', 'N', 'A', 'V', 'M', '1'},
                                 1u << 16 | DT_NAVMESH_VERSION,
                                 "a navmesh cache file"};

// Far beyond any track's bake, and small enough that Detour's tables for them stay small.
constexpr int kMaxTiles = 1 << 14;
// Limits one tile, since params.maxPolys is a per-tile number.
constexpr int kMaxPolys = 1 << 20;

// Forward-only cursor over the first `end` bytes of a buffer it does not own, so the buffer must
// outlive it. A failed read moves nothing and leaves the output as it was.
class Reader {
  public:
    Reader(const std::vector<unsigned char>& b, size_t end) : b_(b), end_(end) {}
    template <typename T>
    bool get(T& v) {
        // pos_ never exceeds end_, so this subtraction cannot wrap, whereas pos_ plus a huge size
        // could.
        if (end_ - pos_ < sizeof v) return false;
        std::memcpy(&v, b_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool bytes(std::vector<unsigned char>& out, size_t n) {
        // Checked before the assign, so a damaged length cannot cause a large allocation.
        if (end_ - pos_ < n) return false;
        const auto from = b_.begin() + std::ptrdiff_t(pos_);
        out.assign(from, from + std::ptrdiff_t(n));
        pos_ += n;
        return true;
    }
    bool done() const { return pos_ == end_; }

  private:
    const std::vector<unsigned char>& b_;
    size_t end_;
    size_t pos_ = 0;
};

// Detour's tile data, laid out as dtNavMesh::addTile reads it: the header, then each of its
// arrays rounded up to four bytes.
struct TileLayout {
    // Byte offsets from the start of the blob; `end` is the size the whole blob must have.
    size_t verts, polys, links, detailMeshes, detailVerts, detailTris, bvNodes, offMeshCons, end;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// The header's counts must be known to be non-negative, as the casts would turn -1 into an
// enormous size.
TileLayout layoutOf(const dtMeshHeader& h) {
    TileLayout l{};
    size_t at = align4(sizeof(dtMeshHeader));
    const auto next = [&at](size_t& start, size_t bytes) {
        start = at;
        at += align4(bytes);
    };
    // These calls must stay in Detour's order, since each start depends on all sizes before it.
    // With a 100-byte header and 10 vertices, vertices start at 100 and polygons at 220.
    next(l.verts, sizeof(float) * 3 * size_t(h.vertCount));
    next(l.polys, sizeof(dtPoly) * size_t(h.polyCount));
    next(l.links, sizeof(dtLink) * size_t(h.maxLinkCount));
    next(l.detailMeshes, sizeof(dtPolyDetail) * size_t(h.detailMeshCount));
    next(l.detailVerts, sizeof(float) * 3 * size_t(h.detailVertCount));
    next(l.detailTris, 4 * size_t(h.detailTriCount));
    next(l.bvNodes, sizeof(dtBVNode) * size_t(h.bvNodeCount));
    next(l.offMeshCons, sizeof(dtOffMeshConnection) * size_t(h.offMeshConCount));
    l.end = at;
    return l;
}

// Copies the element out, so nothing depends on the alignment of the bytes. There is no bounds
// check: the offset and index must have been validated first.
template <typename T>
T at(const std::vector<unsigned char>& tile, size_t offset, size_t index) {
    T v;
    std::memcpy(&v, tile.data() + offset + index * sizeof v, sizeof v);
    return v;
}

bool finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// What Detour would trip over in a tile: it takes every count and index in the data as it
// is, so a file edited behind a correct checksum could make it write past the tile or read
// past its arrays. The counts must give exactly the tile's size, and every index a polygon,
// detail mesh, bounding-volume node or off-mesh link holds must stay inside its array.
std::string tileError(const std::vector<unsigned char>& tile, const dtNavMeshParams& params) {
    if (tile.size() < sizeof(dtMeshHeader)) return "shorter than a tile header";
    const auto h = at<dtMeshHeader>(tile, 0, 0);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return "not a tile";
    // The links are threaded into a free list from the last one: there must be one at least.
    if (h.polyCount < 1 || h.polyCount > params.maxPolys || h.vertCount < 3 || h.maxLinkCount < 1 ||
        h.detailMeshCount < 0 || h.detailVertCount < 0 || h.detailTriCount < 0 ||
        h.bvNodeCount < 0 || h.offMeshConCount < 0 || h.offMeshBase < 0 ||
        h.offMeshBase + h.offMeshConCount != h.polyCount)
        return "counts out of range";
    if (!finite3(h.bmin) || !finite3(h.bmax) || !std::isfinite(h.bvQuantFactor))
        return "bounds not finite";
    // Each count is below 2^31, so the sums below cannot wrap in 64 bits.
    const TileLayout l = layoutOf(h);
    // Once this holds, any index below its header count can be read with at() without leaving the
    // blob.
    if (l.end != tile.size()) return "counts do not match the tile's size";

    const int nvp = DT_VERTS_PER_POLYGON;
    for (int p = 0; p < h.polyCount; ++p) {
        const auto poly = at<dtPoly>(tile, l.polys, size_t(p));
        // Off-mesh links come last: with offMeshBase 10 and 2 links, polygons 10 and 11 are links
        // and 0 to 9 are ground.
        const bool offMesh = p >= h.offMeshBase;
        if (offMesh != (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION))
            return "polygon of the wrong kind";
        if (offMesh ? poly.vertCount != 2 : (poly.vertCount < 3 || poly.vertCount > nvp))
            return "polygon corner count out of range";
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= h.vertCount) return "polygon corner out of range";
            const unsigned short nei = poly.neis[j];
            // An edge either carries DT_EXT_LINK and a tile side, or a one-based neighbour with 0
            // for none. That is why a value equal to polyCount is still valid.
            if (nei & DT_EXT_LINK) {
                if ((nei & 0xff) > 7 && (nei & 0xff) != 0xff) return "unknown tile side";
            } else if (nei > h.polyCount) {
                return "neighbour polygon out of range";
            }
        }
    }
    // Every ground polygon has its detail mesh, by the polygon's index.
    if (h.detailMeshCount != h.offMeshBase) return "detail meshes do not match the polygons";
    for (int p = 0; p < h.detailMeshCount; ++p) {
        const auto poly = at<dtPoly>(tile, l.polys, size_t(p));
        const auto d = at<dtPolyDetail>(tile, l.detailMeshes, size_t(p));
        // Widened to 64 bits because a 32-bit base close to its maximum would wrap and pass.
        if (std::uint64_t(d.vertBase) + d.vertCount > std::uint64_t(h.detailVertCount) ||
            std::uint64_t(d.triBase) + d.triCount > std::uint64_t(h.detailTriCount))
            return "detail mesh out of range";
        // Corner numbers below the polygon's vertCount mean its own corners, later ones its extra
        // detail vertices. Four corners plus two extras allow 0 to 5.
        for (int t = 0; t < d.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (tile[l.detailTris + 4 * (size_t(d.triBase) + t) + size_t(k)] >=
                    poly.vertCount + d.vertCount)
                    return "detail triangle corner out of range";
    }
    for (int n = 0; n < h.bvNodeCount; ++n) {
        // At node 3 of 10, -7 skips to 10, the end, and passes, while -8 fails. INT_MIN is refused
        // because it cannot be negated as an int.
        const int i = at<dtBVNode>(tile, l.bvNodes, size_t(n)).i;
        // A leaf names its polygon; an inner node the count of nodes to skip past it.
        if (i >= 0 ? i >= h.polyCount : (i == INT_MIN || n - std::int64_t(i) > h.bvNodeCount))
            return "bounding-volume node out of range";
    }
    for (int c = 0; c < h.offMeshConCount; ++c) {
        const auto con = at<dtOffMeshConnection>(tile, l.offMeshCons, size_t(c));
        if (con.poly != h.offMeshBase + c) return "off-mesh link names another polygon";
    }
    return {};
}

// Writes the object's raw bytes, so Reader::get must be used with the very same type.
template <typename T>
void put(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

// A new setting that affects the bake must be added here, or a file baked with its old value would
// still match. buildThreads is left out because bake() orders tiles by job, not by thread.
uint64_t key(std::span<const Vec3> vertices, std::span<const int> triangles,
             const NavMeshSettings& s) {
    cache_file::Hasher h;
    h.value(kKind.format);
    for (float f : {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb,
                    s.agentMaxSlope, s.minRegionArea, s.mergeRegionArea, s.maxEdgeLength,
                    s.maxEdgeError, s.detailSampleDistance, s.detailSampleMaxError}) {
        h.value(f);
    }
    h.value(s.maxVertsPerPoly);
    h.value(s.tileSize);
    // Hashing each count before its array keeps the border between vertices and indices part of
    // the key.
    h.value(static_cast<uint64_t>(vertices.size()));
    h.bytes(vertices.data(), vertices.size_bytes());
    h.value(static_cast<uint64_t>(triangles.size()));
    h.bytes(triangles.data(), triangles.size_bytes());
    return h.finish();
}

// Key 255 gives 00000000000000ff.navmesh.
std::string fileName(uint64_t key) { return fmt::format("{:016x}.navmesh", key); }

std::optional<File> read(const std::filesystem::path& path, uint64_t key, std::string* why) {
    auto buf = cache_file::read(path, kKind, key, why);
    if (!buf) return std::nullopt;
    Reader r(*buf, buf->size());
    uint32_t tileCount = 0;
    File file;
    // Refers to the struct that get() fills; the tests below see the file's values because ||
    // evaluates left to right.
    const dtNavMeshParams& p = file.params;
    if (!r.get(file.params) || !r.get(tileCount) || tileCount == 0 || p.maxTiles < 1 ||
        p.maxTiles > kMaxTiles || p.maxPolys < 1 || p.maxPolys > kMaxPolys ||
        tileCount > static_cast<uint32_t>(p.maxTiles) || !finite3(p.orig) ||
        !(std::isfinite(p.tileWidth) && p.tileWidth > 0) ||
        !(std::isfinite(p.tileHeight) && p.tileHeight > 0)) {
        *why = "bad header";
        return std::nullopt;
    }
    // The header check has already capped this at kMaxTiles.
    file.tiles.resize(tileCount);
    for (auto& tile : file.tiles) {
        uint32_t size = 0;
        if (!r.get(size) || size < sizeof(dtMeshHeader) || !r.bytes(tile, size)) {
            *why = "bad tile record";
            return std::nullopt;
        }
        if (std::string e = tileError(tile, file.params); !e.empty()) {
            *why = "bad tile: " + e;
            return std::nullopt;
        }
    }
    if (!r.done()) {
        *why = "trailing data";
        return std::nullopt;
    }
    return file;
}

// Copies tiles from the live mesh, including links Detour has threaded through them; addTile
// builds those links anew on loading.
bool write(const std::filesystem::path& path, uint64_t key, const dtNavMesh& mesh,
           std::string* why) {
    std::vector<unsigned char> buf;
    put(buf, *mesh.getParams());
    std::vector<const dtMeshTile*> tiles;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
        // getMaxTiles() is a capacity, so unused slots have to be skipped before the count is
        // written.
        if (t && t->header && t->dataSize > 0) tiles.push_back(t);
    }
    put(buf, static_cast<uint32_t>(tiles.size()));
    for (const dtMeshTile* t : tiles) {
        put(buf, static_cast<uint32_t>(t->dataSize));
        buf.insert(buf.end(), t->data, t->data + t->dataSize);
    }
    return cache_file::write(path, kKind, key, buf, why);
}

}  // namespace ardun::nav_cache
