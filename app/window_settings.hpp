// The window as the player left it: size, position (where the desktop tells it), full screen
// and maximized, kept in $XDG_CONFIG_HOME/ardun/settings.json under "window". The file is
// written only once the player has changed the window, a moment after the change settles
// (dragging the window writes once, not every frame), and at the end of the run. Sound is no
// window setting: every start is at full volume.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace ardun {

class Window;

struct WindowSettings {
    int width = 1280;  // the size outside full screen and maximized, in points
    int height = 800;
    std::optional<int> x, y;  // top-left corner; unset: centred
    bool fullscreen = false;
    bool maximized = false;
    bool operator==(const WindowSettings&) const = default;
};

// What `window` shows now. In full screen or maximized the window's own size is the screen's,
// so the size (and corner) kept from `before` stay; so does the corner where the desktop
// does not tell it.
WindowSettings observeWindow(const Window& window, const WindowSettings& before);

class WindowSettingsStore {
  public:
    // $XDG_CONFIG_HOME/ardun/settings.json, else ~/.config/ardun/settings.json; "" when
    // neither is known (nothing is then read or written).
    static std::string defaultPath();

    explicit WindowSettingsStore(std::string path = defaultPath());
    ~WindowSettingsStore();

    // Reads the file. A missing file gives the defaults; a damaged one gives them too, with a
    // log line, and is replaced by them.
    WindowSettings load();

    // The window as it is at `wallSeconds`. The first call says how the window opened; a later
    // difference is the player's change, saved once nothing changed for half a second.
    void observe(const WindowSettings& now, double wallSeconds);
    // Saves a change not yet written (the end of the run).
    void flush();

    // Writes the settings, keeping the file's other keys; false with a log line on failure.
    bool save(const WindowSettings& settings);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<nlohmann::json> file_;  // the file as read: other keys survive a save
    std::optional<WindowSettings> seen_;    // the last observed window
    bool unsaved_ = false;
    double changedAt_ = 0;
};

}  // namespace ardun
