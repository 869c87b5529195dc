// What rays are cast against, sorted once whenever colliders come, go or move: the moving
// objects (bodies and the triggers riding on them) one by one, static boxes by column, static
// triangle meshes through their own columns, other static shapes singly. Solid boxes and
// trigger boxes are kept apart, so that rays passing through triggers never look at them.
// Without the grid every ray goes through Bullet's own ray test instead. Private to
// src/platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/physics/physics_internal.hpp"
#include "platform/physics/ray_grid.hpp"
#include "platform/physics/ray_tests.hpp"

namespace ardun {

class RayIndex {
  public:
    // Which boxes and triangles the ray in hand has tested, one set per thread.
    struct Scratch {
        QueryMarks solid, trigger, mesh;
    };
    static Scratch& scratch() {
        static thread_local Scratch s;
        return s;
    }

    // `grid` false sends every ray through Bullet's ray test of `world`. The static meshes'
    // triangles are sorted in columns for rays when `grid` is on, and for meshesNear() when
    // `meshGrid` is; `threads` worker threads help build their trees meanwhile.
    RayIndex(btCollisionWorld& world, bool grid, bool meshGrid, int threads);

    // Colliders came, went or moved: the targets are sorted again before the next ray.
    void markDirty() { dirty_ = true; }
    // Brings the targets up to date with the bodies and colliders given.
    void prepare(const std::vector<std::unique_ptr<BodyEntry>>& bodies,
                 const std::vector<std::unique_ptr<ColliderEntry>>& colliders) {
        if (dirty_) sort(bodies, colliders);
        if (meshesStale_) refreshMeshes();
    }

    // Lays out each mover's boxes for its pose. True when rays can then be cast while the
    // collision detection runs on another thread: every mover is made of boxes, there are no
    // other shapes, and the grid is on, so a cast only reads the world.
    bool readyForThreads();

    // The nearest hit of a ray against the world as it stands; the targets must be prepared.
    // With `moversFresh` the movers are known to be laid out (readyForThreads), and threads
    // may cast side by side.
    bool cast(Vec3 origin, Vec3 direction, float maxDistance, RayResult& result, bool hitTriggers,
              Scratch& scratch, bool moversFresh);

    // For the idle mesh pairs: whether the static meshes' places and grid are up to date, the
    // grid itself, and each static mesh's box as Bullet works it out (by ColliderEntry::rayMesh).
    bool meshesCurrent() const { return !dirty_ && !meshesStale_; }
    const MeshRays& meshRays() const { return meshRays_; }
    const ColumnGrid::Box& meshBounds(int index) const { return meshBounds_[size_t(index)]; }

  private:
    struct BoxSet {
        std::vector<RayBox> boxes;
        std::vector<ColumnGrid::Box> bounds;
        ColumnGrid grid;
    };
    // A moving object with its boxes laid out for ray tests, kept while its pose and its
    // compound's children stay the same (the few rays of one step share them).
    struct Mover {
        explicit Mover(btCollisionObject* o) : object(o) {}
        btCollisionObject* object;
        const btCollisionShape* shape = nullptr;
        btTransform seen;
        int revision = -1;
        bool known = false, boxesOnly = false;
        std::vector<std::pair<RayBox, int>> boxes;  // with the compound child index, or -1
        btVector3 lo, hi;  // around the boxes, when it is made of boxes only
    };

    void sort(const std::vector<std::unique_ptr<BodyEntry>>& bodies,
              const std::vector<std::unique_ptr<ColliderEntry>>& colliders);
    void refreshMeshes();
    static bool layOut(Mover& mv);
    struct Segment;
    void castStill(RayCallback& cb, const Segment& ray, Scratch& scratch);
    void castMovers(RayCallback& cb, const Segment& ray, bool moversFresh);
    void castBullet(RayCallback& cb, const Segment& ray);

    btCollisionWorld& world_;
    const bool grid_, meshGrid_;
    const int threads_;
    bool dirty_ = true;
    BoxSet solidBoxes_, triggerBoxes_;
    std::vector<Mover> movers_;
    std::vector<ColliderEntry*> meshes_, others_;
    std::vector<ColumnGrid::Box> meshBounds_;  // of meshes_, in the world
    MeshRays meshRays_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> meshesOf_;  // serial, shape version
    bool meshesStale_ = true;
};

}  // namespace ardun
