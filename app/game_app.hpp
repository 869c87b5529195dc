// The game process: command line, the runtime with its systems, the window or the headless
// loop, and the end-of-run report. Tests drive the same class headless.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"

namespace ardun {

class PrefStore;
class Input;
class Presentation;
class Autopilot;
class RaceSummary;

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
    std::string dataDir;  // folder holding scenes/ (default: the source tree)
    int width = 1280, height = 800;
    float frameRate = 60.0f;  // headless virtual clock
    bool demo = false;        // headless demo race with a printed result
    int vehicle = 0;          // --vehicle K; 0: the stored choice
    float autopilotThrottle = 1.0f;
    bool help = false;
    bool version = false;
};

// Parses argv; false with `error` naming the bad argument.
bool parseCommandLine(int argc, char** argv, AppOptions& out, std::string& error);
std::string usageText();

// Registers every component type the game knows (loading needs them).
void registerAllComponentTypes();

class GameApp {
  public:
    explicit GameApp(AppOptions options);
    ~GameApp();

    // Opens the store, the systems and the first scene. False with a message on failure.
    bool start(std::string& error);
    // Runs until quit, window close or the frame/second limit; returns the exit code.
    int run();
    // One frame of the loop (headless: the virtual frame time).
    void step();
    void stepFrames(long n);
    void stepSeconds(double gameSeconds);
    // The report of --report json.
    std::string reportJson() const;

    Runtime& runtime() { return runtime_; }
    PrefStore& prefs() { return *prefs_; }
    Input& input() { return *input_; }
    Presentation* presentation() { return presentation_.get(); }
    SceneLoader& loader() { return *loader_; }
    const AppOptions& options() const { return options_; }
    double wallSeconds() const;
    const RaceSummary& summary() const { return *summary_; }

  private:
    bool limitReached() const;
    bool openPresentation(bool hidden, std::string& error);
    void prepareRace(const std::string& scene);
    // False, with the reason logged and printed, when a screenshot was asked for and not
    // written whole.
    bool writeScreenshot();
    void beginCapture();

    AppOptions options_;
    Runtime runtime_;
    std::unique_ptr<SceneLoader> loader_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<RuntimeSystem> prefsSystem_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<RuntimeSystem> uiInput_;
    std::unique_ptr<Presentation> presentation_;
    std::unique_ptr<Autopilot> autopilot_;
    std::unique_ptr<RaceSummary> summary_;
    double lastFrameWall_ = 0;
    std::vector<float> frameWallTimes_;  // windowed runs with a report: each frame's wall seconds
    double startWall_ = 0;
    double startGameTime_ = 0;
    long startFrames_ = 0;
};

// Folder with scenes/ and other game data: --data, then $ARDUN_DATA_DIR, then the tree built.
std::string findDataDir(const std::string& fromOption);

// Validates scene files (all under scenes/ when none are named); prints every problem.
int runValidate(const AppOptions& options);

}  // namespace ardun
