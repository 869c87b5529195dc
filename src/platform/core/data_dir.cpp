#include "platform/core/data_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ardun {

namespace fs = std::filesystem;

std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return exe.parent_path().string();
}

std::string findDataDir(const std::string& fromOption) {
    if (!fromOption.empty()) return fromOption;
    if (const char* env = std::getenv("ARDUN_DATA_DIR"); env && *env) return env;
    // ARDUN_DATA_FROM_BIN is the install's data folder relative to its bin folder, so a
    // game unpacked or installed under any prefix finds its own data first.
    std::string installed;
    if (std::string bin = executableDir(); !bin.empty())
        installed = (fs::path(bin) / ARDUN_DATA_FROM_BIN).lexically_normal().string();
    std::error_code ec;
    for (const std::string& dir : {installed, std::string(ARDUN_SOURCE_DIR)})
        if (!dir.empty() && fs::is_directory(fs::path(dir) / "scenes", ec)) return dir;
    return installed.empty() ? ARDUN_SOURCE_DIR : installed;
}

std::string userFolder(const char* variable, const char* homeFallback) {
    const char* base = std::getenv(variable);
    if (base && base[0] == '/') return (fs::path(base) / "ardun").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return (fs::path(home) / homeFallback / "ardun").string();
    return {};
}

}  // namespace ardun
