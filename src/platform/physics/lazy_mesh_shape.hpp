// The shape of a mesh collider: Bullet's triangle mesh, with its bounding-volume tree built
// when a contact or a ray first asks for it. A mesh that nothing ever touches (the plain
// around the track, most of the level's triangles) then costs no tree at load. Triangles the
// tree hands on that plainly miss the query box, or the box collider the query is made for,
// are dropped before Bullet's own tests. Private to src/platform/physics.
#pragma once

#include <btBulletCollisionCommon.h>

namespace ardun {

class LazyMeshShape : public btBvhTriangleMeshShape {
  public:
    explicit LazyMeshShape(btStridingMeshInterface* mesh);

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override;

    // Builds the tree if it is not there yet; Bullet's own ray and sweep tests need it.
    void ensureTree() const;

    // Bullet's near callback with the pair made known to the meshes for the time of the
    // call: a mesh queried for a box (or a compound of one box) then drops the triangles
    // that lie clear of the box itself, not only of its axis-aligned bounds, which for a
    // craft driving diagonally along a wall reach well past its side.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info);
};

}  // namespace ardun
