// A path-finding agent on its scene's navigation mesh. It never moves its object: the object
// is moved by other means (physics, a parent) and the agent follows its world position every
// frame, planning toward its destination and offering the velocity it would move with.
#pragma once

#include <memory>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/nav/nav_agent_path.hpp"

namespace ardun {

class NavMeshAgent final : public Component {
  public:
    float radius = 1.0f;
    float speed = 1.0f;
    float height = 1.0f;
    int avoidancePriority = 50;

    static void describe(TypeBuilder<NavMeshAgent>& t);

    void Start() override;

    // Plans toward the destination (again only when it changed). False when the agent or the
    // destination is off the mesh, the destination cannot be reached, or there is no mesh.
    bool setDestination(Vec3 destination);
    // World-space velocity along the planned path, at most `speed` long; zero without a path.
    Vec3 desiredVelocity() const;

    bool hasPath() const { return path_.hasPath(); }
    // The scene's mesh (baked on the first call); null when the scene has none.
    const std::shared_ptr<NavMesh>& navMesh();
    // Whether the point lies on the mesh within the agent's search box.
    bool isOnNavMesh(Vec3 point);

    // Moves the agent to its object's world position (the navigation service calls it).
    void followObject();

  private:
    void ensureReady();

    NavAgentPath path_;
    bool ready_ = false;
};

}  // namespace ardun
