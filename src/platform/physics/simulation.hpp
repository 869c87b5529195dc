// Everything the work ahead of a step reads or writes: Bullet's world with the bodies and
// colliders in it, what rays are cast against, and the idle mesh pairs. Game-thread code
// reaches it only through StepAhead::edit(), which first finishes that work. (Forces and
// velocities given to a body go straight to its Bullet body: nothing ahead reads them.)
// Private to src/platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "platform/physics/dynamics_world.hpp"
#include "platform/physics/idle_mesh_pairs.hpp"
#include "platform/physics/pair_dispatcher.hpp"
#include "platform/physics/physics_internal.hpp"
#include "platform/physics/physics_tuning.hpp"
#include "platform/physics/ray_index.hpp"

namespace ardun {

// Which broadphase pairs are worth a narrow-phase test: not two colliders of one body, a
// trigger only with a body, and otherwise only pairs where something is pushed about.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct Simulation {
    explicit Simulation(const PhysicsTuning& tuning);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // The world's dispatcher: what the narrow phase notes about its pairs while a batch of
    // them runs is kept when the batch ends.
    struct Dispatcher : PairDispatcher {
        using PairDispatcher::PairDispatcher;
        IdleMeshPairs* idle = nullptr;
        void batchEnded() override { idle->batchEnded(); }
    };

    // How many of the process's worker threads this world shares its work with.
    const int threads;
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world;
    PairFilter filter;
    std::vector<std::unique_ptr<BodyEntry>> bodies;         // registration order
    std::vector<std::unique_ptr<ColliderEntry>> colliders;  // registration order
    RayIndex rays;
    IdleMeshPairs idle;
};

}  // namespace ardun
