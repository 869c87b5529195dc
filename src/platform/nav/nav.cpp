#include "platform/nav/nav.hpp"

namespace ardun {

void registerNavComponents() {
    registerComponent<NavMeshAgent>("NavMeshAgent");
    registerComponent<NavWalkable>("NavWalkable");
}

}  // namespace ardun
