// Bullet's collision dispatcher, able to run the narrow phase of a step's pairs on several
// threads at once. Each pair runs on one thread from start to end, and pairs share nothing
// while they run but the dispatcher itself: the world's list of contact manifolds and
// Bullet's memory pools. What a pair does to those is noted as it happens and put in place
// once every pair has run, in pair order, so the world ends exactly where running the pairs
// one after another leaves it: the solver finds the same manifolds in the same order.
// Private to src/platform/physics.
#pragma once

#include <btBulletCollisionCommon.h>

#include <mutex>
#include <vector>

namespace ardun {

class PairDispatcher : public btCollisionDispatcher {
  public:
    explicit PairDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {}
    ~PairDispatcher() override = default;

    // A batch over the cache's pairs as they stand now. begin() and end() on one thread, with
    // nothing else touching the dispatcher's world in between; runPair(i) on any threads,
    // once for each i in [0, size()), all returned before end(). The meshes of the pairs
    // must have their trees (LazyMeshShape::ensureTree).
    void begin(btOverlappingPairCache* cache, const btDispatcherInfo& info);
    int size() const { return count_; }
    void runPair(int i);
    void end();

    // The pair of the batch this thread is running, or -1 outside a batch.
    int pairInHand() const;

    // All pairs as one batch on this thread: a step's own collision detection.
    void dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;

    btPersistentManifold* getNewManifold(const btCollisionObject* b0,
                                         const btCollisionObject* b1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    void* allocateCollisionAlgorithm(int size) override;
    void freeCollisionAlgorithm(void* ptr) override;

  protected:
    // Called at the end of every batch, its manifolds in place.
    virtual void batchEnded() {}

  private:
    // A manifold made or released by a pair: the seq-th such change while that pair ran.
    struct Change {
        int pair, seq;
        btPersistentManifold* manifold;
        bool made;
    };
    bool inBatch() const;

    btBroadphasePair* pairs_ = nullptr;
    int count_ = 0;
    const btDispatcherInfo* info_ = nullptr;
    std::mutex lock_;  // over changes_ and Bullet's pools while a batch runs
    std::vector<Change> changes_;
};

}  // namespace ardun
