/*
 * Turns the live window into a WindowSettings value and carries that value to and from a JSON
 * file. load() keeps the whole document in file_, observe() compares successive states and waits
 * for a change to settle, and flush() hands the last seen state to save(), which replaces just the
 * "window" entry. load() has to run before the first save: until then file_ is an empty object,
 * and the file's other keys would be lost.
 */
#include "app/window_settings.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/data_dir.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/render/window.hpp"

namespace ardun {

namespace fs = std::filesystem;

namespace {

constexpr double kSettleSeconds = 0.5;
constexpr int kLargest = 16384;     // bigger than any screen, and no overflow in SDL
constexpr int kFarthest = 1 << 20;  // a corner beyond this is no desktop's

// Reads the "window" object into `s`; "" when it was sound, else what was wrong.
std::string readWindow(const nlohmann::json& w, WindowSettings& s) {
    if (!w.is_object()) return "\"window\" is not an object";
    // A missing key is no error and leaves the default in place. The range is checked on the JSON
    // number before get<int>(), so a value too large for an int is refused, not cut down; a width
    // of 100 is refused as below 160.
    auto whole = [&](const char* key, int lo, int hi, auto assign) -> std::string {
        auto it = w.find(key);
        if (it == w.end()) return "";
        if (!it->is_number_integer() || *it < lo || *it > hi)
            return std::string("\"") + key + "\" is not a whole number from " + std::to_string(lo) +
                   " to " + std::to_string(hi);
        assign(it->get<int>());
        return "";
    };
    auto flag = [&](const char* key, bool& out) -> std::string {
        auto it = w.find(key);
        if (it == w.end()) return "";
        if (!it->is_boolean()) return std::string("\"") + key + "\" is not true or false";
        out = it->get<bool>();
        return "";
    };
    // All six reads run while the list is being built, so `s` may be partly filled when a reason
    // comes back; load() resets it in that case.
    for (const std::string& why :
         {whole("width", 160, kLargest, [&](int v) { s.width = v; }),
          whole("height", 120, kLargest, [&](int v) { s.height = v; }),
          whole("x", -kFarthest, kFarthest, [&](int v) { s.x = v; }),
          whole("y", -kFarthest, kFarthest, [&](int v) { s.y = v; }),
          flag("fullscreen", s.fullscreen), flag("maximized", s.maximized)})
        if (!why.empty()) return why;
    // A corner needs both coordinates.
    if (s.x.has_value() != s.y.has_value()) s.x = s.y = std::nullopt;
    return "";
}

}  // namespace

WindowSettings observeWindow(const Window& window, const WindowSettings& before) {
    WindowSettings now = before;
    now.fullscreen = window.isFullscreen();
    // Full screen takes precedence, so the two flags are never both set here.
    now.maximized = !now.fullscreen && window.isMaximized();
    if (now.fullscreen || now.maximized) return now;
    now.width = window.width();
    now.height = window.height();
    if (window.positionKnown()) {
        int x = 0, y = 0;
        window.position(x, y);
        now.x = x;
        now.y = y;
    }
    return now;
}

std::string WindowSettingsStore::defaultPath() {
    std::string folder = userFolder("XDG_CONFIG_HOME", ".config");
    return folder.empty() ? folder : folder + "/settings.json";
}

WindowSettingsStore::WindowSettingsStore(std::string path)
    : path_(std::move(path)), file_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

WindowSettingsStore::~WindowSettingsStore() = default;

WindowSettings WindowSettingsStore::load() {
    WindowSettings s;
    std::error_code ec;
    if (path_.empty() || !fs::exists(path_, ec)) return s;
    if (!fs::is_regular_file(path_, ec)) {
        logLine("Window settings: " + path_ + " is not a plain file; the window is not kept");
        // An empty path makes save() return at once, so whatever stands at that place is not
        // replaced later in the run.
        path_.clear();
        return s;
    }
    std::string why;
    nlohmann::json j;
    if (!readJsonFile(path_, j, why)) {
        j = nlohmann::json::object();
    } else if (!j.is_object()) {
        why = "not a JSON object";
        j = nlohmann::json::object();
    } else if (auto w = j.find("window"); w != j.end()) {
        why = readWindow(*w, s);
    }
    *file_ = std::move(j);
    if (why.empty()) return s;
    logLine("Window settings: " + path_ + " is damaged (" + why + "), replaced by the defaults");
    s = WindowSettings{};
    // When just the "window" entry was bad, file_ holds the rest of the document and this save
    // keeps it. After a failed parse it holds an empty object.
    save(s);
    return s;
}

void WindowSettingsStore::observe(const WindowSettings& now, double wallSeconds) {
    if (!seen_) {
        seen_ = now;
        return;
    }
    if (now != *seen_) {
        seen_ = now;
        unsaved_ = true;
        // Each further change restarts the wait: with changes seen at 10.0 s and 10.3 s, the save
        // comes at the first call from 10.8 s on.
        changedAt_ = wallSeconds;
    } else if (unsaved_ && wallSeconds - changedAt_ >= kSettleSeconds) {
        flush();
    }
}

void WindowSettingsStore::flush() {
    if (!unsaved_ || !seen_) return;
    // Cleared before the write, so a failed save is not repeated on every following call; the next
    // change of the window tries again.
    unsaved_ = false;
    save(*seen_);
}

bool WindowSettingsStore::save(const WindowSettings& s) {
    if (path_.empty()) return false;
    nlohmann::json w = {{"width", s.width},
                        {"height", s.height},
                        {"fullscreen", s.fullscreen},
                        {"maximized", s.maximized}};
    if (s.x && s.y) {
        w["x"] = *s.x;
        w["y"] = *s.y;
    }
    (*file_)["window"] = w;
    // A whole new file renamed over the old one: a crash mid-write leaves the old settings, and
    // two games closing at once each write a whole file.
    const std::string temp = path_ + ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    // The error is not looked at here, since a folder that could not be made shows up as a failed
    // write below.
    fs::create_directories(fs::path(path_).parent_path(), ec);
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << file_->dump(2) << '\n';
        if (!out.flush()) {
            logLine("Window settings: cannot write " + temp);
            return false;
        }
    }
    fs::rename(temp, path_, ec);
    if (ec) {
        logLine("Window settings: cannot replace " + path_ + ": " + ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace ardun
