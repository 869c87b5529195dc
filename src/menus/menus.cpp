/*
 * Ties each menu component class to the name by which scenes refer to it, in one function that has
 * to run before a scene using these components is loaded.
 */
#include "menus/menus.hpp"

#include "menus/coin_balance.hpp"
#include "menus/follow_world_object.hpp"
#include "menus/intro_script.hpp"
#include "menus/level_selection.hpp"
#include "menus/loading.hpp"
#include "menus/menu_script.hpp"
#include "menus/panel_shade.hpp"
#include "menus/planet_backdrop.hpp"
#include "menus/planet_look.hpp"
#include "menus/portrait_layout.hpp"
#include "menus/settings_script.hpp"
#include "menus/store_script.hpp"
#include "menus/store_shelf.hpp"
#include "menus/test_drive.hpp"
#include "menus/turntable.hpp"
#include "menus/vehicle_sel.hpp"
#include "menus/vehicle_stats.hpp"
#include "platform/core/types.hpp"

namespace ardun {

// The string is what counts for scene data: a class can be renamed freely as long as its string
// stays, while a changed string no longer matches the scenes that use it. A new menu component
// needs its own line here as well as its header above.
void registerMenusComponents() {
    registerComponent<MenuScript>("MenuScript");
    registerComponent<TestDrive>("TestDrive");
    registerComponent<SettingsScript>("SettingsScript");
    registerComponent<StoreScript>("StoreScript");
    registerComponent<Loading>("Loading");
    registerComponent<IntroScript>("IntroScript");
    registerComponent<CoinBalance>("CoinBalance");
    registerComponent<Turntable>("Turntable");
    registerComponent<PlanetBackdrop>("PlanetBackdrop");
    registerComponent<PlanetLook>("PlanetLook");
    registerComponent<PanelShade>("PanelShade");
    registerComponent<StoreShelf>("StoreShelf");
    registerComponent<LevelSelection>("LevelSelection");
    registerComponent<FollowWorldObject>("FollowWorldObject");
    registerComponent<VehicleSel>("VehicleSel");
    registerComponent<VehicleStats>("VehicleStats");
    registerComponent<PortraitLayout>("PortraitLayout");
}

}  // namespace ardun
