/*
 * Ties a scene object to path planning: the first use registers the agent with its scene's
 * navigation service and gives its path the shared mesh. Setup is lazy, so whichever of Start,
 * navMesh, setDestination or followObject runs first performs it, and with it possibly the bake.
 * After that the path object does the planning and holds the result that desiredVelocity reads.
 */
#include "platform/nav/nav_mesh_agent.hpp"

#include "platform/core/types.hpp"
#include "platform/nav/navigation_service.hpp"

namespace ardun {

void NavMeshAgent::describe(TypeBuilder<NavMeshAgent>& t) {
    t.field("radius", &NavMeshAgent::radius)
        .field("speed", &NavMeshAgent::speed)
        .field("height", &NavMeshAgent::height)
        .field("avoidancePriority", &NavMeshAgent::avoidancePriority);
}

void NavMeshAgent::Start() { ensureReady(); }

void NavMeshAgent::ensureReady() {
    if (ready_) return;
    // Without this flag each call would add another entry to the service's agent list.
    ready_ = true;
    NavigationService& nav = gameObject().scene()->service<NavigationService>();
    nav.addAgent(*this);
    path_.setPosition(transform().position());
    path_.setMesh(nav.mesh());
}

const std::shared_ptr<NavMesh>& NavMeshAgent::navMesh() {
    ensureReady();
    return path_.mesh();
}

bool NavMeshAgent::isOnNavMesh(Vec3 point) {
    const auto& m = navMesh();
    return m && m->isOnMesh(point, path_.searchExtent);
}

bool NavMeshAgent::setDestination(Vec3 destination) {
    ensureReady();
    // The public fields are copied on every call, so a changed radius takes effect at the next
    // setDestination.
    path_.radius = radius;
    path_.height = height;
    path_.speed = speed;
    path_.avoidancePriority = avoidancePriority;
    return path_.setDestination(destination);
}

Vec3 NavMeshAgent::desiredVelocity() const { return path_.desiredVelocity(speed); }

void NavMeshAgent::followObject() {
    ensureReady();
    path_.setPosition(transform().position());
}

}  // namespace ardun
