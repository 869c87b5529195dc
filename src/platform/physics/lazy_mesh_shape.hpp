// The shape of a mesh collider: Bullet's triangle mesh, with its bounding-volume tree built
// when a contact or a ray first asks for it. A mesh that nothing ever touches (the plain
// around the track, most of the level's triangles) then costs no tree at load. The tree of a
// big mesh is kept in the game's cache folder and read back next time: building one is a
// good part of a race's start. Triangles the tree hands on that plainly miss the query box,
// or the box collider the query is made for, are dropped before Bullet's own tests. Private
// to src/platform/physics.
#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ardun {

namespace cache_file {
class Mapping;
}

class LazyMeshShape : public btBvhTriangleMeshShape {
  public:
    explicit LazyMeshShape(btStridingMeshInterface* mesh);
    ~LazyMeshShape() override;

    // Where trees (and the rays' grids) are kept between runs: by default the "collision"
    // folder in the game's cache folder; an empty one keeps none. A damaged or stale file is
    // passed over and written anew.
    static void setCollisionCacheDir(std::optional<std::string> dir);
    static std::string collisionCacheDir();
    // Trees read from the cache so far in this process.
    static int treesRead();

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

  private:
    bool readTree(const std::string& file, std::uint64_t key);
    void writeTree(const std::string& file, std::uint64_t key) const;
    std::uint64_t treeKey() const;
    std::unique_ptr<cache_file::Mapping> treeFile_;  // a tree read from the cache lives in here
    btQuantizedBvh* treeInPlace_ = nullptr;          // that tree, as the type Bullet built
};

}  // namespace ardun
