/*
 * Gathers the component registration of the platform, vehicle, AI, race, menu, track and service
 * modules into one call; a new module's register function has to be added here to be covered by
 * it.
 */
#include "ai/ai.hpp"
#include "app/game_app.hpp"
#include "menus/menus.hpp"
#include "platform/nav/nav.hpp"
#include "platform/physics/physics.hpp"
#include "platform/present/present.hpp"
#include "platform/ui/ui.hpp"
#include "race/race.hpp"
#include "services/services.hpp"
#include "track/track.hpp"
#include "vehicle/vehicle.hpp"

namespace ardun {

void registerAllComponentTypes() {
    registerPhysicsComponents();
    registerNavComponents();
    registerPresentComponents();
    ui::registerUiComponents();
    registerVehicleComponents();
    registerAiComponents();
    registerRaceComponents();
    registerMenusComponents();
    registerTrackComponents();
    registerServicesComponents();
}

}  // namespace ardun
