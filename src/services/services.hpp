// Registers the platform-service components (advertising, the cross-promotion splash) with
// the scene loader.
#pragma once

namespace ardun {

void registerServicesComponents();

}  // namespace ardun
