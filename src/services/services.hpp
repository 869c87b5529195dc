// Registers the platform-service components (advertising) with the scene loader.
#pragma once

namespace ardun {

void registerServicesComponents();

}  // namespace ardun
