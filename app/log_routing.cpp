#include "app/log_routing.hpp"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/command_line.hpp"
#include "platform/core/data_dir.hpp"
#include "platform/core/log.hpp"

namespace ardun {

namespace fs = std::filesystem;

namespace {

// Starts this run's log file after moving the earlier runs along; false with `why`.
bool openRunLog(std::string& why) {
    const std::string path = runLogPath();
    if (path.empty()) {
        why = "no folder for the log (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    rotateLogFiles(path, kKeptEarlierRuns);
    {
        // The run's first line says which build ran and when; the log's own lines carry no
        // time stamps.
        std::ofstream header(path, std::ios::trunc);
        std::time_t now = std::time(nullptr);
        char when[32] = "";
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        header << "Ardun " << ARDUN_VERSION << ", started " << when << '\n';
    }
    if (!debuglog::setFile(path)) {
        why = "cannot write the log " + path;
        return false;
    }
    return true;
}

}  // namespace

std::string runLogPath() {
    std::string folder = userFolder("XDG_STATE_HOME", ".local/state");
    return folder.empty() ? folder : folder + "/ardun.log";
}

void rotateLogFiles(const std::string& path, int kept) {
    std::error_code ec;
    fs::remove(path + "." + std::to_string(kept), ec);
    for (int i = kept - 1; i >= 1; --i)
        fs::rename(path + "." + std::to_string(i), path + "." + std::to_string(i + 1), ec);
    if (kept >= 1) fs::rename(path, path + ".1", ec);
}

bool routeDebugLog(const AppOptions& o, std::string& error) {
    const bool toTerminal = o.verbose || o.logFile == "-";
    // A player's game in a window; a report is for the program or person that asked for it.
    bool playerGame = o.playerSession && !o.headless && !o.reportJson;
    if (!o.logFile.empty() && o.logFile != "-") {
        if (!debuglog::setFile(o.logFile)) {
            error = "cannot open log file " + o.logFile;
            return false;
        }
    } else if (playerGame && o.logFile.empty()) {
        std::string why;
        if (!openRunLog(why)) {
            std::cerr << "ardun: " << why << "; the log goes to the terminal\n";
            playerGame = false;
        }
    }
    // The demo prints a summary for people: its trace lines stay out of the way unless asked
    // for. Runs with nothing to change keep the log as it was set (tests capture it).
    if (o.reportJson || o.demo || playerGame || toTerminal)
        debuglog::setCapture(o.reportJson, toTerminal || (!playerGame && !o.demo));
    return true;
}

}  // namespace ardun
