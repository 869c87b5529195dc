/*
 * Picks the player's data folder from the environment, falling back to the user database, and
 * joins file names onto it; no folder is created here.
 */
#include "platform/core/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace ardun {

namespace fs = std::filesystem;

std::string userDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty value fails this test too and falls through to the home folder.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "ardun").string();
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !home[0]) return "";
    return (fs::path(home) / ".local" / "share" / "ardun").string();
}

std::string userDataFile(const std::string& file) {
    const std::string dir = userDataDir();
    return dir.empty() ? file : (fs::path(dir) / file).string();
}

}  // namespace ardun
