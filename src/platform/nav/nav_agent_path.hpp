// One path-finding agent: a planned corridor over a NavMesh and the velocity it asks for.
//
// Each agent owns its own dtPathCorridor rather than living in a dtCrowd. Our agents do not
// move themselves: the physics object they ride on moves them, and the position is pushed in
// every frame with setPosition(). A crowd agent that is moved from outside has to be removed
// and added again, and the crowd drops its corridor when that happens, so it would replan
// every frame. A private corridor just slides along with the object.
//
// Usage, per agent:
//   NavAgentPath agent;
//   agent.setMesh(mesh);
//   every frame / physics step:
//     agent.setPosition(objectPosition);
//     agent.setDestination(waypoint);        // cheap when the destination is unchanged
//     Vec3 v = agent.desiredVelocity();      // at most `speed` long
//
// Avoidance between agents is not done: radius, height and avoidancePriority are stored for
// the caller. Race cars already collide physically, and steering around each other through
// the mesh would fight the physics.
#pragma once

#include <memory>

#include "platform/core/math.hpp"
#include "platform/nav/nav_mesh.hpp"

class dtPathCorridor;

namespace ardun {

class NavAgentPath {
  public:
    // Stored for the caller; the path itself uses the mesh's baked agent size.
    float radius = 1.0f;
    float height = 1.0f;
    float speed = 1.0f;
    int avoidancePriority = 50;

    // Box (half sizes) in which a position or destination snaps to the mesh. Hover craft ride
    // above the surface, hence the vertical reach.
    Vec3 searchExtent{2.0f, 5.0f, 2.0f};
    // A move longer than this between two setPosition calls counts as a teleport: the agent
    // re-anchors on the nearest polygon and replans instead of sliding along the surface.
    float jumpDistance = 10.0f;
    // Within this distance of the final target the desired velocity shrinks linearly to zero,
    // so an agent driven by it comes to rest on the target. 0 keeps full speed to the end.
    float slowDownDistance = 0.0f;

    NavAgentPath();
    ~NavAgentPath();
    NavAgentPath(NavAgentPath&&) noexcept;
    NavAgentPath& operator=(NavAgentPath&&) noexcept;

    // Switches to another mesh (or none). The agent re-anchors at its last position and
    // replans toward its destination on the new mesh.
    void setMesh(std::shared_ptr<NavMesh> mesh);
    const std::shared_ptr<NavMesh>& mesh() const { return mesh_; }

    // Moves the agent to where its object now is.
    void setPosition(Vec3 position);
    // Plans a path to the destination. False (with a log line) when the agent or destination
    // is off the mesh or the destination cannot be reached; the agent then has no path.
    // Setting the same destination again keeps the current path.
    bool setDestination(Vec3 destination);
    void resetPath();

    // The velocity with which the agent would move along its path: toward the next steering
    // corner, `speed` long (less inside slowDownDistance of the target), zero without a path.
    Vec3 desiredVelocity(float speed) const;
    Vec3 desiredVelocity() const { return desiredVelocity(speed); }

    bool hasPath() const { return hasPath_; }
    bool isOnMesh() const { return onMesh_; }
    // Distance along the path to the target; 0 without a path.
    float remainingDistance() const;
    // The corner the agent is heading for (its position without a path).
    Vec3 steeringTarget() const { return hasPath_ ? steer_ : position_; }
    // The agent's position snapped onto the mesh (the raw position when off the mesh).
    Vec3 position() const { return position_; }
    Vec3 destination() const { return destination_; }

  private:
    struct CornerCache;

    void anchor(Vec3 position);
    bool plan();
    void updateCorners();
    const CornerCache& findCorners();

    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<dtPathCorridor> corridor_;
    std::unique_ptr<CornerCache> corners_;
    Vec3 input_{};     // last position given
    Vec3 position_{};  // on the mesh
    Vec3 destination_{};
    Vec3 steer_{};
    bool steerIsEnd_ = false;
    bool onMesh_ = false;
    bool hasInput_ = false;
    bool wantsDestination_ = false;
    bool hasPath_ = false;
    bool loggedFailure_ = false;
    int stepsSinceOptimize_ = 0;
};

}  // namespace ardun
