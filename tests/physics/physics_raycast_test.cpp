#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "physics_scene.hpp"
#include "platform/core/box_faces.hpp"

namespace ardun::testing {
namespace {

// A closed cube mesh whose triangles face outward.
void cubeMesh(MeshCollider& m, float h) {
    std::vector<Vec3> v;
    std::vector<int> idx;
    appendBoxTriangles({}, {h, h, h}, v, idx);
    ASSERT_TRUE(m.setTriangles(std::move(v), std::move(idx)));
}

struct RayScene : PhysicsScene {
    explicit RayScene(const PhysicsTuning& tuning = {}) : PhysicsScene(tuning) {
        groundMesh("Ground", 100, 0);
        staticBox("Low", {0, 2, 0}, {1, 1, 1});
        staticBox("High", {0, 4, 0}, {1, 1, 1});
        staticBox("Zone", {0, 6, 0}, {2, 2, 2}, true);
        staticBox("Cloud", {10, 6, 0}, {2, 2, 2}, true);
        staticBox("Hidden", {20, 2, 0}, {1, 1, 1}).setActive(false);
        staticBox("Off", {30, 2, 0}, {1, 1, 1}).getComponent<BoxCollider>()->setEnabled(false);
        SceneObject& cube = object("Cube", {50, 3, 0});
        cubeMesh(cube.addComponent<MeshCollider>(), 1);
        live(cube);
        Rigidbody& rb = bodyBox("Crate", {60, 0.5f, 0});
        rb.useGravity = false;
        SceneObject& lid = object("Lid", {60, 1.25f, 0}, &rb.gameObject());
        lid.addComponent<BoxCollider>().size = {1, 0.5f, 1};
        live(lid);
        // A mesh that moves goes through Bullet's own ray test, which needs the mesh's tree.
        SceneObject& deck = object("Deck", {70, 3, 0});
        deck.addComponent<Rigidbody>().isKinematic = true;
        cubeMesh(deck.addComponent<MeshCollider>(), 1);
        live(deck);
    }
};

// The same answers through the ray grid and through Bullet's own ray test.
class PhysicsRaycastTable : public ::testing::TestWithParam<bool> {};

TEST_P(PhysicsRaycastTable, Cases) {
    PhysicsTuning tuning;
    tuning.rayGrid = GetParam();
    RayScene s(tuning);
    s.step();
    const float inf = std::numeric_limits<float>::infinity();
    const Vec3 down{0, -1, 0}, up{0, 1, 0};
    struct Case {
        const char* what;
        Vec3 origin, dir;
        float maxDistance;
        bool triggers;
        const char* object;  // nullptr: no hit
        float distance;
    };
    const Case cases[] = {
        {"trigger volumes are hit", {0, 10, 0}, down, inf, true, "Zone", 3},
        {"or skipped on request", {0, 10, 0}, down, inf, false, "High", 5.5f},
        {"nearest of two below", {0, 3, 0}, down, inf, true, "Low", 0.5f},
        {"nearest of two above", {0, 3, 0}, up, inf, true, "High", 0.5f},
        {"from inside a trigger to the box below", {0, 6, 0}, down, inf, true, "High", 1.5f},
        {"from inside a trigger to the ground", {10, 6, 0}, down, inf, true, "Ground", 6},
        {"from inside a solid box", {0, 2, 0}, down, inf, true, "Ground", 2},
        {"inactive object not hit", {20, 10, 0}, down, inf, true, "Ground", 10},
        {"disabled collider not hit", {30, 10, 0}, down, inf, true, "Ground", 10},
        {"max distance respected", {0, 10, 0}, down, 2.9f, true, nullptr, 0},
        {"max distance reaching", {0, 10, 0}, down, 3.1f, true, "Zone", 3},
        {"ground from below is its back", {40, -1, 0}, up, inf, true, nullptr, 0},
        {"closed mesh from outside", {50, 10, 0}, down, inf, true, "Cube", 6},
        {"closed mesh from inside", {50, 3, 0}, down, inf, true, "Ground", 3},
        {"sideways into a mesh", {40, 3, 0}, {1, 0, 0}, inf, true, "Cube", 9},
        {"child collider of a body", {60, 10, 0}, down, inf, true, "Lid", 8.5f},
        {"mesh on a moving body", {70, 10, 0}, down, inf, true, "Deck", 6},
        {"nothing there", {0, 10, 0}, up, inf, true, nullptr, 0},
        {"zero direction", {0, 10, 0}, {}, inf, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        bool got = s.world().raycast(c.origin, c.dir, c.maxDistance, hit, c.triggers);
        if (!c.object) {
            EXPECT_FALSE(got) << (got ? hit.object->name : "");
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(hit.object->name, c.object);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(distance(hit.point, c.origin + c.dir.normalized() * c.distance), 0, 1e-3f);
        EXPECT_NEAR(dot(hit.normal, c.dir.normalized()), -1, 1e-3f);
        EXPECT_EQ(hit.transform, &hit.object->transform());
        EXPECT_EQ(hit.collider, hit.object->getComponent<Collider>());
    }
}

// A ray meets a moving body where the body is now, not where the last step began: a ball and
// a crate crossing the ray are hit while they cover it, the coming step's detection done ahead
// or not.
TEST_P(PhysicsRaycastTable, MovingBodiesAreHitWhereTheyAreNow) {
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "detection ahead" : "detection in the step");
        PhysicsTuning tuning;
        tuning.rayGrid = GetParam();
        tuning.stepAhead = ahead;
        PhysicsScene s(tuning);
        SceneObject& ball = s.object("Ball", {-2, 1, 5});
        Rigidbody& ballBody = ball.addComponent<Rigidbody>();
        ball.addComponent<SphereCollider>().radius = 0.5f;
        s.live(ball);
        Rigidbody& crate = s.bodyBox("Crate", {-1.3f, 1, 10});
        for (Rigidbody* rb : {&ballBody, &crate}) {
            rb->useGravity = false;
            rb->setVelocity({10, 0, 0});
        }
        int ballHits = 0, crateHits = 0;
        for (int step = 0; step < 30; ++step) {
            s.step();
            auto covers = [](const Rigidbody& rb) {
                return std::fabs(rb.transform().position().x) < 0.45f;
            };
            auto clear = [](const Rigidbody& rb) {
                return std::fabs(rb.transform().position().x) > 0.55f;
            };
            RaycastHit hit;
            const bool got = s.world().raycast({0, 1, 0}, {0, 0, 1}, 50, hit);
            SCOPED_TRACE(step);
            if (covers(ballBody)) {
                ASSERT_TRUE(got);
                EXPECT_EQ(hit.object->name, "Ball");
                ++ballHits;
            } else if (clear(ballBody) && covers(crate)) {
                ASSERT_TRUE(got);
                EXPECT_EQ(hit.object->name, "Crate");
                ++crateHits;
            } else if (clear(ballBody) && clear(crate)) {
                EXPECT_FALSE(got) << hit.object->name;
            }
        }
        EXPECT_GE(ballHits, 3);
        EXPECT_GE(crateHits, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(RayGrid, PhysicsRaycastTable, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Grid" : "Bullet"; });

TEST(PhysicsRaycast, HitNamesTheBodyAndSeesChangesAtOnce) {
    RayScene s;
    s.step();
    RaycastHit hit;
    ASSERT_TRUE(physicsRaycast({60, 10, 0}, {0, -1, 0}, hit));
    ASSERT_NE(hit.rigidbody, nullptr);
    EXPECT_EQ(hit.rigidbody->gameObject().name, "Crate");
    // Switching a collider off and on is seen by the next ray, without a step between.
    SceneObject* low = s.scene().find("Low");
    low->getComponent<BoxCollider>()->setEnabled(false);
    ASSERT_TRUE(physicsRaycast({0, 3, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object->name, "Ground");
    low->getComponent<BoxCollider>()->setEnabled(true);
    ASSERT_TRUE(physicsRaycast({0, 3, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object->name, "Low");
    // A moved static collider is found in its new place after the next step.
    low->transform().setPosition({5, 2, 0});
    s.step();
    ASSERT_TRUE(physicsRaycast({5, 3, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object->name, "Low");
}

TEST(PhysicsRaycast, StaticCollidersFollowWhatIsAboveThem) {
    RayScene s;
    SceneObject& post = s.object("Post", {80, 0, 0});
    SceneObject& sign = s.object("Sign", {80, 2, 0}, &post);
    sign.transform().setLocalPosition({0, 2, 0});
    sign.addComponent<BoxCollider>().size = {1, 1, 1};
    s.live(post);
    s.step(3);
    auto hitAt = [&](float x) {
        RaycastHit hit;
        return physicsRaycast({x, 10, 0}, {0, -1, 0}, hit) ? hit.object->name : std::string();
    };
    EXPECT_EQ(hitAt(80), "Sign");
    // Moving the parent moves the static collider under it.
    post.transform().setPosition({90, 0, 0});
    s.step();
    EXPECT_EQ(hitAt(90), "Sign");
    EXPECT_EQ(hitAt(80), "Ground");
    // So does moving a new parent it was given.
    SceneObject& arm = s.object("Arm", {100, 0, 0});
    s.live(arm);
    s.step();
    sign.transform().setParent(&arm.transform(), false);
    s.step();
    EXPECT_EQ(hitAt(100), "Sign");
    arm.transform().setPosition({110, 0, 0});
    s.step();
    EXPECT_EQ(hitAt(110), "Sign");
    EXPECT_EQ(hitAt(100), "Ground");
}

TEST(PhysicsRaycast, MeshColliderRefusesBadTriangles) {
    PhysicsScene s;
    SceneObject& o = s.object("M");
    auto& m = o.addComponent<MeshCollider>();
    s.live(o);
    EXPECT_FALSE(m.setTriangles({{0, 0, 0}, {1, 0, 0}}, {0, 1}));
    EXPECT_FALSE(m.setTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}));
    EXPECT_TRUE(m.indices().empty());
    RaycastHit hit;
    EXPECT_FALSE(s.world().raycast({0, 1, 0}, {0, -1, 0}, hit));
}

// The rays' grid of a big mesh is kept on disk and read back the next time; a damaged file is
// passed over and written anew. Rays against the grid read back hit exactly where they hit
// against the one built.
TEST(PhysicsRaycast, BigMeshRayGridIsKeptOnDiskAndReadBackTheSame) {
    namespace fs = std::filesystem;
    auto run = [] {
        PhysicsScene s;
        // Rolling ground of 7200 triangles.
        SceneObject& o = s.object("Hills");
        std::vector<Vec3> v;
        std::vector<int> idx;
        const int n = 60;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                v.push_back({i - 30.0f, 2 * std::sin(i * 0.3f) * std::cos(j * 0.2f), j - 30.0f});
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                idx.insert(idx.end(), {a, c, b, b, c, d});
            }
        EXPECT_TRUE(o.addComponent<MeshCollider>().setTriangles(std::move(v), std::move(idx)));
        s.live(o);
        s.step();
        std::string hits;
        for (int k = 0; k < 40; ++k) {
            const Vec3 from{-25.0f + k * 1.3f, 4, -20.0f + k * 0.7f};
            const Vec3 dir = Vec3{std::cos(k * 0.9f), -0.3f - 0.02f * k, std::sin(k * 0.9f)};
            RaycastHit hit;
            char line[160] = "-\n";
            if (s.world().raycast(from, dir, 60, hit))
                std::snprintf(line, sizeof line, "%a %a %a %a\n", hit.distance, hit.normal.x,
                              hit.normal.y, hit.normal.z);
            hits += line;
        }
        return hits;
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "ardun-physics-ray-grid";
    auto gridFiles = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".rays") found.push_back(e.path());
        return found;
    };
    // The rays do hit the hills (with no cache folder: the grid built in place).
    PhysicsWorld::setCollisionCacheDir(std::string());
    EXPECT_NE(run().find(' '), std::string::npos);
    expectCacheRoundTrip(dir, run, &PhysicsWorld::rayGridsReadFromCache, gridFiles);
}

TEST(PhysicsRaycast2D, TopMostBoxContainingThePoint) {
    PhysicsScene s;
    auto box = [&](const char* name, Vec3 pos, Vec2 size) -> SceneObject& {
        SceneObject& o = s.object(name, pos);
        o.addComponent<BoxCollider2D>().size = size;
        return s.live(o);
    };
    box("Back", {0, 0, 0}, {4, 4});
    box("Front", {1, 0, 1}, {2, 2});
    box("Later", {-1, 0, 0}, {2, 2});
    box("Gone", {0, 3, 5}, {2, 2}).setActive(false);
    struct Case {
        Vec2 point;
        const char* object;
    } cases[] = {
        {{1.5f, 0.5f}, "Front"},                         // higher z wins
        {{-1.5f, 0.5f}, "Later"},                        // same z: the last made
        {{1.5f, 1.8f}, "Back"},   {{0, 3.5f}, nullptr},  // only the inactive box there
        {{9, 9}, nullptr},
    };
    for (auto& c : cases) {
        SceneObject* hit = s.world().raycast2D(c.point);
        EXPECT_EQ(hit ? hit->name : std::string("none"), c.object ? c.object : "none");
    }
    SceneObject* along = s.world().raycast2D(Vec2{-10, 1.8f}, Vec2{1, 0});
    ASSERT_NE(along, nullptr);
    EXPECT_EQ(along->name, "Back");
}

// ---- rays planned before the fixed update ----

// Plans one ray and casts it in each fixed update, writing down what it hit.
struct PlannedCaster : Component, RayPlanner {
    Vec3 origin{0, 1, 0}, dir{0, 0, 1};
    bool plan = true;
    std::vector<std::string> hits;
    void Start() override { gameObject().scene()->service<PhysicsWorld>().addRayPlanner(*this); }
    void planRays(std::vector<PlannedRay>& rays) override {
        if (plan) rays.push_back({origin, dir, 50, true});
    }
    void FixedUpdate() override {
        RaycastHit h;
        hits.push_back(physicsRaycast(origin, dir, 50, h) ? h.object->name : "-");
    }
};

// What a planned ray answers is what the world holds when the ray is cast: a box switched off
// earlier in the same fixed update, or switched back on, a body crossing the ray and a body
// moved by game code all read as they do with no planning at all, with and without threads.
TEST(PlannedRays, AnswerWhatTheWorldHoldsWhenTheRayIsCast) {
    auto run = [](bool plan, const PhysicsTuning& tuning) {
        PhysicsScene s(tuning);
        SceneObject& nearBox = s.staticBox("Near", {0, 1, 10}, {4, 4, 1});
        s.staticBox("Far", {0, 1, 30}, {4, 4, 1});
        Rigidbody& crosser = s.bodyBox("Crosser", {-0.9f, 1, 5}, {1, 1, 1});
        crosser.useGravity = false;
        crosser.setVelocity({10, 0, 0});
        Rigidbody& jumper = s.bodyBox("Jumper", {20, 1, 20}, {1, 1, 1});
        jumper.useGravity = false;
        // Runs before the caster in each fixed update.
        SceneObject& director = s.object("Director");
        int step = 0;
        director.addComponent<EveryStep>().fn = [&] {
            ++step;
            if (step == 3) nearBox.getComponent<BoxCollider>()->setEnabled(false);
            if (step == 12) nearBox.getComponent<BoxCollider>()->setEnabled(true);
            if (step == 9) jumper.transform().setPosition({0, 1, 20});
            if (step == 11) jumper.transform().setPosition({20, 1, 20});
        };
        s.live(director);
        SceneObject& caster = s.object("Caster");
        auto& c = caster.addComponent<PlannedCaster>();
        c.plan = plan;
        s.live(caster);
        s.step(14);
        // A planner that casts a ray it did not plan shows in the count of missed rays.
        const PhysicsWorld::PlannedRayCounts counts = s.world().plannedRayCounts();
        EXPECT_EQ(counts.answered > 0, plan && tuning.stepAhead);
        EXPECT_EQ(counts.missed > 0, !plan && tuning.stepAhead);
        return c.hits;
    };
    const std::vector<std::string> plain = run(false, withThreads(0));
    // Step 3 switches Near off, step 12 back on, before the ray; the crosser passes in
    // front meanwhile; the jumper's moves at steps 9 and 11 reach the world at their steps'
    // end, so rays see each one step later.
    const std::vector<std::string> expected = {
        "Near",    "Near", "Crosser", "Crosser", "Crosser", "Crosser", "Crosser",
        "Crosser", "Far",  "Jumper",  "Jumper",  "Near",    "Near",    "Near"};
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(run(true, withThreads(0)), plain);
    EXPECT_EQ(run(true, withThreads(3)), plain);
    PhysicsTuning castWhenAsked;
    castWhenAsked.stepAhead = false;
    EXPECT_EQ(run(true, castWhenAsked), plain);
}

// Plans and casts one ray from where its object is, and moves between two places each frame
// after the fixed update, as game code may.
struct HoppingCaster : Component, RayPlanner {
    std::vector<std::string> hits;
    int frame = 0;
    void Start() override { gameObject().scene()->service<PhysicsWorld>().addRayPlanner(*this); }
    void planRays(std::vector<PlannedRay>& rays) override {
        rays.push_back({transform().position(), {0, 0, 1}, 50, true});
    }
    void FixedUpdate() override {
        RaycastHit h;
        const bool got = physicsRaycast(transform().position(), {0, 0, 1}, 50, h);
        hits.push_back(got ? h.object->name : "-");
    }
    void Update() override { transform().setPosition({++frame % 2 ? 30.0f : 0.0f, 1, 0}); }
};

// A planner that game code moves after its rays were planned is asked again before the fixed
// update: its rays still come from a plan, and see what is in front of it where it now is.
TEST(PlannedRays, APlannerMovedAfterPlanningIsAskedAgain) {
    PhysicsScene s;
    s.staticBox("Wall", {0, 1, 10}, {4, 4, 1});
    SceneObject& caster = s.object("Caster", {0, 1, 0});
    auto& c = caster.addComponent<HoppingCaster>();
    s.live(caster);
    s.step(8);
    EXPECT_EQ(c.hits,
              (std::vector<std::string>{"Wall", "-", "Wall", "-", "Wall", "-", "Wall", "-"}));
    const PhysicsWorld::PlannedRayCounts counts = s.world().plannedRayCounts();
    EXPECT_EQ(counts.missed, 0);
    EXPECT_GE(counts.answered, 6);
}

}  // namespace
}  // namespace ardun::testing
