// Small scenes for the physics tests and benchmark, built in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/runtime.hpp"
#include "platform/physics/physics.hpp"

namespace ardun::testing {

// Writes down every physics event its object receives.
struct EventLog : Component {
    std::vector<std::string> lines;
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider& other) override {
        lines.push_back("enter " + other.gameObject().name);
    }
    void OnTriggerExit(Collider& other) override {
        lines.push_back("exit " + other.gameObject().name);
    }
    void OnCollisionEnter(const Collision& c) override {
        lines.push_back("hit " + c.gameObject->name);
        collisions.push_back(c);
    }
};

// Runs a function every fixed step, before the physics step.
struct EveryStep : Component {
    std::function<void()> fn;
    void FixedUpdate() override {
        if (fn) fn();
    }
};

class PhysicsScene {
  public:
    explicit PhysicsScene(const PhysicsTuning& tuning = {}) {
        rt.setServiceMaker<PhysicsWorld>(
            [tuning](Scene& scene) { return std::make_unique<PhysicsWorld>(scene, tuning); });
        auto s = std::make_unique<Scene>("Test");
        scene_ = s.get();
        rt.setScene(std::move(s));
    }
    // A root object in the running scene; call live() once its components are added.
    SceneObject& object(const std::string& name, Vec3 pos = {}, SceneObject* parent = nullptr) {
        SceneObject& o = scene_->createObject(name, parent);
        o.transform().setPosition(pos);
        return o;
    }
    SceneObject& live(SceneObject& o) {
        rt.bringToLife(o);
        return o;
    }
    SceneObject& staticBox(const std::string& name, Vec3 pos, Vec3 size, bool trigger = false) {
        SceneObject& o = object(name, pos);
        auto& b = o.addComponent<BoxCollider>();
        b.size = size;
        b.isTrigger = trigger;
        return live(o);
    }
    Rigidbody& bodyBox(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}) {
        SceneObject& o = object(name, pos);
        auto& rb = o.addComponent<Rigidbody>();
        o.addComponent<BoxCollider>().size = size;
        live(o);
        return rb;
    }
    // A flat square of two triangles facing up, centred on the origin at height y.
    SceneObject& groundMesh(const std::string& name, float half, float y, int cells = 1) {
        SceneObject& o = object(name);
        std::vector<Vec3> v;
        std::vector<int> idx;
        float step = 2 * half / cells;
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) v.push_back({-half + i * step, y, -half + j * step});
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
                // cross(c - a, b - a) points up: (0,0,s) x (s,0,0) = (0, s², 0).
                idx.insert(idx.end(), {a, c, b, b, c, d});
            }
        o.addComponent<MeshCollider>().setTriangles(std::move(v), std::move(idx));
        o.tag = "Ground";
        return live(o);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) rt.runFrame(0.02f);
    }
    PhysicsWorld& world() { return scene_->service<PhysicsWorld>(); }
    Scene& scene() { return *scene_; }

    Runtime rt;

  private:
    Scene* scene_;
};

// Every switch on, with `threads` worker threads.
inline PhysicsTuning withThreads(int threads) {
    PhysicsTuning t;
    t.workerThreads = threads;
    return t;
}

// The bodies' poses to the bit, a line each, for comparing runs.
inline std::string poseLines(const std::vector<Rigidbody*>& bodies) {
    std::string out;
    for (const Rigidbody* b : bodies) {
        const Vec3 p = b->transform().position();
        const Quat q = b->transform().rotation();
        char line[160];
        std::snprintf(line, sizeof line, "%a %a %a %a %a %a %a\n", p.x, p.y, p.z, q.x, q.y, q.z,
                      q.w);
        out += line;
    }
    return out;
}

// A cache file's round trip, with the collision cache folder at `dir` (emptied first): the
// first run writes one file of the kind `files` lists, the second reads it back (`reads`
// counts up), the third finds it damaged (one byte changed), passes it over and writes it
// anew, the fourth reads that. Every run must give what the first did.
template <class Run, class Reads, class Files>
void expectCacheRoundTrip(const std::filesystem::path& dir, Run run, Reads reads, Files files) {
    namespace fs = std::filesystem;
    fs::remove_all(dir);
    PhysicsWorld::setCollisionCacheDir(dir.string());
    const int read = reads();
    const std::string built = run();
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(reads(), read);
    EXPECT_EQ(run(), built);
    EXPECT_EQ(reads(), read + 1);
    const fs::path file = files()[0];
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        const auto middle = std::streamoff(fs::file_size(file) / 2);
        f.seekg(middle);
        const char c = char(f.get());
        f.seekp(middle);
        f.put(char(~c));
    }
    EXPECT_EQ(run(), built);
    EXPECT_EQ(reads(), read + 1);
    EXPECT_EQ(run(), built);
    EXPECT_EQ(reads(), read + 2);
    PhysicsWorld::setCollisionCacheDir(std::nullopt);
    fs::remove_all(dir);
}

}  // namespace ardun::testing
