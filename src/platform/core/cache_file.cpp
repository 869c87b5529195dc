#include "platform/core/cache_file.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace ardun::cache_file {
namespace {

uint64_t checksum(const unsigned char* data, size_t size) {
    Hasher h;
    h.bytes(data, size);
    return h.finish();
}

constexpr size_t kHeader = 8 + sizeof(uint32_t) + sizeof(uint64_t);

}  // namespace

std::optional<std::vector<unsigned char>> read(const std::filesystem::path& path, const Kind& kind,
                                               uint64_t key, std::string* why) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        *why = "cannot open it";
        return std::nullopt;
    }
    std::vector<unsigned char> buf(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(buf.size()))) {
        *why = "cannot read it";
        return std::nullopt;
    }
    if (buf.size() < kHeader + sizeof(uint64_t)) {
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
    uint32_t format = 0;
    uint64_t fileKey = 0;
    std::memcpy(&format, buf.data() + 8, sizeof format);
    std::memcpy(&fileKey, buf.data() + 8 + sizeof format, sizeof fileKey);
    if (std::memcmp(buf.data(), kind.tag, 8) != 0 || format != kind.format) {
        *why = fmt::format("not {} of this version", kind.name);
        return std::nullopt;
    }
    if (fileKey != key) {
        *why = "made for other input";
        return std::nullopt;
    }
    buf.resize(body);
    buf.erase(buf.begin(), buf.begin() + kHeader);
    return buf;
}

bool write(const std::filesystem::path& path, const Kind& kind, uint64_t key,
           std::span<const unsigned char> payload, std::string* why) {
    std::vector<unsigned char> buf(kind.tag, kind.tag + 8);
    auto put = [&buf](const auto& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        buf.insert(buf.end(), p, p + sizeof v);
    };
    put(kind.format);
    put(key);
    buf.insert(buf.end(), payload.begin(), payload.end());
    put(checksum(buf.data(), buf.size()));

    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    // Unique to this writer: threads of one process may write files side by side.
    static std::atomic<unsigned> writes{0};
    auto temp = path;
    temp += fmt::format(".{}.{}.tmp", static_cast<long>(::getpid()), writes.fetch_add(1));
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

std::string root() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return (std::filesystem::path(xdg) / "ardun").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return (std::filesystem::path(home) / ".cache" / "ardun").string();
    return {};
}

}  // namespace ardun::cache_file
