#include "platform/core/cache_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// The biggest cache file read: a track's trees and navigation mesh are a few megabytes.
constexpr std::uint64_t kMaxFileSize = std::uint64_t(1) << 30;

// The header and checksum of a whole file: the payload's place in it, or the reason it is
// not taken.
std::optional<std::span<const unsigned char>> check(std::span<const unsigned char> file,
                                                    const Kind& kind, uint64_t key,
                                                    std::string* why) {
    if (file.size() < kHeader + sizeof(uint64_t)) {
        *why = "too short";
        return std::nullopt;
    }
    const size_t body = file.size() - sizeof(uint64_t);
    uint64_t stored;
    std::memcpy(&stored, file.data() + body, sizeof stored);
    if (stored != checksum(file.data(), body)) {
        *why = "checksum mismatch";
        return std::nullopt;
    }
    uint32_t format = 0;
    uint64_t fileKey = 0;
    std::memcpy(&format, file.data() + 8, sizeof format);
    std::memcpy(&fileKey, file.data() + 8 + sizeof format, sizeof fileKey);
    if (std::memcmp(file.data(), kind.tag, 8) != 0 || format != kind.format) {
        *why = fmt::format("not {} of this version", kind.name);
        return std::nullopt;
    }
    if (fileKey != key) {
        *why = "made for other input";
        return std::nullopt;
    }
    return file.subspan(kHeader, body - kHeader);
}

// Opens a cache file for reading if it is a plain file of a size worth reading: anything
// else at the path (a folder, a pipe that would block the start for ever, a device) or a
// file too big to be ours is passed over, and the work is redone. -1 with the reason in
// *why; otherwise the descriptor, with the file's size in *size.
int openRegular(const std::filesystem::path& path, size_t* size, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = "cannot open it";
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = "not a plain file";
        return -1;
    }
    if (st.st_size <= 0 || std::uint64_t(st.st_size) > kMaxFileSize) {
        ::close(fd);
        *why = st.st_size <= 0 ? "empty" : "too big to be a cache file";
        return -1;
    }
    *size = size_t(st.st_size);
    return fd;
}

}  // namespace

std::optional<std::vector<unsigned char>> read(const std::filesystem::path& path, const Kind& kind,
                                               uint64_t key, std::string* why) {
    size_t size = 0;
    const int fd = openRegular(path, &size, why);
    if (fd < 0) return std::nullopt;
    std::vector<unsigned char> buf(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got != size) {
        *why = "cannot read it";
        return std::nullopt;
    }
    const auto payload = check(buf, kind, key, why);
    if (!payload) return std::nullopt;
    const size_t offset = size_t(payload->data() - buf.data());
    buf.resize(offset + payload->size());
    buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(offset));
    return buf;
}

Mapping::~Mapping() {
    if (base_) ::munmap(base_, size_);
}

std::unique_ptr<Mapping> map(const std::filesystem::path& path, const Kind& kind, uint64_t key,
                             std::string* why, bool writable) {
    size_t size = 0;
    const int fd = openRegular(path, &size, why);
    if (fd < 0) return nullptr;
    // All pages at once: one call instead of a fault per page.
    void* base = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                        MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) {
        *why = "cannot map it";
        return nullptr;
    }
    std::unique_ptr<Mapping> m(new Mapping);
    m->base_ = base;
    m->size_ = size;
    const auto payload = check({static_cast<const unsigned char*>(base), size}, kind, key, why);
    if (!payload) return nullptr;
    m->payload_ = *payload;
    if (writable) m->writable_ = {static_cast<unsigned char*>(base) + kHeader, payload->size()};
    return m;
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
