/*
 * Bakes navigation meshes from a ring-shaped road and small hand-made shapes, then checks the
 * paths and nearest points they give, the refusal of bad geometry, and the cache of baked meshes
 * on disk. The geometry tests ask the mesh directly and compare its answers with positions
 * computed from the ring's own formulas. The cache tests build the same ring repeatedly in a
 * folder of their own, read BuildStats to see whether the file was used, rejected or written, and
 * spoil that file between builds. The last test changes the process environment and puts it back
 * at its end.
 */
#include "platform/nav/nav_mesh.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "../cache_edit.hpp"
#include "nav_test_util.hpp"
#include "platform/nav/nav_cache.hpp"

namespace ardun::test {
namespace {

namespace fs = std::filesystem;

TEST(NavMesh, PathToTheFarSideFollowsTheRing) {
    const RingTrack& track = ringTrack();
    auto mesh = ringMesh();
    ASSERT_NE(mesh, nullptr);
    // With more than one tile, the path below also has to cross tile borders.
    EXPECT_GT(mesh->tileCount(), 1);

    const Vec3 from = track.centre(0), to = track.centre(kPi);
    auto path = mesh->findPath(from + Vec3{0, 1.5f, 0}, to + Vec3{0, 1.5f, 0});
    ASSERT_GE(path.size(), 3u);
    // The query points float 1.5 m above the road as a craft does, but the path's ends must lie on
    // the road itself.
    EXPECT_LT(distance(path.front(), from), 0.5f);
    EXPECT_LT(distance(path.back(), to), 0.5f);

    // Every point along the path, not just the corners, lies on the road.
    const float inner = track.radius() - track.width / 2, outer = track.radius() + track.width / 2;
    float length = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        const float seg = distance(path[i - 1], path[i]);
        length += seg;
        // The step is at most one unit of length: a segment 8 long is sampled every 0.125 of t,
        // and one shorter than 1 only at its two ends. A chord across the infield between two
        // valid corners would be caught here.
        for (float t = 0; t <= 1; t += 1.0f / std::max(1.0f, seg)) {
            const Vec3 p = lerp(path[i - 1], path[i], t);
            ASSERT_GT(ringRadiusAt(p), inner - 0.5f) << "segment " << i;
            ASSERT_LT(ringRadiusAt(p), outer + 0.5f) << "segment " << i;
            ASSERT_TRUE(mesh->isOnMesh(p, {0.5f, 1.0f, 0.5f})) << "segment " << i;
        }
    }
    // Hugging the inside of the half ring, never across the infield.
    EXPECT_GT(length, kPi * inner);
    // The centre line's half lap is the upper bound, so a path that wandered to the outer side
    // would be too long.
    EXPECT_LT(length, kPi * track.radius());
}

TEST(NavMesh, NearestPointSnapsOntoBankedRoadAndRejectsTheInfield) {
    const RingTrack& track = ringTrack();
    auto mesh = ringMesh();
    ASSERT_NE(mesh, nullptr);
    // Over the most banked point, 2 m above the road, a few metres toward the outer edge.
    const float a = kPi / 2;
    const float bank = track.bankDeg(a) * kDeg2Rad;
    const Vec3 outward{std::cos(a), 0, std::sin(a)};
    // Five metres measured along the tilted surface, split into its flat and upward parts: at a
    // bank of 30 degrees that is 4.33 m outward and 2.5 m up.
    const Vec3 onRoad =
        track.centre(a) + outward * (5 * std::cos(bank)) + Vec3{0, 5 * std::sin(bank), 0};
    auto p = mesh->nearestPoint(onRoad + Vec3{0, 2, 0});
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->y, onRoad.y, 0.5f);
    // The snap has to go almost straight down; a shift sideways would move a craft across the road
    // whenever it is projected onto the mesh.
    EXPECT_LT(std::hypot(p->x - onRoad.x, p->z - onRoad.z), 0.1f);

    EXPECT_FALSE(mesh->isOnMesh({0, 0, 0}));
    // Being over the road is not enough: 30 m up is beyond the height the default search covers.
    EXPECT_FALSE(mesh->isOnMesh(track.centre(0) + Vec3{0, 30, 0}));
    EXPECT_TRUE(mesh->findPath(track.centre(0), {0, 0, 0}).empty());
}

// The crate becomes part of the baked geometry, so the track is built afresh here and the shared
// ringTrack() stays as the other tests expect it. The mesh must leave a hole around the crate, and
// a path aimed straight through it must bend round.
TEST(NavMesh, PathGoesRoundATwoMetreCrate) {
    // A 2 m crate on the flat start straight, its centre 3 m outside the centre line.
    RingTrack track = RingTrack{}.build();
    const Vec3 c = track.centre(0) + Vec3{3, 0, 0};
    // Taken before the crate's corners are appended, so b + k is corner k of the crate. The y loop
    // is the outer one, which puts the four bottom corners before the four top ones.
    const int b = static_cast<int>(track.vertices.size());
    for (float y : {0.0f, 2.0f}) {
        for (Vec3 corner : {Vec3{-1, 0, -1}, Vec3{-1, 0, 1}, Vec3{1, 0, -1}, Vec3{1, 0, 1}}) {
            track.vertices.push_back(c + corner + Vec3{0, y, 0});
        }
    }
    // Top (face up) and four sides; indices: bottom 0..3, top 4..7 as (-,-) (-,+) (+,-) (+,+).
    track.triangles.insert(track.triangles.end(),
                           {b + 4, b + 5, b + 6, b + 6, b + 5, b + 7,    // top
                            b + 0, b + 4, b + 2, b + 2, b + 4, b + 6,    // z-
                            b + 1, b + 3, b + 5, b + 5, b + 3, b + 7,    // z+
                            b + 0, b + 1, b + 4, b + 4, b + 1, b + 5,    // x-
                            b + 2, b + 6, b + 3, b + 3, b + 6, b + 7});  // x+
    auto mesh = NavMesh::build(track.vertices, track.triangles, NavMeshSettings{}, "");
    ASSERT_NE(mesh, nullptr);
    // Neither the crate's top nor the road under it or within the agent's radius of it.
    for (Vec3 off : {Vec3{0, 0, 0}, Vec3{1.5f, 0, 0}, Vec3{0, 0, -1.5f}, Vec3{0, 2, 0}}) {
        // The tiny sideways extents keep the query from finding mesh beside the hole. The crate
        // reaches 1 m from its centre, so the probes at 1.5 m stand 0.5 m from a face, and the one
        // at 2.5 m below stands 1.5 m clear.
        EXPECT_FALSE(mesh->isOnMesh(c + off, {0.05f, 0.5f, 0.05f})) << off.x << " " << off.z;
    }
    EXPECT_TRUE(mesh->isOnMesh(c + Vec3{2.5f, 0, 0}, {0.05f, 0.5f, 0.05f}));

    // Along the crate's line from 15 m before it to 15 m past it.
    auto path = mesh->findPath(c + Vec3{0, 0, -15}, c + Vec3{0, 0, 15});
    ASSERT_GE(path.size(), 3u);
    float closest = 1e9f;
    for (size_t i = 1; i < path.size(); ++i) {
        for (float t = 0; t <= 1; t += 0.01f) {
            const Vec3 p = lerp(path[i - 1], path[i], t);
            // The larger of the two axis distances measures how far a point is from a square:
            // every face of the crate is at 1, so dx 1.4 and dz 0.3 give 1.4, which is 0.4 m off
            // the face.
            closest = std::min(closest, std::max(std::abs(p.x - c.x), std::abs(p.z - c.z)));
        }
    }
    // A fifth of the agent's radius is allowed for the rounding of the baked outline; with a
    // radius of 0.5 the limit would be 1.4.
    EXPECT_GT(closest, 1.0f + 0.8f * NavMeshSettings{}.agentRadius);
}

TEST(NavMesh, UnusableGeometryGivesNullAndSaysWhy) {
    // Winding decides which way a triangle faces. For 0, 1, 2 the edges are (0, 0, 20) and (20, 0,
    // 0), whose cross product points to +y, so the list "two" faces up; swapping two corners of
    // each triangle turns it down.
    const std::vector<Vec3> quad{{0, 0, 0}, {0, 0, 20}, {20, 0, 0}, {20, 0, 20}};
    const std::vector<Vec3> wall{{0, 0, 0}, {0, 10, 0}, {20, 0, 0}, {20, 10, 0}};
    const std::vector<int> two{0, 1, 2, 2, 1, 3};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vec3> nanQuad{{0, 0, 0}, {0, nan, 20}, {20, 0, 0}, {20, 0, 20}};
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        std::vector<int> triangles;
        const char* logged;
    };
    // Each case expects its phrase exactly once in the log. Index 4 is the first one past a quad
    // of four vertices, and four indices leave one over after a whole triangle.
    const Case cases[] = {
        {"no vertices", {}, two, "no geometry"},
        {"no triangles", quad, {}, "no geometry"},
        {"partial triangle", quad, {0, 1, 2, 3}, "whole number"},
        {"index out of range", quad, {0, 1, 4}, "outside"},
        {"negative index", quad, {0, -1, 2}, "outside"},
        {"non-finite vertex", nanQuad, two, "finite"},
        {"only a wall", wall, two, "no walkable polygons"},
        {"facing down", quad, {0, 2, 1, 2, 3, 1}, "no walkable polygons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(NavMesh::build(c.vertices, c.triangles, NavMeshSettings{}, ""), nullptr);
        EXPECT_EQ(log.count(c.logged), 1) << log.all();
    }
    // The same quad wound face up is fine.
    EXPECT_NE(NavMesh::build(quad, two, NavMeshSettings{}, ""), nullptr);
}

class NavMeshCache : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests running at the same time out of each
        // other's cache; SetUp still clears the folder in case an earlier run with the same name
        // left files.
        dir_ = fs::path(::testing::TempDir()) /
               ("ardun-nav-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The geometry and folder are fixed and only the settings vary, so within a test a repeated
    // call can hit the file that the first one wrote.
    std::shared_ptr<NavMesh> build(BuildStats& stats, const NavMeshSettings& s = {}) {
        return NavMesh::build(ringTrack().vertices, ringTrack().triangles, s, dir_.string(),
                              &stats);
    }
    fs::path dir_;
};

TEST_F(NavMeshCache, SecondBuildLoadsTheSameMesh) {
    BuildStats first, second;
    auto a = build(first);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(first.cacheWritten);
    EXPECT_TRUE(fs::exists(first.cacheFile));
    EXPECT_EQ(fs::path(first.cacheFile).parent_path(), dir_);

    auto b = build(second);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(second.fromCache);
    EXPECT_FALSE(second.cacheRejected);
    // The same input must lead to the same file name, or the cache would never be found again.
    EXPECT_EQ(second.cacheFile, first.cacheFile);
    EXPECT_EQ(b->tileCount(), a->tileCount());
    EXPECT_EQ(b->polygonCount(), a->polygonCount());
    EXPECT_EQ(second.polygons, first.polygons);

    const RingTrack& t = ringTrack();
    for (float goal : {0.5f, 2.0f, 3.0f, 4.5f}) {
        auto pa = a->findPath(t.centre(0.1f), t.centre(goal));
        auto pb = b->findPath(t.centre(0.1f), t.centre(goal));
        ASSERT_FALSE(pa.empty());
        // Compared exactly, without a tolerance: the loaded mesh must give the very same corners
        // as the baked one.
        EXPECT_EQ(pa, pb) << "goal " << goal;
    }

    // Other settings are another cache entry.
    NavMeshSettings wider;
    // A mesh is shrunk by the agent's radius, so one baked for a narrower agent would lead a wider
    // one too close to the edges.
    wider.agentRadius = 1.5f;
    BuildStats third;
    ASSERT_NE(build(third, wider), nullptr);
    EXPECT_FALSE(third.fromCache);
    EXPECT_NE(third.cacheFile, first.cacheFile);
}

TEST_F(NavMeshCache, DamagedFileIsRebuilt) {
    BuildStats clean;
    ASSERT_NE(build(clean), nullptr);
    // Measured once and reused for every damage, as each round ends with a freshly written file in
    // place.
    const auto size = fs::file_size(clean.cacheFile);
    struct Damage {
        const char* name;
        void (*apply)(const fs::path&, uintmax_t);
    };
    const Damage damages[] = {
        {"truncated", [](const fs::path& p, uintmax_t n) { fs::resize_file(p, n / 2); }},
        {"empty", [](const fs::path& p, uintmax_t) { fs::resize_file(p, 0); }},
        {"flipped byte",
         [](const fs::path& p, uintmax_t n) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekg(static_cast<std::streamoff>(n / 2));
             char c = 0;
             f.get(c);
             // Reading moved the stream's single file position on by one, so it has to be set back
             // to overwrite the same byte; a seek is also required between reading and writing.
             f.seekp(static_cast<std::streamoff>(n / 2));
             f.put(static_cast<char>(c ^ 0x40));
         }},
        {"garbage",
         [](const fs::path& p, uintmax_t n) {
             std::ofstream f(p, std::ios::binary | std::ios::trunc);
             // As long as the real file, so its size alone gives nothing away. The values wrap at
             // 256: byte 9 is 279, stored as 23.
             for (uintmax_t i = 0; i < n; ++i) f.put(static_cast<char>(i * 31));
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        d.apply(clean.cacheFile, size);
        LogCapture log;
        BuildStats stats;
        auto mesh = build(stats);
        ASSERT_NE(mesh, nullptr);
        EXPECT_FALSE(stats.fromCache);
        EXPECT_TRUE(stats.cacheRejected);
        EXPECT_TRUE(stats.cacheWritten);
        EXPECT_EQ(stats.polygons, clean.polygons);
        EXPECT_EQ(log.count("damaged cache file"), 1) << log.all();

        // Loading from the cache now proves that the rewritten file is valid, and it means the
        // next damage starts from a good file.
        BuildStats again;
        ASSERT_NE(build(again), nullptr);
        EXPECT_TRUE(again.fromCache);
    }
}

// A file whose checksum is right but whose tile was edited, or something other than a file
// at the cache path: the mesh is baked again, never handed to Detour or waited on.
TEST_F(NavMeshCache, EditedTilesAndOtherThingsAtThePathAreRebuilt) {
    BuildStats clean;
    ASSERT_NE(build(clean), nullptr);
    std::vector<unsigned char> good;
    // This edit only copies the payload out and changes nothing; the copy is the starting point of
    // every edit below.
    editCachePayload(clean.cacheFile, [&](std::vector<unsigned char>& p) { good = p; });
    // The payload: the mesh's parameters, the tile count, then each tile's size and data.
    const size_t tile = sizeof(dtNavMeshParams) + 4 + 4;
    const auto header = getAt<dtMeshHeader>(good, tile);
    // In a tile the vertices follow the header and the polygons follow the vertices, each part
    // padded to 4 bytes. A vertex is three floats, so 10 vertices take 120 bytes; the rounding
    // turns 101 into 104 and leaves 100 as it is.
    const size_t polys = tile + ((sizeof(dtMeshHeader) + 3) & ~size_t(3)) +
                         ((12 * size_t(header.vertCount) + 3) & ~size_t(3));
    // Turns a header member into its offset in the payload by measuring its distance from the
    // start of the local copy, then adding the tile's own offset.
    const auto field = [&](auto dtMeshHeader::*f) {
        return tile + size_t(reinterpret_cast<const unsigned char*>(&(header.*f)) -
                             reinterpret_cast<const unsigned char*>(&header));
    };
    struct Edit {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> apply;
    };
    // Each edit breaks one number that code walking the tile would use as a count or an index. The
    // corner and neighbour fields are 16 bits wide, hence the casts.
    const Edit edits[] = {
        {"no links", [&](auto& p) { putAt(p, field(&dtMeshHeader::maxLinkCount), 0); }},
        {"more polygons than the data holds",
         [&](auto& p) { putAt(p, field(&dtMeshHeader::polyCount), header.polyCount + 1000); }},
        {"a corner past the vertices",
         [&](auto& p) { putAt(p, polys + offsetof(dtPoly, verts), std::uint16_t(60000)); }},
        {"a neighbour past the polygons",
         [&](auto& p) {
             // Detour stores a neighbour as its index plus one, with 0 for none. With 20 polygons
             // this writes 27, meaning polygon 26, while the last one is 19.
             putAt(p, polys + offsetof(dtPoly, neis), std::uint16_t(header.polyCount + 7));
         }},
        {"a huge tile count", [&](auto& p) { putAt(p, sizeof(dtNavMeshParams), ~0u); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        editCachePayload(clean.cacheFile, [&](std::vector<unsigned char>& p) {
            // Starting over from the good payload keeps the edits from piling up, so a rejection
            // belongs to this edit alone.
            p = good;
            e.apply(p);
        });
        LogCapture log;
        BuildStats stats;
        ASSERT_NE(build(stats), nullptr);
        EXPECT_FALSE(stats.fromCache);
        EXPECT_TRUE(stats.cacheRejected);
        EXPECT_EQ(stats.polygons, clean.polygons);
        EXPECT_EQ(log.count("damaged cache file"), 1) << log.all();
    }
    for (NotAFile what : {NotAFile::folder, NotAFile::pipe}) {
        SCOPED_TRACE(what == NotAFile::folder ? "a folder" : "a pipe");
        replaceWith(clean.cacheFile, what);
        BuildStats stats;
        // Opening a pipe for reading normally waits for a writer, and none comes here, so a build
        // that simply opened the path would hang instead of failing.
        ASSERT_NE(build(stats), nullptr);
        EXPECT_FALSE(stats.fromCache);
        EXPECT_EQ(stats.polygons, clean.polygons);
        // A pipe is replaced by the new file; a folder is left alone.
        EXPECT_EQ(stats.cacheWritten, what == NotAFile::pipe);
    }
}

TEST(NavMeshDefaultCacheDir, FollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_CACHE_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied into strings because the pointers from getenv may stop being valid once setenv
    // changes the variable.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    ::setenv("HOME", "/home/racer", 1);
    ::setenv("XDG_CACHE_HOME", "/var/cache/me", 1);
    EXPECT_EQ(NavMesh::defaultCacheDir(), "/var/cache/me/ardun/navmesh");
    ::setenv("XDG_CACHE_HOME", "relative/dir", 1);  // not absolute: ignored
    EXPECT_EQ(NavMesh::defaultCacheDir(), "/home/racer/.cache/ardun/navmesh");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(NavMesh::defaultCacheDir(), "/home/racer/.cache/ardun/navmesh");

    // XDG_CACHE_HOME is already unset at this point, so only a former value needs restoring; HOME
    // was overwritten and must be removed again if it did not exist. The checks above are EXPECTs,
    // so a failing one still reaches this.
    if (oldXdg) ::setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
}  // namespace ardun::test
