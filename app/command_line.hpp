// The `ardun` command line: the options a run starts with, parsed from one table of options
// that also gives the checks on their values and the text of --help.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ardun {

struct AppOptions {
    bool headless = false;
    bool validate = false;
    std::vector<std::string> validateFiles;
    std::string scene;  // empty: build index 0
    std::optional<long> frames;
    std::optional<double> seconds;  // game time
    std::string prefsPath;          // empty: the default file
    bool reportJson = false;
    bool autopilot = false;
    bool touch = false;
    bool fullscreen = false;
    bool debugDraw = false;
    std::string screenshot;
    std::string inputScript;
    std::string logFile;
    std::string dataDir;                 // folder holding scenes/ (default: the source tree)
    std::optional<std::string> feedUrl;  // --feed: replaces the setting "FeedUrl"
    int width = 1280, height = 800;
    float frameRate = 60.0f;  // headless virtual clock
    bool demo = false;        // headless demo race with a printed result
    bool demoCareer = false;  // --demo career: the whole career loop, a line per race
    int vehicle = 0;          // --vehicle K; 0: the stored choice
    float autopilotThrottle = 1.0f;
    bool help = false;
    bool version = false;
    bool stats = false;  // print the career summary from the local analytics and exit
    // A headless run schedules no desktop reminders unless this is set (tests that put
    // stand-ins for the desktop's programs on PATH).
    bool headlessReminders = false;
};

// Parses argv; false with `error` naming the bad argument.
bool parseCommandLine(int argc, char** argv, AppOptions& out, std::string& error);
std::string usageText();

}  // namespace ardun
