// Navigation mesh baked from a track's walkable triangles, with an on-disk cache.
//
// The mesh is tiled. A 1 km loop spans a bounding square of roughly 350 m, and a single
// Recast grid over it at 0.3 m cells would hold more than a million columns, most of them
// empty; a single Detour tile is also limited to 65535 vertices. Tiles bound the work to the
// cells near the road, keep every tile under Detour's limits whatever the track length, and
// are built in parallel. Only tiles that contain geometry are allocated.
//
// Triangles are walkable when their front face points up: cross(b - a, c - a) has a positive
// y component and its angle to the vertical is within agentMaxSlope. Downward-facing
// triangles (bridge and tunnel undersides) never become walkable.
//
// Not thread-safe: the queries share one Detour query object. Use a mesh from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ardun {

// Bake settings. Lengths are in metres, areas in square metres, angles in degrees.
// The defaults suit hover craft on race tracks 10-30 m wide, banked up to about 30 degrees,
// with gentle hills:
// - cellSize 0.3 m resolves obstacles of 1-2 m (3-7 cells) while a 1 km track stays a few
//   hundred thousand walkable cells; cellHeight 0.2 m follows banking without stair steps.
// - agentMaxSlope 45 degrees covers a 30 degree bank with a hill on top of it.
// - agentMaxClimb 0.6 m lets the craft cross kerbs and seams but not crates or walls.
// - agentRadius 1 m matches the AI driver's agent; edges are eroded by that much.
// - agentHeight 2 m of clearance keeps low roofs and overhangs out of the mesh.
// - Regions under minRegionArea (floating debris, tops of obstacles) are dropped.
struct NavMeshSettings {
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    float agentRadius = 1.0f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.6f;
    float agentMaxSlope = 45.0f;
    float minRegionArea = 6.0f;
    float mergeRegionArea = 36.0f;
    float maxEdgeLength = 12.0f;
    float maxEdgeError = 0.4f;  // how far simplified polygon edges may stray from the border
    int maxVertsPerPoly = 6;    // 3..6
    float detailSampleDistance = 1.8f;  // 0 disables the height detail mesh
    float detailSampleMaxError = 0.2f;
    int tileSize = 128;    // cells per tile side
    int buildThreads = 0;  // 0: up to 4, bounded by the machine's cores
};

struct BuildStats {
    bool fromCache = false;      // loaded from the cache file instead of baked
    bool cacheRejected = false;  // a cache file existed but was damaged or stale, so it was rebuilt
    bool cacheWritten = false;
    std::string cacheFile;  // empty without a cache directory
    int tiles = 0;
    int polygons = 0;
    double milliseconds = 0;  // wall time of build(), hashing and file access included
};

class NavMesh {
  public:
    // Builds (or loads from cacheDir) the mesh over the given triangles, three vertex indices
    // each. An empty cacheDir disables caching. Returns nullptr and logs why when the input
    // is empty or malformed or yields no walkable polygon.
    static std::shared_ptr<NavMesh> build(std::span<const Vec3> vertices,
                                          std::span<const int> triangles,
                                          const NavMeshSettings& settings,
                                          const std::string& cacheDir, BuildStats* stats = nullptr);

    // $XDG_CACHE_HOME/ardun/navmesh, else ~/.cache/ardun/navmesh; empty when neither is known.
    static std::string defaultCacheDir();

    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // The closest point on the mesh inside the box centre ± halfExtent, if any.
    std::optional<Vec3> nearestPoint(Vec3 point, Vec3 halfExtent = {2, 5, 2}) const;
    bool isOnMesh(Vec3 point, Vec3 halfExtent = {2, 5, 2}) const {
        return nearestPoint(point, halfExtent).has_value();
    }
    // Corner points of the shortest path, both ends included and snapped to the mesh. Empty
    // when either end is off the mesh or the goal cannot be reached.
    std::vector<Vec3> findPath(Vec3 from, Vec3 to, Vec3 halfExtent = {2, 5, 2}) const;

    int tileCount() const { return tiles_; }
    int polygonCount() const { return polygons_; }
    const NavMeshSettings& settings() const { return settings_; }

    // Detour handles for agents built on this mesh.
    dtNavMesh* detourMesh() const { return mesh_; }
    dtNavMeshQuery* detourQuery() const { return query_; }
    const dtQueryFilter* detourFilter() const { return filter_.get(); }

  private:
    NavMesh() = default;
    bool initQuery();

    NavMeshSettings settings_;
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
    int tiles_ = 0;
    int polygons_ = 0;

    friend struct NavMeshBuilder;
};

}  // namespace ardun
