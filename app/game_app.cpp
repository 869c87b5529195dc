#include "app/game_app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/career_demo.hpp"
#include "app/level_check.hpp"
#include "app/log_routing.hpp"
#include "app/race_summary.hpp"
#include "app/race_variation.hpp"
#include "app/window_settings.hpp"
#include "autopilot/autopilot.hpp"
#include "autopilot/menu_pilot.hpp"
#include "platform/audio/synth.hpp"
#include "platform/core/data_dir.hpp"
#include "platform/core/debug_draw.hpp"
#include "platform/core/log.hpp"
#include "platform/core/worker_pool.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/prefs/pref_store.hpp"
#include "platform/present/interface_sound.hpp"
#include "platform/present/presentation.hpp"
#include "platform/present/quality.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/notifications.hpp"
#include "platform/services/settings.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/ui.hpp"
#include "race/rescue.hpp"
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

}  // namespace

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

GameApp::GameApp(AppOptions options, const PhysicsTuning& physics) : options_(std::move(options)) {
    runtime_.setServiceMaker<PhysicsWorld>(
        [tuning = physics](Scene& scene) { return std::make_unique<PhysicsWorld>(scene, tuning); });
}

GameApp::~GameApp() {
    if (windowSettings_) windowSettings_->flush();
    if (presentation_) runtime_.removeSystem(presentation_.get());
    if (autopilot_) runtime_.removeSystem(autopilot_.get());
    if (menuPilot_) runtime_.removeSystem(menuPilot_.get());
    if (career_) runtime_.removeSystem(career_.get());
    if (variation_) runtime_.removeSystem(variation_.get());
    if (uiInput_) runtime_.removeSystem(uiInput_.get());
    if (summary_) runtime_.removeSystem(summary_.get());
    if (input_) runtime_.removeSystem(input_.get());
    if (prefsSystem_) runtime_.removeSystem(prefsSystem_.get());
    if (prefs_) {
        prefs_->commit();
        if (&PrefStore::current() == prefs_.get()) PrefStore::setCurrent(nullptr);
    }
    // The last race's record and the reminders asked for are not cut off by the exit.
    analytics::flush();
    notify::waitUntilIdle();
    if (quietReminders_) notify::setService(nullptr);
}

std::string analyticsStoreFor(const std::string& prefsPath) {
    if (prefsPath.empty()) return analytics::defaultStorePath();
    if (prefsPath == ":memory:") return ":memory:";
    return (fs::path(prefsPath).parent_path() / "analytics.sqlite").string();
}

double GameApp::wallSeconds() const { return nowSeconds() - startWall_; }

double GameApp::runTime() const { return runtime_.time().unscaledTime - startRunTime_; }

bool GameApp::start(std::string& error) {
    startWall_ = nowSeconds();
    if (!routeDebugLog(options_, error)) return false;
    registerAllComponentTypes();
    // Every button press clicks, through the same audio device as the rest of the game.
    ui::Button::setPressFeedback([] { playInterfaceSound("click"); });
    setEffectsQuality(options_.lowQuality ? EffectsQuality::Low : EffectsQuality::High);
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
            for (size_t i = 0; i < errors.size(); ++i) error += (i ? "; " : " ") + errors[i].text();
            if (errors.empty()) error += " cannot read the file";
            return false;
        }
        input_->setScript(std::move(*script));
    }

    prefs_ = std::make_unique<PrefStore>(options_.prefsPath.empty() ? PrefStore::defaultPath()
                                                                    : options_.prefsPath);
    analytics::setStorePath(analyticsStoreFor(options_.prefsPath));
    if (options_.headless && !options_.headlessReminders) {
        notify::setService(std::make_unique<notify::QuietNotifications>());
        quietReminders_ = true;
    }
    PrefStore::setCurrent(prefs_.get());
    prefsSystem_ = std::make_unique<PrefsCommitSystem>(*prefs_);
    runtime_.addSystem(prefsSystem_.get());

    std::string dataDir = findDataDir(options_.dataDir);
    settings::setDataDir(dataDir);
    if (options_.feedUrl) settings::set("FeedUrl", *options_.feedUrl);
    loader_ = std::make_unique<SceneLoader>(dataDir + "/scenes");
    loader_->install(runtime_);

    // A missing level (one not built yet, or "Level17" after the last) leads back to the menu.
    if (loader_->sceneExists(std::string(scenes::Menu)))
        runtime_.setFallbackScene(std::string(scenes::Menu));
    // Headless runs lay the interface out for the size asked for; a window sets its own.
    ui::setUiScreenSize(options_.width, options_.height);
    std::string first = firstScene(error);
    if (first.empty()) return false;
    if (options_.seed >= 0) {
        variation_ = std::make_unique<RaceVariation>(static_cast<std::uint32_t>(options_.seed));
        runtime_.addSystem(variation_.get());
    }
    summary_ = std::make_unique<RaceSummary>();
    runtime_.addSystem(summary_.get());
    if (options_.autopilot) {
        autopilot_ = std::make_unique<Autopilot>(*input_);
        autopilot_->setThrottleCap(options_.autopilotThrottle);
        runtime_.addSystem(autopilot_.get());
        if (options_.autopilotMenus) {
            menuPilot_ = std::make_unique<MenuPilot>(*input_);
            runtime_.addSystem(menuPilot_.get());
        }
    }
    if (options_.demoCareer) {
        career_ = std::make_unique<CareerDemo>(*summary_);
        runtime_.addSystem(career_.get());
    }
    prepareRace(first);
    std::string loadError;
    if (!runtime_.loadSceneNow(first, &loadError)) {
        error = loadError;
        return false;
    }
    startRunTime_ = runtime_.time().unscaledTime;
    startRescues_ = Rescue::total;
    startFrames_ = runtime_.time().frameCount;
    debugdraw::setEnabled(options_.debugDraw);
    // A player's window opens as they left it, unless this run's command line says otherwise.
    window_.width = options_.width;
    window_.height = options_.height;
    if (!options_.headless && options_.playerSession) {
        windowSettings_ = std::make_unique<WindowSettingsStore>();
        WindowSettings saved = windowSettings_->load();
        if (!options_.sizeGiven) window_ = saved;
    }
    window_.fullscreen = window_.fullscreen || options_.fullscreen;
    if (!options_.headless) {
        if (!openPresentation(false, error)) return false;
        runtime_.addSystem(presentation_.get());
    }
    lastFrameWall_ = nowSeconds();
    return true;
}

std::string GameApp::firstScene(std::string& error) const {
    const std::string scenesDir = loader_->scenesDir();
    std::string first = options_.scene;
    // The demo race drives the level the career has selected (level 1 on a fresh store).
    if (first.empty() && options_.demo && !options_.demoCareer) {
        int level = std::max(1, keys::SelectedLevel.get());
        first =
            loader_->sceneExists(levelSceneName(level)) ? levelSceneName(level) : levelSceneName(1);
        if (!loader_->sceneExists(first)) first.clear();
    }
    if (first.empty()) {
        if (runtime_.buildList().empty()) {
            error = "no build list in " + scenesDir + " (and no --scene given)";
            return {};
        }
        first = runtime_.buildList().front();
    }
    if (!loader_->sceneExists(first)) {
        error = "no scene named \"" + first + "\" in " + scenesDir;
        return {};
    }
    return first;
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
    po.width = window_.width;
    po.height = window_.height;
    po.x = window_.x;
    po.y = window_.y;
    po.fullscreen = window_.fullscreen;
    po.maximized = window_.maximized;
    po.appId = ARDUN_APP_ID;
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
        if (Window* w = presentation_->window(); w && windowSettings_) {
            window_ = observeWindow(*w, window_);
            windowSettings_->observe(window_, now);
        }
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
    if (options_.demo && !options_.demoCareer && summary_->finished() &&
        summary_->secondsSinceFinish(runtime_) > 1.0)
        return true;
    if (career_ && career_->finished() && career_->secondsSinceFinish(runtime_) > 1.0) return true;
    if (options_.frames && runtime_.time().frameCount - startFrames_ >= *options_.frames)
        return true;
    // The run's own clock, not game time: a scene that holds time at 0 (the objective panel,
    // the pause menu) must still end the run.
    if (options_.seconds && runTime() + 1e-9 >= *options_.seconds) return true;
    return false;
}

int GameApp::run() {
    // Headless without limits: a bounded run, so a demo or a script never hangs forever.
    // A whole career of sixteen races with its menus takes longer than one race.
    const long headlessCap = static_cast<long>(options_.frameRate * 60 * (career_ ? 400 : 20));
    long n = 0;
    while (!limitReached()) {
        step();
        if (options_.headless && !options_.frames && !options_.seconds && ++n >= headlessCap) break;
    }
    const bool shot = writeScreenshot();
    prefs_->commit();
    if (options_.demo)
        (options_.reportJson ? std::cerr : std::cout)
            << (career_ ? career_->text() : summary_->text());
    if (options_.reportJson) std::cout << reportJson() << std::endl;
    return shot ? 0 : 1;
}

std::string GameApp::reportJson() const {
    nlohmann::json j;
    j["scene"] = runtime_.activeSceneName();
    j["frames"] = runtime_.time().frameCount;
    j["game_time"] = runtime_.time().time;
    j["run_time"] = runTime();
    j["rescues"] = Rescue::total - startRescues_;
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
