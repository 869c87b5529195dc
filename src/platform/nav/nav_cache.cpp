#include "platform/nav/nav_cache.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <system_error>

namespace ardun::nav_cache {
namespace {

constexpr char kMagic[8] = {'A', 'R', 'D', 'N', 'A', 'V', 'M', '1'};
constexpr uint32_t kFormat = 1u << 16 | DT_NAVMESH_VERSION;

// 64-bit hash over 8-byte words; quick enough that a cached load stays a few milliseconds.
class Hasher {
  public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        word(tail ^ (static_cast<uint64_t>(size - i) << 56));
        length_ += size;
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    uint64_t finish() const {
        uint64_t h = h_ ^ length_;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 33);
    }

  private:
    void word(uint64_t w) {
        w *= 0x87c37b91114253d5ull;
        w = std::rotl(w, 31) * 0x4cf5ad432745937full;
        h_ = std::rotl(h_ ^ w, 27) * 5 + 0x52dce729;
    }
    uint64_t h_ = 0x9e3779b97f4a7c15ull;
    uint64_t length_ = 0;
};

uint64_t checksum(const unsigned char* data, size_t size) {
    Hasher h;
    h.bytes(data, size);
    return h.finish();
}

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
    Hasher h;
    h.value(kFormat);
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot open it";
        return std::nullopt;
    }
    std::vector<unsigned char> buf((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (buf.size() < sizeof kMagic + sizeof(uint64_t)) {
        *why = "too short";
        return std::nullopt;
    }
    const size_t body = buf.size() - sizeof(uint64_t);
    uint64_t stored;
    std::memcpy(&stored, buf.data() + body, sizeof stored);
    if (stored != checksum(buf.data(), body)) {
        *why = "checksum mismatch";
        return std::nullopt;
    }
    Reader r(buf, body);
    char magic[8];
    uint32_t format = 0, tileCount = 0;
    uint64_t fileKey = 0;
    File file;
    if (!r.get(magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 || !r.get(format) ||
        format != kFormat) {
        *why = "not a navmesh cache file of this version";
        return std::nullopt;
    }
    if (!r.get(fileKey) || fileKey != key) {
        *why = "made for other geometry";
        return std::nullopt;
    }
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
    buf.insert(buf.end(), kMagic, kMagic + sizeof kMagic);
    put(buf, kFormat);
    put(buf, key);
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
    put(buf, checksum(buf.data(), buf.size()));

    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    auto temp = path;
    temp += fmt::format(".{}.tmp", static_cast<long>(::getpid()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(buf.data()),
                  static_cast<std::streamsize>(buf.size()));
        out.close();
        if (!out) {
            *why = "write failed";
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        *why = ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace ardun::nav_cache
