#include "app/game_app.hpp"
#include "platform/physics/physics.hpp"
#include "platform/present/present.hpp"
#include "track/track.hpp"
#include "vehicle/vehicle.hpp"

namespace ardun {

void registerAllComponentTypes() {
    registerPhysicsComponents();
    registerPresentComponents();
    registerVehicleComponents();
    registerTrackComponents();
}

}  // namespace ardun
