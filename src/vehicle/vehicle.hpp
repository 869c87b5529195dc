// The hover vehicle's components: controller with nitro, touch buttons, follow camera.
#pragma once

namespace ardun {

// Makes the vehicle components known to scene files (safe to call again).
void registerVehicleComponents();

}  // namespace ardun
