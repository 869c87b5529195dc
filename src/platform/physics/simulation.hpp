// Everything the work ahead of a step reads or writes: Bullet's world with the bodies and
// colliders in it, what rays are cast against, and the idle mesh pairs. Game-thread code
// reaches it only through StepAhead::edit(), which first finishes that work. (Forces and
// velocities given to a body go straight to its Bullet body: nothing ahead reads them.)
// Private to src/platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/worker_pool.hpp"
#include "platform/physics/dynamics_world.hpp"
#include "platform/physics/idle_mesh_pairs.hpp"
#include "platform/physics/pair_dispatcher.hpp"
#include "platform/physics/physics_internal.hpp"
#include "platform/physics/physics_tuning.hpp"
#include "platform/physics/ray_index.hpp"
#include "platform/physics/ray_tests.hpp"

namespace ardun {

// Which broadphase pairs are worth a narrow-phase test: not two colliders of one body, a
// trigger only with a body, and otherwise only pairs where something is pushed about.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        PartyInfo a = infoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        PartyInfo b = infoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (a.body && a.body == b.body) return false;
        if (a.trigger || b.trigger) return a.body || b.body;
        return a.dynamic || b.dynamic;
    }
};

struct Simulation {
    explicit Simulation(const PhysicsTuning& tuning)
        : threads(workerThreadsFor(tuning)),
          config(poolSizes()),
          dispatcher(&config),
          world(&dispatcher, &broadphase, &solver, &config, tuning.bodyIslandPass),
          rays(world, tuning.rayGrid, tuning.idleMeshPairs, threads),
          idle(rays, dispatcher, tuning.idleMeshPairs) {
        dispatcher.idle = &idle;
        world.getPairCache()->setOverlapFilterCallback(&filter);
        dispatcher.setNearCallback(idle.nearCallback());
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, 0, 0));
        // Boxes for pair finding from where things are, not swept toward where this step's
        // forces will take them: the pairs of a step are then known as the step before ends.
        world.getDispatchInfo().m_useContinuous = false;
    }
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

  private:
    static int workerThreadsFor(const PhysicsTuning& tuning) {
        const int pool = WorkerPool::shared().threads();
        return tuning.workerThreads < 0 ? pool : std::clamp(tuning.workerThreads, 0, pool);
    }
    // Bullet's pools of contact manifolds and pair algorithms: a race has a few dozen of each
    // at a time, and Bullet takes more from the heap if ever the pools run out. Its default
    // pools of 4096 each are 4 MB, every page of which is touched as they are set up.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }
};

}  // namespace ardun
