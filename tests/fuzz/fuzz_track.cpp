// Track descriptions (scenes/tracks/*.track.json): read, and built when they are sound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "track/track_generator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ardun::trackgen::ParseResult parsed =
        ardun::trackgen::parseTrack(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.ok()) (void)ardun::trackgen::buildTrack(parsed.description);
    return 0;
}
