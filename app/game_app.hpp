// The game process: the runtime with its systems, the window or the headless loop, and the
// end-of-run report. Tests drive the same class headless.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/window_settings.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/physics/physics_tuning.hpp"

namespace ardun {

class PrefStore;
class Input;
class Presentation;
class Autopilot;
class MenuPilot;
class CareerDemo;
class RaceSummary;
class RaceVariation;

// Registers every component type the game knows (loading needs them).
void registerAllComponentTypes();

class GameApp {
  public:
    // `physics`: the tuning of every scene's physics world; by default every speed switch on
    // and the worker threads ARDUN_THREADS says.
    explicit GameApp(AppOptions options, const PhysicsTuning& physics = {});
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
    // Seconds of the unscaled clock since the run started (virtual in headless runs).
    double runTime() const;
    const RaceSummary& summary() const { return *summary_; }

  private:
    // The scene the run opens: --scene, else the demo race's level, else build index 0.
    std::string firstScene(std::string& error) const;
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
    std::unique_ptr<MenuPilot> menuPilot_;
    std::unique_ptr<CareerDemo> career_;
    std::unique_ptr<RaceVariation> variation_;
    std::unique_ptr<RaceSummary> summary_;
    std::unique_ptr<WindowSettingsStore> windowSettings_;  // windowed runs only
    WindowSettings window_;                                // as it opened, then as last seen
    double lastFrameWall_ = 0;
    std::vector<float> frameWallTimes_;  // windowed runs with a report: each frame's wall seconds
    bool quietReminders_ = false;        // this run put the quiet notification service in place
    double startWall_ = 0;
    double startRunTime_ = 0;  // the unscaled clock at the start of the run
    int startRescues_ = 0;     // rescues made before this run (tests run several in one process)
    long startFrames_ = 0;
};

// The local analytics store that goes with a preference store: the file "analytics.sqlite"
// beside it, in memory for an in-memory one, the default for the default.
std::string analyticsStoreFor(const std::string& prefsPath);

// Validates scene files (all under scenes/ when none are named); prints every problem.
int runValidate(const AppOptions& options);

}  // namespace ardun
