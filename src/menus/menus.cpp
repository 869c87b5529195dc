#include "menus/menus.hpp"

#include "menus/coin_balance.hpp"
#include "menus/intro_script.hpp"
#include "menus/loading.hpp"
#include "menus/menu_script.hpp"
#include "menus/panel_shade.hpp"
#include "menus/planet_backdrop.hpp"
#include "menus/settings_script.hpp"
#include "menus/store_script.hpp"
#include "menus/turntable.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void registerMenusComponents() {
    registerComponent<MenuScript>("MenuScript");
    registerComponent<SettingsScript>("SettingsScript");
    registerComponent<StoreScript>("StoreScript");
    registerComponent<Loading>("Loading");
    registerComponent<IntroScript>("IntroScript");
    registerComponent<CoinBalance>("CoinBalance");
    registerComponent<Turntable>("Turntable");
    registerComponent<PlanetBackdrop>("PlanetBackdrop");
    registerComponent<PanelShade>("PanelShade");
}

}  // namespace ardun
