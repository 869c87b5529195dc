#include "platform/physics/ray_index.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/worker_pool.hpp"
#include "platform/physics/lazy_mesh_shape.hpp"

namespace ardun {

namespace {

constexpr float kFarRay = 1.0e5f;    // rays of unlimited length stop here
constexpr float kBoxColumn = 16.0f;  // column width for static boxes
constexpr float kMoverBoxPad = 0.01f;

}  // namespace

// A ray as the casts take it: its ends, its unit direction and its length.
struct RayIndex::Segment {
    btVector3 from, unit, to;
    btTransform fromT, toT;
    float len;
};

RayIndex::RayIndex(btCollisionWorld& world, bool grid, bool meshGrid, int threads)
    : world_(world), grid_(grid), meshGrid_(grid || meshGrid), threads_(threads) {}

void RayIndex::sort(const std::vector<std::unique_ptr<BodyEntry>>& bodies,
                    const std::vector<std::unique_ptr<ColliderEntry>>& colliders) {
    movers_.clear();
    meshes_.clear();
    others_.clear();
    for (BoxSet* set : {&solidBoxes_, &triggerBoxes_}) {
        set->boxes.clear();
        set->bounds.clear();
    }
    for (auto& be : bodies)
        if (be->inWorld) movers_.emplace_back(be->body.get());
    for (auto& cp : colliders) {
        ColliderEntry& ce = *cp;
        // Bullet's ray test walks a mesh's tree, which is otherwise built when first needed.
        if (!grid_ && ce.shape && ce.shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
            static_cast<const LazyMeshShape*>(ce.shape.get())->ensureTree();
        if (!ce.object) continue;  // a child of its body's compound
        if (ce.body) {
            movers_.emplace_back(ce.object.get());
            continue;
        }
        switch (ce.shape->getShapeType()) {
            case TRIANGLE_MESH_SHAPE_PROXYTYPE:
                meshes_.push_back(&ce);
                break;
            case BOX_SHAPE_PROXYTYPE: {
                BoxSet& set = ce.trigger ? triggerBoxes_ : solidBoxes_;
                const btTransform& t = ce.object->getWorldTransform();
                ColumnGrid::Box b;
                ce.shape->getAabb(t, b.min, b.max);
                set.bounds.push_back(b);
                set.boxes.push_back(rayBoxOf(static_cast<const btBoxShape&>(*ce.shape), t, &ce));
                break;
            }
            case EMPTY_SHAPE_PROXYTYPE:
                break;
            default:
                others_.push_back(&ce);
        }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> meshes;
    for (auto* ce : meshes_) meshes.emplace_back(ce->serial, ce->shapeVersion);
    if (meshes != meshesOf_) {
        meshesOf_ = std::move(meshes);
        meshesStale_ = true;
    }
    for (BoxSet* set : {&solidBoxes_, &triggerBoxes_}) set->grid.build(set->bounds, kBoxColumn);
    // Each static mesh's place among them and its box as Bullet works it out, for the narrow
    // phase's look at craft near the meshes.
    for (auto& cp : colliders) cp->rayMesh = -1;
    meshBounds_.resize(meshes_.size());
    for (size_t i = 0; i < meshes_.size(); ++i) {
        ColliderEntry& ce = *meshes_[i];
        ce.rayMesh = int(i);
        ce.shape->getAabb(ce.object->getWorldTransform(), meshBounds_[i].min, meshBounds_[i].max);
    }
    dirty_ = false;
}

// The static meshes' triangles are sorted at the first ray after they changed. Meanwhile the
// worker threads build the meshes' collision trees (or read them back from the cache),
// smallest first, which the first steps' contacts would otherwise wait for; a tree not begun
// by the time the columns are done is left for when something first touches its mesh.
void RayIndex::refreshMeshes() {
    meshesStale_ = false;
    if (!meshGrid_) return;
    std::vector<MeshRays::Mesh> list;
    for (auto* ce : meshes_)
        list.push_back({&ce->meshVertices, &ce->meshIndices, ce->object->getWorldTransform()});
    std::vector<ColliderEntry*> bySize = meshes_;
    std::stable_sort(bySize.begin(), bySize.end(), [](auto* a, auto* b) {
        return a->meshIndices.size() < b->meshIndices.size();
    });
    WorkerPool::Spare trees(
        WorkerPool::shared(), int(bySize.size()),
        [&bySize](int i) {
            static_cast<const LazyMeshShape*>(bySize[i]->shape.get())->ensureTree();
        },
        threads_);
    meshRays_.buildOrRead(list, LazyMeshShape::collisionCacheDir());
}

bool RayIndex::readyForThreads() {
    bool plain = grid_ && others_.empty();
    for (Mover& mv : movers_) plain = layOut(mv) && plain;
    return plain;
}

// True when the mover is made of boxes only; its boxes are then up to date.
bool RayIndex::layOut(Mover& mv) {
    const btCollisionShape* shape = mv.object->getCollisionShape();
    const btTransform& world = mv.object->getWorldTransform();
    const auto* compound = shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE
                               ? static_cast<const btCompoundShape*>(shape)
                               : nullptr;
    const int revision = compound ? compound->getUpdateRevision() : 0;
    if (mv.known && shape == mv.shape && revision == mv.revision && world == mv.seen)
        return mv.boxesOnly;
    mv.known = true;
    mv.shape = shape;
    mv.revision = revision;
    mv.seen = world;
    mv.boxes.clear();
    mv.boxesOnly = true;
    auto add = [&](const btCollisionShape* part, const btTransform& t, int child) {
        if (part->getShapeType() != BOX_SHAPE_PROXYTYPE) {
            mv.boxesOnly = false;
            return;
        }
        mv.boxes.emplace_back(rayBoxOf(*static_cast<const btBoxShape*>(part), t, nullptr), child);
    };
    if (compound) {
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            add(compound->getChildShape(i), world * compound->getChildTransform(i), i);
    } else {
        add(shape, world, -1);
    }
    // The rays' own box around the object, a centimetre wider so that a ray grazing a box never
    // misses this one. Not Bullet's box of the object: that is rebuilt by the collision
    // detection, which may be running on another thread while rays are cast, or may not have
    // run since the last step moved the object.
    if (!mv.boxesOnly) {
        shape->getAabb(world, mv.lo, mv.hi);
        const btVector3 pad(kMoverBoxPad, kMoverBoxPad, kMoverBoxPad);
        mv.lo -= pad;
        mv.hi += pad;
        return false;
    }
    mv.lo.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    mv.hi = -mv.lo;
    for (const auto& [b, child] : mv.boxes)
        for (int j = 0; j < 3; ++j) {
            float r = kMoverBoxPad;
            for (int i = 0; i < 3; ++i) r += std::fabs(b.axis[i][j]) * b.half[i];
            mv.lo[j] = std::min(float(mv.lo[j]), b.centre[j] - r);
            mv.hi[j] = std::max(float(mv.hi[j]), b.centre[j] + r);
        }
    return mv.boxesOnly;
}

void RayIndex::castStill(RayCallback& cb, const Segment& ray, Scratch& scratch) {
    const bool hitTriggers = cb.hitTriggers;
    auto wanted = [hitTriggers](const ColliderEntry& ce) { return hitTriggers || !ce.trigger; };
    auto castBoxes = [&](BoxSet& set, QueryMarks& marks) {
        marks.fit(set.boxes.size());
        marks.nextQuery();
        set.grid.walk(
            ray.from, ray.unit, 0, ray.len,
            [&](const ColumnGrid::Entry* first, const ColumnGrid::Entry* last, float, float leave) {
                for (const ColumnGrid::Entry* it = first; it != last; ++it) {
                    if (!marks.firstVisit(it->item)) continue;
                    const RayBox& box = set.boxes[it->item];
                    float f;
                    btVector3 n;
                    if (rayBoxTest(box, ray.from, ray.to, f, n) && f < cb.m_closestHitFraction)
                        cb.report(box.entry->object.get(), n, f, -1);
                }
                return cb.best && cb.m_closestHitFraction * ray.len <= leave;
            });
    };
    castBoxes(solidBoxes_, scratch.solid);
    if (hitTriggers) castBoxes(triggerBoxes_, scratch.trigger);
    for (ColliderEntry* ce : others_)
        if (wanted(*ce))
            rayShape(ray.fromT, ray.toT, ce->object.get(), ce->shape.get(),
                     ce->object->getWorldTransform(), cb, -1);
    float best = cb.m_closestHitFraction * ray.len;
    int mesh = -1;
    btVector3 n;
    if (meshRays_.cast(ray.from, ray.unit, best, mesh, n, scratch.mesh,
                       [&](int i) { return wanted(*meshes_[i]); }))
        cb.report(meshes_[mesh]->object.get(), n, best / ray.len, -1);
}

// Bullet's own ray test of every object in the world, with its exact (GJK) cast against
// convex shapes: its quicker default meets long thin boxes metres off. Not through Bullet's
// broadphase: the boxes it keeps of moving bodies are where they were as the last step began.
void RayIndex::castBullet(RayCallback& cb, const Segment& ray) {
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    const btCollisionObjectArray& objects = world_.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* co = objects[i];
        if (!cb.needsCollision(co->getBroadphaseHandle())) continue;
        btCollisionWorld::rayTestSingle(ray.fromT, ray.toT, co, co->getCollisionShape(),
                                        co->getWorldTransform(), cb);
    }
}

// Movers whose boxes miss the box of what is left of the ray are passed over unseen.
void RayIndex::castMovers(RayCallback& cb, const Segment& ray, bool moversFresh) {
    btVector3 segLo = ray.from, segHi = ray.from;
    const btVector3 end = ray.from + ray.unit * (ray.len * cb.m_closestHitFraction);
    segLo.setMin(end);
    segHi.setMax(end);
    for (Mover& mv : movers_) {
        btCollisionObject* co = mv.object;
        const bool boxes = moversFresh ? mv.boxesOnly : layOut(mv);
        if (!TestAabbAgainstAabb2(segLo, segHi, mv.lo, mv.hi)) continue;
        if (!cb.needsCollision(co->getBroadphaseHandle())) continue;
        btScalar param = cb.m_closestHitFraction;
        btVector3 hn;
        if (!btRayAabb(ray.from, ray.to, mv.lo, mv.hi, param, hn)) continue;
        if (!boxes) {
            rayObject(ray.fromT, ray.toT, co, cb);
            continue;
        }
        for (const auto& [box, child] : mv.boxes) {
            float f;
            if (!rayBoxTest(box, ray.from, ray.to, f, hn) || f >= cb.m_closestHitFraction) continue;
            cb.report(co, hn, f, child);
        }
    }
}

bool RayIndex::cast(Vec3 origin, Vec3 direction, float maxDistance, RayResult& result,
                    bool hitTriggers, Scratch& scratch, bool moversFresh) {
    result.entry = nullptr;
    Vec3 dir = direction.normalized();
    if (dir.lengthSquared() == 0 || !(maxDistance > 0)) return false;
    Segment ray;
    ray.len = std::min(maxDistance, kFarRay);
    ray.from = toBt(origin);
    ray.unit = toBt(dir);
    ray.to = ray.from + ray.unit * ray.len;
    ray.fromT = btTransform::getIdentity();
    ray.toT = btTransform::getIdentity();
    ray.fromT.setOrigin(ray.from);
    ray.toT.setOrigin(ray.to);
    RayCallback cb(ray.from, hitTriggers);
    if (grid_) {
        // What stands still first: its nearest hit shortens the ray before the moving things.
        castStill(cb, ray, scratch);
        castMovers(cb, ray, moversFresh);
    } else {
        castBullet(cb, ray);
    }
    if (!cb.best) return false;
    result.entry = cb.best;
    result.distance = cb.m_closestHitFraction * ray.len;
    result.normal = fromBt(cb.normal.normalized());
    return true;
}

}  // namespace ardun
