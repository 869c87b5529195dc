// Path finding for scene objects: the per-scene navigation mesh and the agent component.
#pragma once

#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_walkable.hpp"
#include "platform/nav/navigation_service.hpp"

namespace ardun {

// Makes NavMeshAgent and NavWalkable known to scene files (safe to call again).
void registerNavComponents();

}  // namespace ardun
