// The physics world of a scene: a Bullet dynamics world stepped once per fixed step, with
// trigger and collision events and ray casts. Created on first use through
// scene.service<PhysicsWorld>(), with the tuning of the runtime's service maker if it has one
// (the game's comes from its options), else with every speed switch on.
//
// Each fixed step: colliders and bodies whose objects game code moved are brought over
// (static and kinematic ones moved, dynamic ones teleported), one simulation step of the
// fixed delta runs with the forces added during FixedUpdate, dynamic bodies write their
// pose back to their objects, and events go out: trigger enters, trigger exits, then
// collision begins, each in the creation order of the colliders and bodies involved.
//
// Events are per party: a party is a Rigidbody with all its colliders, or a collider
// without one. A vehicle made of several boxes enters a trigger once and begins one
// collision per obstacle. Receivers are the active, enabled components on the collider's
// object and on its body's object. A trigger reports parties only when at least one side
// has a Rigidbody (kinematic or not).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/runtime.hpp"
#include "platform/physics/physics_tuning.hpp"
#include "platform/physics/ray_planner.hpp"

namespace ardun {

class Collider;
class Rigidbody;
class BoxCollider2D;
struct BodyEntry;
struct ColliderEntry;
struct Simulation;

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    SceneObject* object = nullptr;   // the collider's object
    Transform* transform = nullptr;  // the collider's object's transform
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class PhysicsWorld final : public SceneService {
  public:
    // With every speed switch on, and as many worker threads as the process has.
    explicit PhysicsWorld(Scene& scene);
    PhysicsWorld(Scene& scene, const PhysicsTuning& tuning);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Where the collision trees of big meshes, and the rays' grid of the static meshes when
    // they are many triangles, are kept between runs: by default the "collision" folder in
    // the game's cache folder; an empty one keeps none.
    static void setCollisionCacheDir(std::optional<std::string> dir);
    // Trees and ray grids read back from that folder so far in this process.
    static int treesReadFromCache();
    static int rayGridsReadFromCache();

    const PhysicsTuning& tuning() const { return tuning_; }

    Vec3 gravity() const { return gravity_; }
    void setGravity(Vec3 g);

    // Nearest hit along the ray within maxDistance; a collider the ray starts inside is
    // passed through. False (hit untouched) when nothing is hit.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                 bool hitTriggers = true);
    bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, bool hitTriggers = true) {
        return raycast(origin, direction, std::numeric_limits<float>::infinity(), hit, hitTriggers);
    }

    // The top-most 2D box containing the point: highest z, then the last created.
    SceneObject* raycast2D(Vec2 point) const;
    // The first 2D box along a ray in the x/y plane (a zero direction tests the origin only).
    SceneObject* raycast2D(Vec2 origin, Vec2 direction,
                           float maxDistance = std::numeric_limits<float>::infinity()) const;

    // Components that are also RayPlanners offer their rays while they are active and
    // enabled; a destroyed component drops out by itself.
    void addRayPlanner(Component& planner);

    // Brings object moves, new or changed colliders and bodies over to the simulation.
    void sync();
    // Casts the planned rays of the coming FixedUpdate.
    void beforeFixedUpdate() override;
    // One simulation step of dt seconds (normally through the runtime's fixed step).
    void fixedStep(float dt) override;
    void deliverEvents() override;

    size_t bodyCount() const;
    size_t colliderCount() const;

    // Rays answered from the planners' plans so far, and rays cast while a plan held that it
    // did not have: a planner whose plan drifts from the rays it casts shows here.
    struct PlannedRayCounts {
        long answered = 0, missed = 0;
    };
    PlannedRayCounts plannedRayCounts() const;

  private:
    friend class Collider;
    friend class Rigidbody;
    friend class BoxCollider2D;
    struct Impl;

    void addCollider(Collider& c);
    void removeCollider(Collider& c, bool silent);
    void flushExitsOf(Collider& c);
    BodyEntry* addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb, bool silent);
    void add2D(BoxCollider2D& c);
    void remove2D(BoxCollider2D& c);
    void markChanged();
    BodyEntry* bodyFor(const Collider& c) const;
    // The phases of sync(), in order.
    void syncBodySettings(Simulation& s);
    bool syncColliders(Simulation& s, bool rescan);
    bool syncCollider(Simulation& s, ColliderEntry& ce);
    bool rebuildCompounds(Simulation& s);
    bool syncBodyPoses(Simulation& s);

    Scene& scene_;
    const PhysicsTuning tuning_;
    Vec3 gravity_{0, -9.81f, 0};
    std::unique_ptr<Impl> impl_;
};

// Ray cast in the current runtime's active scene (false without one).
bool physicsRaycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                    bool hitTriggers = true);
bool physicsRaycast(Vec3 origin, Vec3 direction, RaycastHit& hit, bool hitTriggers = true);
SceneObject* physicsRaycast2D(Vec2 point);
SceneObject* physicsRaycast2D(Vec2 origin, Vec2 direction);

}  // namespace ardun
