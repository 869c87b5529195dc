// Registers the platform-service components (advertising, the cross-promotion splash,
// reminders, analytics start-up, objects kept across scenes) with the scene loader.
#pragma once

namespace ardun {

void registerServicesComponents();

}  // namespace ardun
