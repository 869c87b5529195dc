#include "platform/physics/idle_mesh_pairs.hpp"

#include <algorithm>

#include "platform/physics/lazy_mesh_shape.hpp"
#include "platform/physics/pair_dispatcher.hpp"
#include "platform/physics/ray_index.hpp"

namespace ardun {

namespace {

constexpr float kIdleMeshReach = 0.25f;  // a mesh this far from a craft's box cannot touch it

thread_local IdleMeshPairs* tStepping = nullptr;  // the world Bullet is stepping

// The mesh and the one-box compound of a pair, when it is such a pair.
bool meshAndCraft(const btBroadphasePair& pair, const btCollisionObject*& mesh,
                  const btCollisionObject*& craft) {
    auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (a->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
        mesh = a;
        craft = b;
    } else if (b->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
        mesh = b;
        craft = a;
    } else {
        return false;
    }
    const btCollisionShape* s = craft->getCollisionShape();
    if (s->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
    auto* compound = static_cast<const btCompoundShape*>(s);
    return compound->getNumChildShapes() == 1 &&
           compound->getChildShape(0)->getShapeType() == BOX_SHAPE_PROXYTYPE;
}

}  // namespace

IdleMeshPairs::IdleMeshPairs(const RayIndex& rays, const PairDispatcher& dispatcher, bool skip)
    : rays_(rays), dispatcher_(dispatcher), skip_(skip) {}

btNearCallback IdleMeshPairs::nearCallback() const {
    return skip_ ? &IdleMeshPairs::nearPair : &LazyMeshShape::nearCallback;
}

IdleMeshPairs::Stepping::Stepping(IdleMeshPairs& pairs) : saved_(tStepping) { tStepping = &pairs; }

IdleMeshPairs::Stepping::~Stepping() { tStepping = saved_; }

int* IdleMeshPairs::revisionOf(const btCollisionAlgorithm* algorithm) {
    for (auto& [a, r] : revisions_)
        if (a == algorithm) return &r;
    return nullptr;
}

bool IdleMeshPairs::idle(btBroadphasePair& pair, const btCollisionObject* mesh,
                         const btCollisionObject* craft) {
    if (!pair.m_algorithm || !rays_.meshesCurrent()) return false;
    if (mesh->getUserIndex() != kColliderObject) return false;
    const int index = static_cast<const ColliderEntry*>(mesh->getUserPointer())->rayMesh;
    if (index < 0 || index >= 63) return false;
    auto* compound = static_cast<const btCompoundShape*>(craft->getCollisionShape());
    const int* seen = revisionOf(pair.m_algorithm);
    if (!seen || *seen != compound->getUpdateRevision()) return false;
    static thread_local btManifoldArray manifoldScratch;
    manifoldScratch.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifoldScratch);
    if (manifoldScratch.size() != 1 || manifoldScratch[0]->getNumContacts() != 0) return false;
    // Each craft's box, and the meshes near it, are worked out once a round by each thread
    // that runs the craft's pairs: a craft is in a pair with every mesh.
    struct Craft {
        const btCollisionObject* object;
        btVector3 lo, hi;
        std::uint64_t near;
    };
    struct Known {
        std::uint64_t round = 0;
        std::vector<Craft> crafts;
    };
    static thread_local Known known;
    if (known.round != round_) {
        known.round = round_;
        known.crafts.clear();
    }
    auto it = std::find_if(known.crafts.begin(), known.crafts.end(),
                           [craft](const Craft& c) { return c.object == craft; });
    if (it == known.crafts.end()) {
        Craft c{craft, {}, {}, 0};
        compound->getChildShape(0)->getAabb(
            craft->getWorldTransform() * compound->getChildTransform(0), c.lo, c.hi);
        // Well past Bullet's reach (the box's margin and contact threshold, centimetres).
        const btVector3 reach(kIdleMeshReach, kIdleMeshReach, kIdleMeshReach);
        c.near = rays_.meshRays().meshesNear(c.lo - reach, c.hi + reach);
        known.crafts.push_back(c);
        it = known.crafts.end() - 1;
    }
    const ColumnGrid::Box& bounds = rays_.meshBounds(index);
    if (!TestAabbAgainstAabb2(it->lo, it->hi, bounds.min, bounds.max)) return false;
    return !(it->near & (std::uint64_t(1) << index));
}

void IdleMeshPairs::nearPair(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
    IdleMeshPairs* m = tStepping;
    const btCollisionObject *mesh = nullptr, *craft = nullptr;
    const bool craftOnMesh = m && meshAndCraft(pair, mesh, craft);
    if (craftOnMesh && m->idle(pair, mesh, craft)) return;
    LazyMeshShape::nearCallback(pair, dispatcher, info);
    if (!craftOnMesh || !pair.m_algorithm) return;
    const int revision =
        static_cast<const btCompoundShape*>(craft->getCollisionShape())->getUpdateRevision();
    // Each pair writes only its own entry; the list itself grows when the batch ends.
    if (int* r = m->revisionOf(pair.m_algorithm)) {
        *r = revision;
        return;
    }
    std::lock_guard<std::mutex> hold(m->newRevisionsLock_);
    m->newRevisions_.push_back({m->dispatcher_.pairInHand(), pair.m_algorithm, revision});
}

void IdleMeshPairs::batchEnded() {
    std::sort(newRevisions_.begin(), newRevisions_.end(),
              [](const NewRevision& a, const NewRevision& b) { return a.pair < b.pair; });
    for (const NewRevision& n : newRevisions_) {
        // Pairs come and go; a freed algorithm's place may be taken by a new one, whose first
        // run makes its entry right.
        if (revisions_.size() > 256) revisions_.clear();
        revisions_.emplace_back(n.algorithm, n.revision);
    }
    newRevisions_.clear();
}

}  // namespace ardun
