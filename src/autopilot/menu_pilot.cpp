#include "autopilot/menu_pilot.hpp"

#include <algorithm>

#include "menus/level_selection.hpp"
#include "menus/vehicle_sel.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/focus.hpp"
#include "state/keys.hpp"

namespace ardun {

namespace {

// The vehicle the career wants on show: the first one not owned when the coins buy it, else
// the best one owned.
int wantedVehicle() {
    for (int n = 2; n <= kVehicleCount; ++n)
        if (!VehicleSel::owned(n)) {
            if (coinBalance() >= vehiclePrice(n)) return n;
            break;
        }
    int best = 1;
    for (int n = 1; n <= kVehicleCount; ++n)
        if (VehicleSel::owned(n)) best = n;
    return best;
}

}  // namespace

void MenuPilot::sceneLoaded(Runtime& rt) {
    if (held_) input_.releaseKey(*held_);
    held_.reset();
    readyAt_ = rt.time().unscaledTime + kSettle;
    tabs_ = 0;
}

void MenuPilot::tap(Key key, double now) {
    input_.pressKey(key);
    held_ = key;
    readyAt_ = now + kPace;
}

void MenuPilot::endFrame(Runtime& rt) {
    if (!rt.hasScene()) return;
    if (held_) {  // a press lasts one frame
        input_.releaseKey(*held_);
        held_.reset();
        return;
    }
    const double now = rt.time().unscaledTime;
    if (now < readyAt_) return;
    if (auto key = nextKey(rt.scene())) tap(*key, now);
}

std::optional<Key> MenuPilot::nextKey(Scene& scene) {
    const std::string& name = scene.name();
    std::string want;
    if (name == scenes::Menu) {
        want = "Play";
    } else if (name == scenes::LevelSelection) {
        auto* levels = scene.findObjectOfType<LevelSelection>();
        if (!levels) return std::nullopt;
        const int level = std::clamp(levels->unlockedLevels(), 1, LevelSelection::kLevelCount);
        const int page = (level - 1) / 4 + 1;
        if (levels->CountForPlanet < page) return Key::Right;
        if (levels->CountForPlanet > page) return Key::Left;
        want = levelSceneName(level);
    } else if (name == scenes::VehicleSel) {
        auto* garage = scene.findObjectOfType<VehicleSel>();
        if (!garage) return std::nullopt;
        const int target = wantedVehicle();
        if (garage->CountForPlanet < target) return Key::Right;
        if (garage->CountForPlanet > target) return Key::Left;
        want = VehicleSel::owned(target) ? "Select" : "Buy";
    } else if (name == scenes::LevelComplete) {
        want = "Next";
    } else if (name == scenes::LevelFailed) {
        want = "Retry";
    } else if (name == scenes::Settings || name == scenes::Store) {
        return Key::Escape;  // back to the menu
    } else {
        return std::nullopt;  // the loading screen, the intro and the races run themselves
    }
    // Screens without keyboard focus press their main button with Enter.
    auto* nav = scene.findService<ui::FocusNavigator>();
    ui::FocusGroup* group = nav ? nav->active() : nullptr;
    if (!group) return Key::Return;
    SceneObject* at = group->focused();
    if (at && at->name == want) {
        tabs_ = 0;
        return Key::Return;
    }
    // Tab round the screen's buttons; a button that never comes round is waited for.
    if (tabs_ > 24) return std::nullopt;
    ++tabs_;
    return Key::Tab;
}

}  // namespace ardun
