#include "platform/nav/nav_cache.hpp"

#include <fmt/format.h>

#include <cstring>

#include "platform/core/cache_file.hpp"

namespace ardun::nav_cache {
namespace {

constexpr cache_file::Kind kKind{{'A', 'R', 'D', 'N', 'A', 'V', 'M', '1'},
                                 1u << 16 | DT_NAVMESH_VERSION,
                                 "a navmesh cache file"};

class Reader {
  public:
    Reader(const std::vector<unsigned char>& b, size_t end) : b_(b), end_(end) {}
    template <typename T>
    bool get(T& v) {
        if (end_ - pos_ < sizeof v) return false;
        std::memcpy(&v, b_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    bool bytes(std::vector<unsigned char>& out, size_t n) {
        if (end_ - pos_ < n) return false;
        out.assign(b_.begin() + pos_, b_.begin() + pos_ + n);
        pos_ += n;
        return true;
    }
    bool done() const { return pos_ == end_; }

  private:
    const std::vector<unsigned char>& b_;
    size_t end_;
    size_t pos_ = 0;
};

template <typename T>
void put(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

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
    h.value(static_cast<uint64_t>(vertices.size()));
    h.bytes(vertices.data(), vertices.size_bytes());
    h.value(static_cast<uint64_t>(triangles.size()));
    h.bytes(triangles.data(), triangles.size_bytes());
    return h.finish();
}

std::string fileName(uint64_t key) { return fmt::format("{:016x}.navmesh", key); }

std::optional<File> read(const std::filesystem::path& path, uint64_t key, std::string* why) {
    auto buf = cache_file::read(path, kKind, key, why);
    if (!buf) return std::nullopt;
    Reader r(*buf, buf->size());
    uint32_t tileCount = 0;
    File file;
    if (!r.get(file.params) || !r.get(tileCount) || tileCount == 0 ||
        tileCount > static_cast<uint32_t>(file.params.maxTiles)) {
        *why = "bad header";
        return std::nullopt;
    }
    file.tiles.resize(tileCount);
    for (auto& tile : file.tiles) {
        uint32_t size = 0;
        if (!r.get(size) || size < sizeof(dtMeshHeader) || !r.bytes(tile, size)) {
            *why = "bad tile record";
            return std::nullopt;
        }
    }
    if (!r.done()) {
        *why = "trailing data";
        return std::nullopt;
    }
    return file;
}

bool write(const std::filesystem::path& path, uint64_t key, const dtNavMesh& mesh,
           std::string* why) {
    std::vector<unsigned char> buf;
    put(buf, *mesh.getParams());
    std::vector<const dtMeshTile*> tiles;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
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
