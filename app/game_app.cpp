#include "app/game_app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/level_check.hpp"
#include "app/race_summary.hpp"
#include "autopilot/autopilot.hpp"
#include "platform/audio/synth.hpp"
#include "platform/core/debug_draw.hpp"
#include "platform/core/log.hpp"
#include "platform/core/worker_pool.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/prefs/pref_store.hpp"
#include "platform/present/presentation.hpp"
#include "platform/services/settings.hpp"
#include "platform/ui/ui.hpp"
#include "state/keys.hpp"

namespace ardun {

namespace fs = std::filesystem;

namespace {

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Commits the preference writes of each frame in one transaction.
class PrefsCommitSystem : public RuntimeSystem {
  public:
    explicit PrefsCommitSystem(PrefStore& store) : store_(store) {}
    void endFrame(Runtime&) override { store_.commit(); }

  private:
    PrefStore& store_;
};

// A finite number spelt out whole: "nan", "inf" and trailing junk are not numbers here.
bool parseNumber(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// The longest run a frame count may ask for: years at any frame rate, and within a long.
constexpr double kMaxFrames = 1e12;

}  // namespace

std::string usageText() {
    return R"(Usage: ardun [options]

Ardun: a hover racing game. Without options it opens a window (or, with no display,
runs a headless demo race and prints its result).

Options:
  --help                 show this text and exit
  --version              print the version and exit
  --headless             run without window or sound, on a virtual 60 Hz clock
  --scene NAME           start in scene NAME instead of the first of the build list
  --frames N             stop after N frames
  --seconds S            stop after S seconds of game time
  --prefs PATH           preference store file (default $XDG_DATA_HOME/ardun/prefs.sqlite)
  --validate [FILE...]   check scene files (default: every file under scenes/) and exit
  --report json          print one JSON object with the run's results at exit
  --demo                 headless demo race on the first level, result printed at the end
  --autopilot            drive the player's car through the ordinary controls
  --autopilot-throttle F never open the throttle wider than F (0..1) on autopilot
  --vehicle K            drive vehicle K (1..5) when starting a race scene directly
  --touch                behave as on a phone (touch controls instead of the keyboard)
  --fullscreen           start in full screen (F11 toggles)
  --size WxH             window size in points (default 1280x800)
  --screenshot FILE      write a PNG of the final frame
  --debug-draw           draw debug lines (AI rays and paths)
  --input FILE           play a scripted input file (lines like "at 2.0 press Up")
  --log FILE             also append the debug log to FILE
  --data DIR             folder that holds scenes/ (default: the source tree)
)";
}

bool parseCommandLine(int argc, char** argv, AppOptions& o, std::string& error) {
    auto need = [&](int& i, const std::string& flag) -> const char* {
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        double num = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--validate") {
            o.validate = true;
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                o.validateFiles.push_back(argv[++i]);
        } else if (a == "--scene") {
            const char* v = need(i, a);
            if (!v) return false;
            o.scene = v;
        } else if (a == "--frames") {
            const char* v = need(i, a);
            if (!v) return false;
            if (!parseNumber(v, num) || num < 0 || num > kMaxFrames ||
                num != static_cast<long>(num)) {
                error = "--frames needs a whole number, not \"" + std::string(v) + "\"";
                return false;
            }
            o.frames = static_cast<long>(num);
        } else if (a == "--seconds") {
            const char* v = need(i, a);
            if (!v) return false;
            if (!parseNumber(v, num) || num < 0) {
                error = "--seconds needs a number of seconds, not \"" + std::string(v) + "\"";
                return false;
            }
            o.seconds = num;
        } else if (a == "--prefs") {
            const char* v = need(i, a);
            if (!v) return false;
            o.prefsPath = v;
        } else if (a == "--report") {
            const char* v = need(i, a);
            if (!v) return false;
            if (std::string(v) != "json") {
                error = "--report knows only \"json\"";
                return false;
            }
            o.reportJson = true;
        } else if (a == "--demo") {
            o.demo = true;
            o.headless = true;
            o.autopilot = true;
        } else if (a == "--vehicle") {
            const char* v = need(i, a);
            if (!v) return false;
            if (!parseNumber(v, num) || num < 1 || num > 5 || num != static_cast<int>(num)) {
                error = "--vehicle needs a vehicle number from 1 to 5";
                return false;
            }
            o.vehicle = static_cast<int>(num);
        } else if (a == "--autopilot-throttle") {
            const char* v = need(i, a);
            if (!v) return false;
            if (!parseNumber(v, num) || num < 0 || num > 1) {
                error = "--autopilot-throttle needs a number from 0 to 1";
                return false;
            }
            o.autopilotThrottle = static_cast<float>(num);
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--touch") {
            o.touch = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--debug-draw") {
            o.debugDraw = true;
        } else if (a == "--size") {
            const char* v = need(i, a);
            if (!v) return false;
            int w = 0, h = 0, used = 0;
            char x = 0;
            if (std::sscanf(v, "%5d%c%5d%n", &w, &x, &h, &used) != 3 ||
                used != static_cast<int>(std::strlen(v)) || (x != 'x' && x != 'X') || w < 160 ||
                h < 120 || w > 16384 || h > 16384) {
                error = "--size needs WIDTHxHEIGHT, for example 1280x800";
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--screenshot") {
            const char* v = need(i, a);
            if (!v) return false;
            o.screenshot = v;
        } else if (a == "--input") {
            const char* v = need(i, a);
            if (!v) return false;
            o.inputScript = v;
        } else if (a == "--log") {
            const char* v = need(i, a);
            if (!v) return false;
            o.logFile = v;
        } else if (a == "--data") {
            const char* v = need(i, a);
            if (!v) return false;
            o.dataDir = v;
        } else {
            error = "unknown option \"" + a + "\" (see ardun --help)";
            return false;
        }
    }
    return true;
}

std::string findDataDir(const std::string& fromOption) {
    if (!fromOption.empty()) return fromOption;
    if (const char* env = std::getenv("ARDUN_DATA_DIR"); env && *env) return env;
    return ARDUN_SOURCE_DIR;
}

int runValidate(const AppOptions& options) {
    registerAllComponentTypes();
    std::string dataDir = findDataDir(options.dataDir);
    SceneLoader loader(dataDir + "/scenes");
    std::vector<std::string> files = options.validateFiles;
    if (files.empty()) {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dataDir + "/scenes", ec)) {
            std::string n = e.path().filename().string();
            if (n.ends_with(".scene.json") || n.ends_with(".prefab.json"))
                files.push_back(e.path().string());
        }
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::cerr << "No scene files under " << dataDir << "/scenes\n";
            return 1;
        }
    }
    int problems = 0;
    for (auto& f : files) {
        std::vector<SceneLoadError> errors;
        std::string stem = fs::path(f).filename().string();
        if (stem.ends_with(".scene.json")) {
            auto scene = loader.loadFile(f, stem.substr(0, stem.size() - 11), errors);
            if (scene) errors = checkRaceScene(*scene, f);
        } else {
            errors = loader.validateFile(f);
        }
        for (auto& e : errors) {
            std::cout << e.text() << "\n";
            ++problems;
        }
    }
    std::cout << files.size() << " file(s) checked, " << problems << " problem(s)\n";
    return problems ? 1 : 0;
}

GameApp::GameApp(AppOptions options) : options_(std::move(options)) {}

GameApp::~GameApp() {
    if (presentation_) runtime_.removeSystem(presentation_.get());
    if (autopilot_) runtime_.removeSystem(autopilot_.get());
    if (uiInput_) runtime_.removeSystem(uiInput_.get());
    if (summary_) runtime_.removeSystem(summary_.get());
    if (input_) runtime_.removeSystem(input_.get());
    if (prefsSystem_) runtime_.removeSystem(prefsSystem_.get());
    if (prefs_) {
        prefs_->commit();
        if (&PrefStore::current() == prefs_.get()) PrefStore::setCurrent(nullptr);
    }
}

double GameApp::wallSeconds() const { return nowSeconds() - startWall_; }

bool GameApp::start(std::string& error) {
    startWall_ = nowSeconds();
    if (!options_.logFile.empty() && !debuglog::setFile(options_.logFile)) {
        error = "cannot open log file " + options_.logFile;
        return false;
    }
    // The demo prints a summary for people: its trace lines stay out of the way (--log keeps
    // them in a file).
    if (options_.reportJson || options_.demo)
        debuglog::setCapture(options_.reportJson, !options_.demo);
    registerAllComponentTypes();
    // The worker threads start now, and make the game's sounds while the first scene loads:
    // the load would otherwise wait some milliseconds for their synthesis.
    const auto clips = synthClipNames();
    WorkerPool::Spare sounds(WorkerPool::shared(), int(clips.size()),
                             [clips](int i) { synthClip(clips[i]); });

    // Input first: every other system and component sees this frame's input state.
    input_ = std::make_unique<Input>();
    input_->setTouchMode(options_.touch);
    input_->setWindowSize(options_.width, options_.height);
    runtime_.addSystem(input_.get());
    // Then the interface, which turns this frame's pointer and keys into button presses.
    uiInput_ = std::make_unique<ui::UiInputSystem>();
    runtime_.addSystem(uiInput_.get());
    if (!options_.inputScript.empty()) {
        std::vector<InputScriptError> errors;
        auto script = InputScript::loadFile(options_.inputScript, errors);
        if (!errors.empty() || !script) {
            error = options_.inputScript + ":";
            for (auto& e : errors) error += " " + e.text() + ";";
            if (errors.empty()) error += " cannot read the file";
            return false;
        }
        input_->setScript(std::move(*script));
    }

    prefs_ = std::make_unique<PrefStore>(options_.prefsPath.empty() ? PrefStore::defaultPath()
                                                                    : options_.prefsPath);
    PrefStore::setCurrent(prefs_.get());
    prefsSystem_ = std::make_unique<PrefsCommitSystem>(*prefs_);
    runtime_.addSystem(prefsSystem_.get());

    std::string dataDir = findDataDir(options_.dataDir);
    settings::setDataDir(dataDir);
    loader_ = std::make_unique<SceneLoader>(dataDir + "/scenes");
    loader_->install(runtime_);

    std::string first = options_.scene;
    if (first.empty()) {
        if (runtime_.buildList().empty()) {
            error = "no build list in " + dataDir + "/scenes (and no --scene given)";
            return false;
        }
        first = runtime_.buildList().front();
    }
    if (!loader_->sceneExists(first)) {
        error = "no scene named \"" + first + "\" in " + dataDir + "/scenes";
        return false;
    }
    summary_ = std::make_unique<RaceSummary>();
    runtime_.addSystem(summary_.get());
    if (options_.autopilot) {
        autopilot_ = std::make_unique<Autopilot>(*input_);
        autopilot_->setThrottleCap(options_.autopilotThrottle);
        runtime_.addSystem(autopilot_.get());
    }
    prepareRace(first);
    std::string loadError;
    if (!runtime_.loadSceneNow(first, &loadError)) {
        error = loadError;
        return false;
    }
    startGameTime_ = runtime_.time().time;
    startFrames_ = runtime_.time().frameCount;
    debugdraw::setEnabled(options_.debugDraw);
    if (!options_.headless) {
        if (!openPresentation(false, error)) return false;
        runtime_.addSystem(presentation_.get());
    }
    lastFrameWall_ = nowSeconds();
    return true;
}

// Starting a race directly does what the menus would have done before it.
void GameApp::prepareRace(const std::string& scene) {
    int level = raceLevelNumber(scene);
    if (!level) return;
    keys::UnlockedLevels.createIfMissing(1);
    keys::SelectedLevel.createIfMissing(1);
    keys::SelectedLevel.set(level);
    int stored = keys::SelectedVehicleNo.get();
    keys::SelectedVehicleNo.set(options_.vehicle ? options_.vehicle
                                                 : (stored >= 1 && stored <= 5 ? stored : 1));
}

bool GameApp::openPresentation(bool hidden, std::string& error) {
    PresentationOptions po;
    po.width = options_.width;
    po.height = options_.height;
    po.fullscreen = options_.fullscreen;
    po.debugDraw = options_.debugDraw;
    po.hidden = hidden;
    if (hidden) po.audioMode = AudioMode::Silent;
    std::string why;
    presentation_ = Presentation::open(po, &why);
    if (!presentation_) {
        error = "cannot open the game window: " + why;
        return false;
    }
    if (Window* w = presentation_->window()) {
        input_->setWindowSize(w->width(), w->height());
        input_->startControllers();
    }
    presentation_->addOverlay([this](Renderer& r, int w, int h) {
        if (runtime_.hasScene()) ui::drawUi(runtime_.scene(), r, w, h);
        // Until a write reaches the disk, the player knows this run's progress may be lost.
        if (prefs_ && prefs_->notSaving()) ui::drawNotice(r, w, h, "progress is not being saved");
    });
    return true;
}

void GameApp::step() {
    if (presentation_ && !presentation_->headless() && !options_.headless) {
        presentation_->pollEvents([this](const void* e) { input_->handleEvent(e); });
        if (Window* w = presentation_->window()) input_->setWindowSize(w->width(), w->height());
        if (presentation_->closeRequested()) runtime_.requestQuit();
        double now = nowSeconds();
        float dt = static_cast<float>(now - lastFrameWall_);
        lastFrameWall_ = now;
        // Kept only for the report: a long windowed session need not grow a list every frame.
        if (options_.reportJson && runtime_.time().frameCount > 0) frameWallTimes_.push_back(dt);
        runtime_.runFrame(dt);
        if (input_->getKeyDown(Key::F11)) presentation_->toggleFullscreen();
        return;
    }
    runtime_.runFrame(1.0f / options_.frameRate);
}

bool GameApp::writeScreenshot() {
    if (options_.screenshot.empty()) return true;
    std::string error;
    if (!presentation_) {
        // Headless runs draw nothing until the end: the final frame is drawn offscreen once.
        if (openPresentation(true, error)) presentation_->render(runtime_);
    }
    if (presentation_ && presentation_->screenshot(options_.screenshot, &error)) return true;
    logLine("Screenshot not written: " + error);
    std::cerr << "ardun: screenshot not written: " << error << "\n";
    return false;
}

void GameApp::stepFrames(long n) {
    for (long i = 0; i < n && !runtime_.quitRequested(); ++i) step();
}

void GameApp::stepSeconds(double s) {
    double until = runtime_.time().time + s;
    // Bounded: a scene frozen at time scale 0 must not hang the caller.
    long guard = static_cast<long>(s * options_.frameRate * 50) + 10;
    while (runtime_.time().time + 1e-9 < until && guard-- > 0 && !runtime_.quitRequested()) step();
}

bool GameApp::limitReached() const {
    if (runtime_.quitRequested()) return true;
    // A demo ends shortly after the race does, once the end screen has started.
    if (options_.demo && summary_->finished() && summary_->secondsSinceFinish(runtime_) > 1.0)
        return true;
    if (options_.frames && runtime_.time().frameCount - startFrames_ >= *options_.frames)
        return true;
    if (options_.seconds && runtime_.time().time - startGameTime_ + 1e-9 >= *options_.seconds)
        return true;
    return false;
}

int GameApp::run() {
    // Headless without limits: a bounded run, so a demo or a script never hangs forever.
    const long headlessCap = static_cast<long>(options_.frameRate * 60 * 20);
    long n = 0;
    while (!limitReached()) {
        step();
        if (options_.headless && !options_.frames && !options_.seconds && ++n >= headlessCap) break;
    }
    const bool shot = writeScreenshot();
    prefs_->commit();
    if (options_.demo) (options_.reportJson ? std::cerr : std::cout) << summary_->text();
    if (options_.reportJson) std::cout << reportJson() << std::endl;
    return shot ? 0 : 1;
}

std::string GameApp::reportJson() const {
    nlohmann::json j;
    j["scene"] = runtime_.activeSceneName();
    j["frames"] = runtime_.time().frameCount;
    j["game_time"] = runtime_.time().time;
    j["wall_time"] = wallSeconds();
    j["log"] = debuglog::lines();
    nlohmann::json prefs = nlohmann::json::object();
    for (const auto& entry : prefs_->entries())
        std::visit([&](auto&& x) { prefs[entry.first] = x; }, entry.second);
    j["prefs"] = prefs;
    nlohmann::json bodies = nlohmann::json::array();
    if (runtime_.hasScene()) {
        for (auto* rb : runtime_.scene().findObjectsOfType<Rigidbody>()) {
            Vec3 p = rb->transform().position();
            Vec3 v = rb->velocity();
            bodies.push_back({{"name", rb->gameObject().name},
                              {"position", {p.x, p.y, p.z}},
                              {"velocity", {v.x, v.y, v.z}}});
        }
    }
    j["bodies"] = bodies;
    // Windowed runs: how smoothly frames came, from the wall time between frame starts.
    if (!frameWallTimes_.empty()) {
        std::vector<float> t = frameWallTimes_;
        std::sort(t.begin(), t.end());
        auto at = [&](double q) { return t[std::min(t.size() - 1, size_t(q * double(t.size())))]; };
        const float median = at(0.5);
        j["frame_times"] = {{"frames", t.size()},
                            {"median_ms", median * 1000.0},
                            {"p99_ms", at(0.99) * 1000.0},
                            {"median_fps", median > 0 ? 1.0 / median : 0.0}};
    }
    return j.dump();
}

}  // namespace ardun
