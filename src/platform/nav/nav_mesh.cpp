/*
 * Bakes triangle geometry into a tiled Detour navigation mesh, or reloads an earlier bake, and
 * answers nearest-point and path queries on it. NavMesh::build() checks the input and tries the
 * cache first; on a miss, NavMeshBuilder::bake() sorts triangles into tiles, runs buildTile() on
 * several threads and adds the finished tiles to one mesh on the calling thread. Tile blobs belong
 * to their TileResult until Detour accepts them, and to the mesh from then on. Both routes end in
 * initQuery(), which must have succeeded before a query method is called.
 */
#include "platform/nav/nav_mesh.hpp"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/cache_file.hpp"
#include "platform/core/log.hpp"
#include "platform/nav/nav_cache.hpp"
#include "platform/nav/nav_detour.hpp"

namespace ardun {

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is passed to Recast as packed floats");

namespace {

// Size of the search's node pool. A search that runs out of nodes ends on a partial route, which
// findPath() turns into an empty result.
constexpr int kQueryNodes = 8192;
// Caps both the polygons and the corners of one path. A route cut off at this length misses its
// end polygon and is reported as no path.
constexpr int kMaxPathPolys = 2048;
// A default dtQueryFilter accepts polygons with at least one flag set, so a polygon left at 0
// cannot be entered.
constexpr unsigned short kWalkableFlag = 1;

// Recast's working buffers for one tile, released together.
struct TileScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* polys = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    // Recast's free functions accept null, so a return at any stage of buildTile() releases just
    // what exists by then.
    ~TileScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polys);
        rcFreePolyMeshDetail(detail);
    }
};

struct TileJob {
    // Tile grid coordinates, counted from the geometry's minimum corner; z becomes Detour's tile
    // y.
    int x = 0, z = 0;
    std::vector<int> triangles;  // indices into the caller's triangle list
};

// Has three outcomes: data for a finished tile, error for a failure, and neither for a tile with
// nothing to walk on, which is not a failure.
struct TileResult {
    unsigned char* data = nullptr;  // Detour tile blob, owned until handed to the mesh
    int size = 0;
    int polygons = 0;
    std::string error;
};

// The settings in Recast's units, shared read-only by all worker threads.
struct GridConfig {
    rcConfig rc{};
    float origin[3] = {0, 0, 0};
    float tileWorld = 0;
};

GridConfig makeGrid(const NavMeshSettings& s, const float bmin[3], const float bmax[3]) {
    GridConfig g;
    rcConfig& c = g.rc;
    c.cs = s.cellSize;
    c.ch = s.cellHeight;
    c.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so rounding never admits a place the agent
    // does not fit. With 0.5 high cells, a height of 1.75 becomes 4 cells and a climb of 0.75
    // becomes 1.
    c.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    c.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    c.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    // A length shorter than one cell truncates to 0, which Recast takes as no limit.
    c.maxEdgeLen = static_cast<int>(s.maxEdgeLength / s.cellSize);
    c.maxSimplificationError = s.maxEdgeError / s.cellSize;
    // Areas are divided by the area of a cell: 8 square units with 0.5 cells are 32 cells.
    c.minRegionArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
    c.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (s.cellSize * s.cellSize));
    // Detour refuses tiles whose polygons have more corners than its compile-time limit.
    c.maxVertsPerPoly = std::clamp(s.maxVertsPerPoly, 3, DT_VERTS_PER_POLYGON);
    c.tileSize = s.tileSize;
    // Each tile is built with a margin of its neighbours' geometry, so that erosion by the agent
    // radius at the field's edge does not eat into the tile itself. A radius of 2 cells gives a
    // border of 5, and a 64-cell tile a field 74 cells wide.
    c.borderSize = c.walkableRadius + 3;
    c.width = c.tileSize + 2 * c.borderSize;
    c.height = c.tileSize + 2 * c.borderSize;
    // Recast expects 0, meaning no extra height samples, or at least 0.9 of a cell.
    c.detailSampleDist = s.detailSampleDistance < 0.9f * s.cellSize ? 0 : s.detailSampleDistance;
    c.detailSampleMaxError = s.detailSampleMaxError;
    // Only the y range of these bounds survives; buildTile() replaces x and z for its tile.
    rcVcopy(c.bmin, bmin);
    rcVcopy(c.bmax, bmax);
    rcVcopy(g.origin, bmin);
    g.tileWorld = static_cast<float>(c.tileSize) * c.cs;
    return g;
}

// One tile through the Recast pipeline into a Detour tile blob.
TileResult buildTile(const GridConfig& grid, const TileJob& job, const float* verts, int vertCount,
                     std::span<const int> allTriangles) {
    // Left without data or error, this already is the valid result for an empty tile.
    TileResult out;
    rcContext ctx(false);
    // A private copy, because the bounds differ per tile and other threads read the same grid.
    rcConfig cfg = grid.rc;
    // With 32-unit tiles, a 2.5 border and origin 0, tile x = 1 covers 29.5 to 66.5. Those 37
    // units are the field's 74 cells of 0.5.
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] = grid.origin[0] + job.x * grid.tileWorld - border;
    cfg.bmin[2] = grid.origin[2] + job.z * grid.tileWorld - border;
    cfg.bmax[0] = grid.origin[0] + (job.x + 1) * grid.tileWorld + border;
    cfg.bmax[2] = grid.origin[2] + (job.z + 1) * grid.tileWorld + border;

    std::vector<int> tris;
    tris.reserve(job.triangles.size() * 3);
    for (int t : job.triangles) {
        const auto first = allTriangles.begin() + 3 * std::ptrdiff_t(t);
        tris.insert(tris.end(), first, first + 3);
    }
    const int triCount = static_cast<int>(job.triangles.size());
    // Zero is Recast's unwalkable area. Marking changes only triangles that face up and are not
    // too steep; the others are still rasterized, as obstacles.
    std::vector<unsigned char> areas(job.triangles.size(), 0);

    TileScratch s;
    s.solid = rcAllocHeightfield();
    if (!s.solid || !rcCreateHeightfield(&ctx, *s.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                         cfg.cs, cfg.ch)) {
        out.error = "out of memory for the height field";
        return out;
    }
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, vertCount, tris.data(), triCount,
                            areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, vertCount, tris.data(), areas.data(), triCount, *s.solid,
                              cfg.walkableClimb)) {
        out.error = "could not rasterize the triangles";
        return out;
    }
    // This filter can make low obstacles such as kerbs walkable again, so it must run before the
    // ledge filter, which judges drops between neighbouring spans. The last filter removes spans
    // without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *s.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *s.solid);

    s.compact = rcAllocCompactHeightfield();
    if (!s.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb,
                                                 *s.solid, *s.compact)) {
        out.error = "could not build the compact height field";
        return out;
    }
    // The compact field replaces this one, so its memory is returned early while other threads
    // build tiles. The null keeps the destructor from freeing it twice.
    rcFreeHeightField(s.solid);
    s.solid = nullptr;
    // The order is fixed: erosion shrinks the area the distances are measured in, and the regions
    // grow from those distances.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *s.compact) ||
        !rcBuildDistanceField(&ctx, *s.compact) ||
        !rcBuildRegions(&ctx, *s.compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        out.error = "could not partition the walkable area";
        return out;
    }
    s.contours = rcAllocContourSet();
    if (!s.contours || !rcBuildContours(&ctx, *s.compact, cfg.maxSimplificationError,
                                        cfg.maxEdgeLen, *s.contours)) {
        out.error = "could not trace the contours";
        return out;
    }
    // Nothing walkable is left here, which is normal for tiles holding only walls or steep ground.
    if (s.contours->nconts == 0) return out;
    s.polys = rcAllocPolyMesh();
    if (!s.polys || !rcBuildPolyMesh(&ctx, *s.contours, cfg.maxVertsPerPoly, *s.polys)) {
        out.error = "could not build the polygons";
        return out;
    }
    s.detail = rcAllocPolyMeshDetail();
    if (!s.detail || !rcBuildPolyMeshDetail(&ctx, *s.polys, *s.compact, cfg.detailSampleDist,
                                            cfg.detailSampleMaxError, *s.detail)) {
        out.error = "could not build the height detail";
        return out;
    }
    if (s.polys->npolys == 0) return out;
    // Recast leaves the flags at zero, and without this step no query would find these polygons.
    for (int i = 0; i < s.polys->npolys; ++i) {
        s.polys->flags[i] = s.polys->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;
    }

    // Zeroed, so the fields not set below, off-mesh links among them, count as absent.
    dtNavMeshCreateParams p{};
    p.verts = s.polys->verts;
    p.vertCount = s.polys->nverts;
    p.polys = s.polys->polys;
    p.polyAreas = s.polys->areas;
    p.polyFlags = s.polys->flags;
    p.polyCount = s.polys->npolys;
    p.nvp = s.polys->nvp;
    p.detailMeshes = s.detail->meshes;
    p.detailVerts = s.detail->verts;
    p.detailVertsCount = s.detail->nverts;
    p.detailTris = s.detail->tris;
    p.detailTriCount = s.detail->ntris;
    p.tileX = job.x;
    p.tileY = job.z;
    p.tileLayer = 0;
    // The polygon mesh's bounds already exclude the border, so they match the tile's grid square,
    // unlike cfg.bmin and cfg.bmax.
    rcVcopy(p.bmin, s.polys->bmin);
    rcVcopy(p.bmax, s.polys->bmax);
    // Converted back from whole cells, so the mesh records the size it was baked with: 4 cells of
    // 0.5 give 2.0 even if 1.75 was asked for.
    p.walkableHeight = static_cast<float>(cfg.walkableHeight) * cfg.ch;
    p.walkableRadius = static_cast<float>(cfg.walkableRadius) * cfg.cs;
    p.walkableClimb = static_cast<float>(cfg.walkableClimb) * cfg.ch;
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    // Lets box searches, such as the one behind nearestPoly, skip most polygons of a tile.
    p.buildBvTree = true;
    // Detour allocates the blob with its own allocator, so it has to be released with dtFree.
    if (!dtCreateNavMeshData(&p, &out.data, &out.size)) {
        out.error = "could not pack the tile (too many vertices in one tile?)";
        return out;
    }
    out.polygons = s.polys->npolys;
    return out;
}

// The smallest number of bits with 2^bits >= v: 1 gives 0, 5 gives 3 and 8 gives 3. v must not
// exceed 2^31.
int ilog2Ceil(unsigned v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

// Returns an empty string when the settings are usable. makeGrid() divides by the cell sizes, so
// this has to run before it.
std::string settingsError(const NavMeshSettings& s) {
    auto positive = [](float v) { return std::isfinite(v) && v > 0; };
    if (!positive(s.cellSize) || !positive(s.cellHeight)) return "cell size and height must be > 0";
    // Written as !(x >= 0) rather than x < 0 so that NaN is refused as well.
    if (!positive(s.agentHeight) || !(s.agentRadius >= 0) || !(s.agentMaxClimb >= 0))
        return "agent sizes must be >= 0 and the height > 0";
    if (!(s.agentMaxSlope > 0 && s.agentMaxSlope < 90)) return "max slope must be in (0, 90)";
    if (s.tileSize < 16 || s.tileSize > 1024) return "tile size must be 16..1024 cells";
    return {};
}

}  // namespace

struct NavMeshBuilder {
    // The Detour mesh is allocated but not initialised: the caller still has to call init(), add
    // tiles and call initQuery().
    static std::shared_ptr<NavMesh> make(const NavMeshSettings& settings) {
        std::shared_ptr<NavMesh> mesh(new NavMesh);
        mesh->settings_ = settings;
        mesh->mesh_ = dtAllocNavMesh();
        mesh->filter_ = std::make_unique<dtQueryFilter>();
        return mesh->mesh_ ? mesh : nullptr;
    }

    // Walks all slots, since getMaxTiles() is a power-of-two capacity: a mesh of 5 tiles has 8
    // slots, 3 of them without a header.
    static void count(NavMesh& mesh) {
        const dtNavMesh* nav = mesh.mesh_;
        mesh.tiles_ = mesh.polygons_ = 0;
        for (int i = 0; i < nav->getMaxTiles(); ++i) {
            const dtMeshTile* tile = nav->getTile(i);
            if (!tile || !tile->header) continue;
            ++mesh.tiles_;
            mesh.polygons_ += tile->header->polyCount;
        }
    }

    // Any failure returns null, which makes build() bake afresh. Tiles added up to then are freed
    // along with the mesh.
    static std::shared_ptr<NavMesh> load(const nav_cache::File& file,
                                         const NavMeshSettings& settings) {
        auto mesh = make(settings);
        if (!mesh || dtStatusFailed(mesh->mesh_->init(&file.params))) return nullptr;
        for (const auto& blob : file.tiles) {
            // DT_TILE_FREE_DATA makes Detour release the blob with dtFree, so it cannot point into
            // the vector and needs memory from dtAlloc.
            auto* data = static_cast<unsigned char*>(dtAlloc(blob.size(), DT_ALLOC_PERM));
            if (!data) return nullptr;
            std::memcpy(data, blob.data(), blob.size());
            if (dtStatusFailed(mesh->mesh_->addTile(data, static_cast<int>(blob.size()),
                                                    DT_TILE_FREE_DATA, 0, nullptr))) {
                // Detour takes ownership only when addTile succeeds.
                dtFree(data);
                return nullptr;
            }
        }
        count(*mesh);
        if (mesh->polygons_ == 0 || !mesh->initQuery()) return nullptr;
        return mesh;
    }

    static std::shared_ptr<NavMesh> bake(std::span<const Vec3> vertices,
                                         std::span<const int> triangles,
                                         const NavMeshSettings& settings, const float bmin[3],
                                         const float bmax[3]) {
        GridConfig grid = makeGrid(settings, bmin, bmax);
        // At least one tile, as geometry with no extent along an axis would give 0. A width of 70
        // with 32-unit tiles gives 3.
        const int tilesX =
            std::max(1, static_cast<int>(std::ceil((bmax[0] - bmin[0]) / grid.tileWorld)));
        const int tilesZ =
            std::max(1, static_cast<int>(std::ceil((bmax[2] - bmin[2]) / grid.tileWorld)));
        // Each triangle goes to every tile its footprint (grown by the tile border) touches.
        std::vector<TileJob> jobs;
        // Maps a grid square to its job, with -1 until a triangle touches it, so empty squares
        // cost no build.
        std::vector<int> jobOfTile(static_cast<size_t>(tilesX) * tilesZ, -1);
        const float border = static_cast<float>(grid.rc.borderSize) * grid.rc.cs;
        const int triCount = static_cast<int>(triangles.size() / 3);
        for (int t = 0; t < triCount; ++t) {
            // Index 0 is x and index 1 is z; height plays no part in choosing tiles.
            float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
            for (int k = 0; k < 3; ++k) {
                const Vec3& v = vertices[triangles[3 * t + k]];
                lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
                lo[1] = std::min(lo[1], v.z), hi[1] = std::max(hi[1], v.z);
            }
            auto tileOf = [&](float w, float o, int n) {
                // The clamp brings back footprints that the border pushes outside the grid, and
                // points exactly on the far edge: with two 32-unit tiles, 64 gives 2 and becomes
                // 1.
                return std::clamp(static_cast<int>(std::floor((w - o) / grid.tileWorld)), 0, n - 1);
            };
            // With 32-unit tiles and a 2.5 border, a triangle from x = 28 to 30 grows to 25.5 to
            // 32.5 and goes to tiles 0 and 1.
            const int x0 = tileOf(lo[0] - border, bmin[0], tilesX);
            const int x1 = tileOf(hi[0] + border, bmin[0], tilesX);
            const int z0 = tileOf(lo[1] - border, bmin[2], tilesZ);
            const int z1 = tileOf(hi[1] + border, bmin[2], tilesZ);
            for (int z = z0; z <= z1; ++z) {
                for (int x = x0; x <= x1; ++x) {
                    // Refers into jobOfTile, not jobs, so it stays valid when push_back moves the
                    // jobs.
                    int& j = jobOfTile[static_cast<size_t>(z) * tilesX + x];
                    if (j < 0) {
                        j = static_cast<int>(jobs.size());
                        jobs.push_back({x, z, {}});
                    }
                    jobs[j].triangles.push_back(t);
                }
            }
        }

        // Sized before the threads start, so each can write its own element without a lock.
        std::vector<TileResult> results(jobs.size());
        const auto* verts = reinterpret_cast<const float*>(vertices.data());
        const int vertCount = static_cast<int>(vertices.size());
        // hardware_concurrency() may return 0, which the clamp raises to 1. There is at least one
        // job here, because every triangle lands in a tile.
        int threads = settings.buildThreads > 0
                          ? settings.buildThreads
                          : std::min(4, static_cast<int>(std::thread::hardware_concurrency()));
        threads = std::clamp(threads, 1, static_cast<int>(jobs.size()));
        std::atomic<size_t> next{0};
        auto work = [&] {
            // fetch_add hands out each index once, so a thread that draws cheap tiles simply takes
            // more of them.
            for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
                results[i] = buildTile(grid, jobs[i], verts, vertCount, triangles);
            }
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread works too.
        for (int i = 1; i < threads; ++i) pool.emplace_back(work);
        work();
        // The results may be read only after every thread has been joined.
        for (auto& th : pool) th.join();

        int tileCount = 0, maxPolys = 1;
        std::string firstError;
        for (auto& r : results) {
            // The first error in job order, so the message does not depend on thread timing.
            if (!r.error.empty() && firstError.empty()) firstError = r.error;
            if (r.data) ++tileCount, maxPolys = std::max(maxPolys, r.polygons);
        }
        // Frees the blobs still held here. Those handed to the mesh are null by then, and dtFree
        // ignores null.
        auto release = [&] {
            for (auto& r : results) dtFree(r.data), r.data = nullptr;
        };
        // One failed tile discards the whole bake, rather than leaving a hole in the mesh.
        if (!firstError.empty()) {
            logLine(fmt::format("navmesh: build failed: {}", firstError));
            release();
            return nullptr;
        }
        if (tileCount == 0) {
            logLine(fmt::format(
                "navmesh: build produced no walkable polygons from {} triangles (surfaces "
                "steeper than {} degrees, facing down, or narrower than the agent)",
                triCount, settings.agentMaxSlope));
            return nullptr;
        }
        dtNavMeshParams params{};
        rcVcopy(params.orig, bmin);
        params.tileWidth = grid.tileWorld;
        params.tileHeight = grid.tileWorld;
        // Detour packs tile and polygon numbers into bit fields, hence powers of two: 5 tiles of
        // up to 300 polygons give 8 and 512.
        params.maxTiles = 1 << ilog2Ceil(static_cast<unsigned>(tileCount));
        params.maxPolys = 1 << ilog2Ceil(static_cast<unsigned>(maxPolys));
        // Detour wants at least 10 bits of a 32-bit reference for its salt, which leaves 22 for
        // tile and polygon. The example of 8 and 512 uses 3 + 9 = 12.
        if (ilog2Ceil(params.maxTiles) + ilog2Ceil(params.maxPolys) > 22) {
            logLine(fmt::format(
                "navmesh: build failed: {} tiles of up to {} polygons exceed Detour's polygon "
                "references; use larger tiles",
                tileCount, maxPolys));
            release();
            return nullptr;
        }
        auto mesh = make(settings);
        if (!mesh || dtStatusFailed(mesh->mesh_->init(&params))) {
            logLine("navmesh: build failed: could not initialise the Detour mesh");
            release();
            return nullptr;
        }
        for (auto& r : results) {
            if (!r.data) continue;
            if (dtStatusFailed(
                    mesh->mesh_->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, nullptr))) {
                // The refused blob is still in r.data, so release() frees it with those not yet
                // added; the mesh frees the ones it took.
                logLine("navmesh: build failed: Detour rejected a tile");
                release();
                return nullptr;
            }
            // The mesh owns the blob now, and a later release() must not free it again.
            r.data = nullptr;
        }
        count(*mesh);
        // No release() is needed, since every blob belongs to the mesh by now.
        if (!mesh->initQuery()) {
            logLine("navmesh: build failed: could not allocate the path query");
            return nullptr;
        }
        return mesh;
    }
};

std::shared_ptr<NavMesh> NavMesh::build(std::span<const Vec3> vertices,
                                        std::span<const int> triangles,
                                        const NavMeshSettings& settings,
                                        const std::string& cacheDir, BuildStats* stats) {
    const auto start = std::chrono::steady_clock::now();
    BuildStats local;
    // Writing through this reference avoids null checks below, and the reset clears values from an
    // earlier call.
    BuildStats& st = stats ? *stats : local;
    st = BuildStats{};
    // Every return goes through here, so the time is filled in for failed builds too.
    auto finish = [&](std::shared_ptr<NavMesh> mesh) {
        if (mesh) st.tiles = mesh->tiles_, st.polygons = mesh->polygons_;
        st.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return mesh;
    };

    if (vertices.empty() || triangles.empty()) {
        logLine(fmt::format("navmesh: no geometry to build from ({} vertices, {} indices)",
                            vertices.size(), triangles.size()));
        return finish(nullptr);
    }
    if (triangles.size() % 3 != 0) {
        logLine(fmt::format("navmesh: {} triangle indices is not a whole number of triangles",
                            triangles.size()));
        return finish(nullptr);
    }
    if (auto err = settingsError(settings); !err.empty()) {
        logLine("navmesh: bad settings: " + err);
        return finish(nullptr);
    }
    // Bounds cover only vertices that a triangle uses. Unused ones are not checked and do not
    // enlarge the grid.
    float bmin[3] = {INFINITY, INFINITY, INFINITY}, bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < triangles.size(); ++i) {
        const int idx = triangles[i];
        if (idx < 0 || static_cast<size_t>(idx) >= vertices.size()) {
            logLine(fmt::format("navmesh: triangle index {} is outside the {} vertices", idx,
                                vertices.size()));
            return finish(nullptr);
        }
        const Vec3& v = vertices[idx];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            logLine(fmt::format("navmesh: vertex {} is not a finite position", idx));
            return finish(nullptr);
        }
        const float c[3] = {v.x, v.y, v.z};
        rcVmin(bmin, c);
        rcVmax(bmax, c);
    }

    // Stays empty when caching is off, which the write step below tests.
    std::filesystem::path file;
    uint64_t key = 0;
    if (!cacheDir.empty()) {
        key = nav_cache::key(vertices, triangles, settings);
        file = std::filesystem::path(cacheDir) / nav_cache::fileName(key);
        st.cacheFile = file.string();
        std::error_code ec;
        // The error_code overload does not throw; a path that cannot be examined counts as a cache
        // miss.
        if (std::filesystem::exists(file, ec)) {
            std::string why;
            if (auto cached = nav_cache::read(file, key, &why)) {
                if (auto mesh = NavMeshBuilder::load(*cached, settings)) {
                    st.fromCache = true;
                    return finish(mesh);
                }
                why = "Detour rejected its tiles";
            }
            // Control falls through to the bake, whose result is then written to the same path.
            st.cacheRejected = true;
            logLine(fmt::format("navmesh: ignoring damaged cache file {} ({}); rebuilding",
                                file.string(), why));
        }
    }

    auto mesh = NavMeshBuilder::bake(vertices, triangles, settings, bmin, bmax);
    if (mesh && !file.empty()) {
        std::string why;
        // A failed write is logged but does not fail the build, as the mesh in memory is complete.
        st.cacheWritten = nav_cache::write(file, key, *mesh->mesh_, &why);
        if (!st.cacheWritten) {
            logLine(fmt::format("navmesh: could not write cache file {} ({})", file.string(), why));
        }
    }
    return finish(mesh);
}

// An empty root is passed on as an empty directory, which build() takes as caching switched off.
std::string NavMesh::defaultCacheDir() {
    const std::string root = cache_file::root();
    return root.empty() ? root : (std::filesystem::path(root) / "navmesh").string();
}

NavMesh::~NavMesh() {
    // The query holds a pointer to the mesh, so it goes first.
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
}

bool NavMesh::initQuery() {
    query_ = dtAllocNavMeshQuery();
    // On failure query_ stays allocated and the destructor frees it.
    return query_ && dtStatusSucceed(query_->init(mesh_, kQueryNodes));
}

std::optional<Vec3> NavMesh::nearestPoint(Vec3 point, Vec3 halfExtent) const {
    Vec3 nearest;
    if (!nav_detour::nearestPoly(*query_, *filter_, point, halfExtent, &nearest)) {
        return std::nullopt;
    }
    return nearest;
}

// Returns the corners from the snapped start to the snapped end, or nothing if either point is off
// the mesh or no complete route exists. Although const, the search writes to the node pool in
// query_, so threads must not search the same NavMesh at once.
std::vector<Vec3> NavMesh::findPath(Vec3 from, Vec3 to, Vec3 halfExtent) const {
    Vec3 start, end;
    const dtPolyRef startRef = nav_detour::nearestPoly(*query_, *filter_, from, halfExtent, &start);
    const dtPolyRef endRef = nav_detour::nearestPoly(*query_, *filter_, to, halfExtent, &end);
    if (!startRef || !endRef) return {};

    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int count = 0;
    dtStatus status = query_->findPath(startRef, endRef, &start.x, &end.x, filter_.get(),
                                       polys.data(), &count, kMaxPathPolys);
    // For an unreachable goal Detour still succeeds, with a route to the polygon it got closest
    // to. Comparing the last polygon with endRef rejects such partial routes.
    if (dtStatusFailed(status) || count == 0 || polys[count - 1] != endRef) return {};

    std::vector<float> corners(3 * size_t(kMaxPathPolys));
    int cornerCount = 0;
    // Pulls the polygon corridor tight into corner points, three floats each. The null arguments
    // skip the per-corner flags and polygon references.
    status = query_->findStraightPath(&start.x, &end.x, polys.data(), count, corners.data(),
                                      nullptr, nullptr, &cornerCount, kMaxPathPolys);
    if (dtStatusFailed(status)) return {};
    std::vector<Vec3> out(cornerCount);
    for (int i = 0; i < cornerCount; ++i) {
        const float* c = &corners[3 * size_t(i)];
        out[i] = {c[0], c[1], c[2]};
    }
    return out;
}

}  // namespace ardun
