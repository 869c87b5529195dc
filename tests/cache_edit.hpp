// Changes to cache files that a checksum alone cannot tell from good ones: the payload
// edited with the checksum made to fit again, or something other than a file put in the
// file's place. Shared by the suites whose modules keep caches.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/core/cache_file.hpp"

namespace ardun::test {

// Header: kind tag, format, key; the checksum of everything before it closes the file.
constexpr size_t kCacheHeader = 8 + 4 + 8;

inline void editCachePayload(const std::filesystem::path& file,
                             const std::function<void(std::vector<unsigned char>&)>& edit) {
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<unsigned char> payload(bytes.begin() + kCacheHeader, bytes.end() - 8);
    edit(payload);
    bytes.resize(kCacheHeader);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    cache_file::Hasher h;
    h.bytes(bytes.data(), bytes.size());
    const std::uint64_t sum = h.finish();
    const auto* p = reinterpret_cast<const unsigned char*>(&sum);
    bytes.insert(bytes.end(), p, p + sizeof sum);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <class T>
T getAt(const std::vector<unsigned char>& b, size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <class T>
void putAt(std::vector<unsigned char>& b, size_t at, const T& v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// What else may stand where a cache file should be.
enum class NotAFile { folder, pipe };

inline void replaceWith(const std::filesystem::path& file, NotAFile what) {
    std::filesystem::remove_all(file);
    if (what == NotAFile::folder)
        std::filesystem::create_directory(file);
    else
        ::mkfifo(file.c_str(), 0644);
}

}  // namespace ardun::test
