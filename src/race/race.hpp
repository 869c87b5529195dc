// Registers the race scene's component types with the scene loader.
#pragma once

namespace ardun {

void registerRaceComponents();

}  // namespace ardun
