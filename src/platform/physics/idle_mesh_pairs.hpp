// A craft and a static mesh with nothing of the mesh near the craft: Bullet would walk the
// mesh's tree, find nothing and change nothing, so the pair is passed over. Only while the
// pair's one contact manifold is empty, its compound is as it was when the pair last ran, and
// the craft's box is inside the mesh's bounds (else Bullet would drop the pair's child
// algorithm): then skipping it leaves Bullet exactly where running it would. Private to
// src/platform/physics.
#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace ardun {

class PairDispatcher;
class RayIndex;

class IdleMeshPairs {
  public:
    // Off (`skip` false), every pair runs as Bullet runs it.
    IdleMeshPairs(const RayIndex& rays, const PairDispatcher& dispatcher, bool skip);

    // The near callback for the dispatcher's pairs.
    btNearCallback nearCallback() const;

    // While one lives, the pairs this thread runs are those of this world.
    class Stepping {
      public:
        explicit Stepping(IdleMeshPairs& pairs);
        ~Stepping();
        Stepping(const Stepping&) = delete;
        Stepping& operator=(const Stepping&) = delete;

      private:
        IdleMeshPairs* saved_;
    };

    // Each collision detection is a round, numbered across the process; the meshes near each
    // craft are looked up once a round for all of the craft's pairs, by each thread that runs
    // them.
    void newRound(std::uint64_t round) { round_ = round; }
    // A batch of pairs has ended: what the pairs that ran for the first time noted is kept.
    void batchEnded();

  private:
    static void nearPair(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                         const btDispatcherInfo& info);
    int* revisionOf(const btCollisionAlgorithm* algorithm);
    bool idle(btBroadphasePair& pair, const btCollisionObject* mesh,
              const btCollisionObject* craft);

    const RayIndex& rays_;
    const PairDispatcher& dispatcher_;
    const bool skip_;
    std::uint64_t round_ = 0;
    // Each pair's algorithm with the revision of the craft's compound when it last ran.
    std::vector<std::pair<const btCollisionAlgorithm*, int>> revisions_;
    // Pairs that ran for the first time in a batch, entered when it ends, in pair order.
    struct NewRevision {
        int pair;
        const btCollisionAlgorithm* algorithm;
        int revision;
    };
    std::mutex newRevisionsLock_;
    std::vector<NewRevision> newRevisions_;
};

}  // namespace ardun
