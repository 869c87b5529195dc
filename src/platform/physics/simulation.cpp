#include "platform/physics/simulation.hpp"

#include <algorithm>

#include "platform/core/worker_pool.hpp"
#include "platform/physics/ray_tests.hpp"

namespace ardun {

namespace {

// Bullet's pools of contact manifolds and pair algorithms: a race has a few dozen of each at a
// time, and Bullet takes more from the heap if ever the pools run out. Its default pools of
// 4096 each are 4 MB, every page of which is touched as they are set up.
btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

int workerThreadsFor(const PhysicsTuning& tuning) {
    const int pool = WorkerPool::shared().threads();
    return tuning.workerThreads < 0 ? pool : std::clamp(tuning.workerThreads, 0, pool);
}

}  // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    PartyInfo a = infoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    PartyInfo b = infoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (a.body && a.body == b.body) return false;
    if (a.trigger || b.trigger) return a.body || b.body;
    return a.dynamic || b.dynamic;
}

Simulation::Simulation(const PhysicsTuning& tuning)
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
    // Boxes for pair finding from where things are, not swept toward where this step's forces
    // will take them: the pairs of a step are then known as the step before ends.
    world.getDispatchInfo().m_useContinuous = false;
}

}  // namespace ardun
