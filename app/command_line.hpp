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
    bool autopilotMenus = false;  // the autopilot also plays the menus (--autopilot does)
    bool touch = false;
    bool fullscreen = false;
    bool debugDraw = false;
    std::string screenshot;
    std::string inputScript;
    std::string logFile;  // "-": the terminal
    bool verbose = false;
    std::string dataDir;                 // folder holding scenes/ (default: findDataDir's choice)
    std::optional<std::string> feedUrl;  // --feed: replaces the setting "FeedUrl"
    int width = 1280, height = 800;
    bool sizeGiven = false;  // --size was given: it wins over the saved window size
    // A game the player started (set by main, not by the command line): its window is kept in
    // the user's config folder and, in a window, its log in the state folder. Tests and tools
    // that run the game leave the player's files alone.
    bool playerSession = false;
    float frameRate = 60.0f;  // headless virtual clock
    bool demo = false;        // headless demo race with a printed result
    bool demoCareer = false;  // --demo career: the whole career loop, a line per race
    int vehicle = 0;          // --vehicle K; 0: the stored choice
    float autopilotThrottle = 1.0f;
    long long seed = -1;      // --seed N; -1: computer drivers exactly as the scenes set them
    bool lowQuality = false;  // --quality low: no shadows, fewer particles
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

// One option as --help lists it: "-h,--help", the value's name ("" for a flag), the help text.
struct OptionHelp {
    std::string names;
    std::string value;
    std::string help;
};
std::vector<OptionHelp> optionHelp();

}  // namespace ardun
