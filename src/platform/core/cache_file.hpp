// Files of work the game can always redo but would rather not: baked navigation meshes,
// collision trees. A file holds a kind tag, a format number, the key of what it was made
// from, the payload, and a checksum of everything before it, so a truncated or damaged
// file, or one of another version or for other input, is recognised and the work redone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ardun::cache_file {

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

// What a file must be to be taken: its kind tag (eight characters), format and key.
struct Kind {
    char tag[8];
    uint32_t format;
    const char* name;  // for messages: "a navmesh cache file"
};

// The payload, or nullopt with the reason in *why when the file is unreadable, damaged, of
// another kind or format, or made for another key.
std::optional<std::vector<unsigned char>> read(const std::filesystem::path& path, const Kind& kind,
                                               uint64_t key, std::string* why);

// A file mapped into memory, for payloads big enough that copying them out would cost more
// than the rest of the read: fresh memory is slow to come by, pages of a file the system
// holds already are not. The payload stays in place while this lives. A mapping made
// writable is private: what is written goes to a copy of the page written, never to the file.
class Mapping {
  public:
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    std::span<const unsigned char> payload() const { return payload_; }
    // Empty unless the file was mapped writable.
    std::span<unsigned char> writablePayload() const { return writable_; }

  private:
    friend std::unique_ptr<Mapping> map(const std::filesystem::path&, const Kind&, uint64_t,
                                        std::string*, bool);
    Mapping() = default;
    void* base_ = nullptr;
    size_t size_ = 0;
    std::span<const unsigned char> payload_;
    std::span<unsigned char> writable_;
};
// The file mapped, or null with the reason in *why as for read.
std::unique_ptr<Mapping> map(const std::filesystem::path& path, const Kind& kind, uint64_t key,
                             std::string* why, bool writable = false);
// Writes through a temporary file and a rename, so readers never see half a file.
bool write(const std::filesystem::path& path, const Kind& kind, uint64_t key,
           std::span<const unsigned char> payload, std::string* why);

// The game's cache folder: $XDG_CACHE_HOME/ardun, else ~/.cache/ardun; empty when neither
// is known.
std::string root();

}  // namespace ardun::cache_file
