#include "platform/physics/pair_dispatcher.hpp"

#include <LinearMath/btPoolAllocator.h>

#include <algorithm>
#include <cassert>

namespace ardun {

namespace {

// The batch pair this thread is running.
struct PairInHand {
    const PairDispatcher* dispatcher = nullptr;
    int pair = -1;
    int changes = 0;  // manifolds it has made or released so far
};
thread_local PairInHand tHand;

}  // namespace

bool PairDispatcher::inBatch() const { return tHand.dispatcher == this; }

int PairDispatcher::pairInHand() const { return inBatch() ? tHand.pair : -1; }

void PairDispatcher::begin(btOverlappingPairCache* cache, const btDispatcherInfo& info) {
    pairs_ = cache->getOverlappingPairArrayPtr();
    count_ = cache->getNumOverlappingPairs();
    info_ = &info;
    changes_.clear();
}

void PairDispatcher::runPair(int i) {
    tHand = {this, i, 0};
    getNearCallback()(pairs_[i], *this, *info_);
    tHand = {};
}

void PairDispatcher::end() {
    // Pair by pair, each pair's changes in the order it made them: the list of manifolds then
    // comes out as running the pairs in turn would have left it.
    std::sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) {
        return a.pair != b.pair ? a.pair < b.pair : a.seq < b.seq;
    });
    for (const Change& c : changes_) {
        if (c.made) {
            c.manifold->m_index1a = m_manifoldsPtr.size();
            m_manifoldsPtr.push_back(c.manifold);
        } else {
            btCollisionDispatcher::releaseManifold(c.manifold);
        }
    }
    changes_.clear();
    pairs_ = nullptr;
    count_ = 0;
    info_ = nullptr;
    batchEnded();
}

void PairDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* cache,
                                               const btDispatcherInfo& info, btDispatcher*) {
    begin(cache, info);
    for (int i = 0; i < count_; ++i) runPair(i);
    end();
}

btPersistentManifold* PairDispatcher::getNewManifold(const btCollisionObject* b0,
                                                     const btCollisionObject* b1) {
    if (!inBatch()) return btCollisionDispatcher::getNewManifold(b0, b1);
    std::lock_guard<std::mutex> hold(lock_);
    // Bullet's own making of it, thresholds and all; its place in the list comes at the end.
    btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
    assert(m_manifoldsPtr.size() > 0 && m_manifoldsPtr[m_manifoldsPtr.size() - 1] == m);
    m_manifoldsPtr.pop_back();
    changes_.push_back({tHand.pair, tHand.changes++, m, true});
    return m;
}

void PairDispatcher::releaseManifold(btPersistentManifold* manifold) {
    if (!inBatch()) {
        btCollisionDispatcher::releaseManifold(manifold);
        return;
    }
    // Nothing reads a manifold its pair has let go of, so it can wait for the end.
    std::lock_guard<std::mutex> hold(lock_);
    changes_.push_back({tHand.pair, tHand.changes++, manifold, false});
}

// The narrow phase makes and frees an algorithm for every triangle it tests; in a batch they
// come from the heap, whose per-thread caches need no lock. Where an algorithm lives makes
// no difference to what it does.
void* PairDispatcher::allocateCollisionAlgorithm(int size) {
    if (!inBatch()) return btCollisionDispatcher::allocateCollisionAlgorithm(size);
    return btAlignedAlloc(size_t(size), 16);
}

void PairDispatcher::freeCollisionAlgorithm(void* ptr) {
    if (!inBatch() || !m_collisionAlgorithmPoolAllocator->validPtr(ptr)) {
        btCollisionDispatcher::freeCollisionAlgorithm(ptr);
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    m_collisionAlgorithmPoolAllocator->freeMemory(ptr);
}

}  // namespace ardun
