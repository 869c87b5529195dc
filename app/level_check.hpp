// Checks that a race scene holds what its race needs, beyond what the scene file format
// itself guarantees: the numbered waypoints without a gap, the finish trigger of its level
// kind under its exact name with the flags and items that kind needs, the five player vehicle
// slots, and the objects the race finds by name.
#pragma once

#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/core/scene_loader.hpp"

namespace ardun {

// Empty for scenes that are no race (no race manager).
std::vector<SceneLoadError> checkRaceScene(const Scene& scene, const std::string& file);

}  // namespace ardun
