// Whole-file reads with a bound on the size: a device such as /dev/zero never ends, and
// nothing the game reads whole (scenes, prefabs, settings, input scripts) comes near the
// bounds its readers set. A pipe is read like a file; a folder is refused.
#pragma once

#include <cstddef>
#include <string>

namespace ardun {

enum class TextRead {
    Ok,
    CannotOpen,  // errno says why
    Folder,
    TooLong,
    Failed,  // a read failed; errno says why
};

// Reads the file at `path` into `text`; more than `limit` bytes is TooLong.
TextRead readTextFile(const std::string& path, std::size_t limit, std::string& text);

}  // namespace ardun
