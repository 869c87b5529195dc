#pragma once

namespace ardun {

// Registers the track components with the scene loader.
void registerTrackComponents();

}  // namespace ardun
