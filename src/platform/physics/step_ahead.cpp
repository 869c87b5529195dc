#include "platform/physics/step_ahead.hpp"

#include <algorithm>

#include "platform/core/worker_pool.hpp"
#include "platform/physics/lazy_mesh_shape.hpp"

namespace ardun {

namespace {

// A mesh's tree is built when first needed: for pairs run on several threads, before they run.
void growTree(const btCollisionShape* shape) {
    if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        static_cast<const LazyMeshShape*>(shape)->ensureTree();
}

}  // namespace

std::uint64_t nextDetectionRound() {
    static std::atomic<std::uint64_t> rounds{0};
    return ++rounds;
}

StepAhead::StepAhead(const PhysicsTuning& tuning, PlannedRays& plan)
    : sim_(tuning), plan_(plan), enabled_(tuning.stepAhead), threads_(sim_.threads) {}

StepAhead::~StepAhead() { finish(); }

void StepAhead::start(bool detect, std::uint64_t epoch) {
    if (!enabled_) return;
    // What rays see is brought up to date here, before the worker threads look.
    sim_.rays.prepare(sim_.bodies, sim_.colliders);
    sim_.world.detected = detect;
    if (detect) sim_.idle.newRound(nextDetectionRound());
    rays_ = 0;
    backward_ = threads_ < 3;
    nextRay_.store(0);
    raysDone_.store(0);
    raysOpen_.store(false);
    detectionClaimed_.store(!detect);
    detectionDone_.store(!detect);
    pairsOpen_.store(false);
    // The detection sets out before the rays are planned: on two cores the worker thread's
    // detection is what the game thread ends up waiting for, or casting rays for meanwhile.
    // The planning reads what rays see, as the detection does, but not the planned rays.
    WorkerPool& pool = WorkerPool::shared();
    pending_ = detect;
    offered_ = pending_ && pool.offer(&StepAhead::task, this, threads_);
    const int n = plan_.plan(sim_.rays.readyForThreads(), epoch);
    rays_ = n;
    raysOpen_.store(true, std::memory_order_release);
    pending_ = n > 0 || detect;
    if (!pending_) return;
    if (!offered_) offered_ = pool.offer(&StepAhead::task, this, threads_);
    if (!offered_) finish();
}

void StepAhead::castPlanned(std::uint64_t epoch) {
    if (!enabled_) return;
    finish();
    sim_.rays.prepare(sim_.bodies, sim_.colliders);
    const int n = plan_.plan(sim_.rays.readyForThreads(), epoch);
    WorkerPool::shared().run(
        n, [this](int i) { cast(i); }, threads_);
}

// The coming step's collision detection: its pairs found here, their narrow phase shared out
// (runPairs).
void StepAhead::detect() {
    {
        IdleMeshPairs::Stepping stepping(sim_.idle);
        sim_.world.updateAabbs();
        sim_.world.computeOverlappingPairs();
    }
    btOverlappingPairCache* cache = sim_.world.getPairCache();
    for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
        const btBroadphasePair& pair = cache->getOverlappingPairArrayPtr()[i];
        for (const btBroadphaseProxy* proxy : {pair.m_pProxy0, pair.m_pProxy1}) {
            const btCollisionShape* shape =
                static_cast<const btCollisionObject*>(proxy->m_clientObject)->getCollisionShape();
            growTree(shape);
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
                auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int c = 0; c < compound->getNumChildShapes(); ++c)
                    growTree(compound->getChildShape(c));
            }
        }
    }
    sim_.dispatcher.begin(cache, sim_.world.getDispatchInfo());
    pairs_ = sim_.dispatcher.size();
    nextPair_.store(0, std::memory_order_relaxed);
    pairsDone_.store(0, std::memory_order_relaxed);
    if (pairs_ == 0) {
        endDetection();
        return;
    }
    pairsOpen_.store(true, std::memory_order_release);
    runPairs();
}

void StepAhead::endDetection() {
    sim_.dispatcher.end();
    detectionDone_.store(true, std::memory_order_release);
}

void StepAhead::runPairs() {
    IdleMeshPairs::Stepping stepping(sim_.idle);
    for (int i = nextPair_.fetch_add(1); i < pairs_; i = nextPair_.fetch_add(1)) {
        sim_.dispatcher.runPair(i);
        if (pairsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == pairs_) endDetection();
    }
}

void StepAhead::claimDetection() {
    if (detectionClaimed_.load() || detectionClaimed_.exchange(true)) return;
    detect();
}

// Takes pairs of the detection another thread has claimed, once it has found them.
void StepAhead::helpDetection() {
    for (WorkerPool::Backoff b; !pairsOpen_.load(std::memory_order_acquire);) {
        if (detectionDone_.load(std::memory_order_acquire)) return;
        b.wait();
    }
    runPairs();
}

void StepAhead::cast(int i) {
    RayAnswer& a = plan_[i];
    sim_.rays.cast(a.origin, a.direction, a.maxDistance, a.result, a.hitTriggers,
                   RayIndex::scratch(), true);
    a.claim.answer();
}

void StepAhead::castAhead(int i) {
    cast(i);
    raysDone_.fetch_add(1, std::memory_order_release);
}

// The game thread asks for the rays from the first on. With two or more threads free for
// rays they keep ahead of it in the same order; one thread alone would keep the game thread
// waiting for each ray it has just begun, so it takes them from the last one back and the two
// meet once.
void StepAhead::claimRays() {
    for (int k = nextRay_.fetch_add(1); k < rays_; k = nextRay_.fetch_add(1)) {
        const int i = backward_ ? rays_ - 1 - k : k;
        if (plan_[i].claim.claim()) castAhead(i);
    }
}

void StepAhead::awaitAnswer(int i) {
    RayAnswer& a = plan_[i];
    if (a.claim.claim()) castAhead(i);
    for (WorkerPool::Backoff b; !a.claim.answered();) b.wait();
}

void StepAhead::task(void* self) {
    StepAhead& m = *static_cast<StepAhead*>(self);
    m.claimDetection();
    for (WorkerPool::Backoff b; !m.raysOpen_.load(std::memory_order_acquire);) b.wait();
    m.claimRays();
    m.helpDetection();
}

void StepAhead::finish() {
    if (!pending_) return;
    claimRays();
    claimDetection();
    helpDetection();
    for (WorkerPool::Backoff b; raysDone_.load(std::memory_order_acquire) < rays_ ||
                                !detectionDone_.load(std::memory_order_acquire);)
        b.wait();
    if (offered_) WorkerPool::shared().settle();
    offered_ = pending_ = false;
}

}  // namespace ardun
