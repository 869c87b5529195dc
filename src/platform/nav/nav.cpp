/*
 * Registers the navigation component types under the names scene files use.
 */
#include "platform/nav/nav.hpp"

#include "platform/core/types.hpp"

namespace ardun {

void registerNavComponents() {
    registerComponent<NavMeshAgent>("NavMeshAgent");
    registerComponent<NavWalkable>("NavWalkable");
}

}  // namespace ardun
