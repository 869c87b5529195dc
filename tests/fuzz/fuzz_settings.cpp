// The maker's settings file (scenes/settings.json), read from a file as the game reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/services/settings.hpp"

// Writes the bytes to a temporary file, loads it by path and, on success, looks up several string
// keys and one float with a default.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static const std::string path = "/tmp/ardun-fuzz-settings-" + std::to_string(::getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the load below sees them.
    std::fclose(f);
    std::string error;
    if (ardun::settings::loadFile(path, error)) {
        for (const char* key : {"MoreGamesUrl", "RateUsUrlPrefix", "PackageName",
                                "InterstitialUnitId", "RewardedUnitId", "TestDeviceId"})
            (void)ardun::settings::get(key);
        (void)ardun::settings::getFloat("AdLoadDelaySeconds", 1.0f);
    }
    return 0;
}
