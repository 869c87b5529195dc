/*
 * Gathers a scene's walkable collider triangles into one world-space list, bakes them into a
 * navigation mesh on first request and keeps the result for the life of the service. Agents reach
 * the mesh through mesh() and register themselves with addAgent. Each frame the service then drops
 * dead agents and moves the active ones to their objects.
 */
#include "platform/nav/navigation_service.hpp"

#include <fmt/format.h>

#include "platform/core/box_faces.hpp"
#include "platform/core/log.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_walkable.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ardun {
namespace {

// Unset selects the default folder. A set but empty string is passed on as it is, which turns
// caching off in NavMesh::build.
std::optional<std::string> g_cacheDir;

void appendBox(const BoxCollider& box, WalkableGeometry& out) {
    const Mat4 toWorld = box.transform().localToWorld();
    // Outward winding makes the top face the walkable front side.
    const size_t first = out.vertices.size();
    appendBoxTriangles(box.center, box.size * 0.5f, out.vertices, out.triangles);
    // Starts at the first vertex this call added, because those of earlier colliders are already
    // in world space.
    for (size_t i = first; i < out.vertices.size(); ++i)
        out.vertices[i] = toWorld.transformPoint(out.vertices[i]);
}

void appendMesh(const MeshCollider& mesh, WalkableGeometry& out) {
    const Mat4 toWorld = mesh.transform().localToWorld();
    // A collider's indices count from its own first vertex, so they are shifted past those already
    // gathered: after 8 earlier vertices, index 2 becomes 10.
    const int base = static_cast<int>(out.vertices.size());
    for (Vec3 p : mesh.vertices()) out.vertices.push_back(toWorld.transformPoint(p));
    for (int i : mesh.indices()) out.triangles.push_back(base + i);
}

}  // namespace

void NavigationService::setCacheDir(std::optional<std::string> dir) { g_cacheDir = std::move(dir); }

std::string NavigationService::cacheDir() {
    return g_cacheDir ? *g_cacheDir : NavMesh::defaultCacheDir();
}

WalkableGeometry NavigationService::collectWalkable(const Scene& scene) {
    WalkableGeometry out;
    for (auto& o : scene.objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        if (!o->compareTag("Ground") && !o->getComponent<NavWalkable>()) continue;
        // The mesh is baked once, so an object that physics may move is left out even when it is
        // tagged as ground.
        if (o->getComponent<Rigidbody>()) continue;
        for (auto* box : o->getComponents<BoxCollider>())
            if (box->enabled() && !box->isTrigger) appendBox(*box, out);
        for (auto* mesh : o->getComponents<MeshCollider>())
            if (mesh->enabled() && !mesh->isTrigger) appendMesh(*mesh, out);
    }
    return out;
}

const std::shared_ptr<NavMesh>& NavigationService::mesh() {
    if (built_) return mesh_;
    // Set before the outcome is known, so an empty scene or a failed bake is neither retried nor
    // logged again; later calls just return null.
    built_ = true;
    const WalkableGeometry geometry = collectWalkable(scene_);
    if (geometry.triangles.empty()) {
        logLine(fmt::format(
            "NavigationService: scene \"{}\" has no walkable geometry (no box or mesh collider "
            "on an object tagged \"Ground\" or marked NavWalkable)",
            scene_.name()));
        return mesh_;
    }
    mesh_ = NavMesh::build(geometry.vertices, geometry.triangles, NavMeshSettings{}, cacheDir(),
                           &stats_);
    if (!mesh_)
        logLine(fmt::format("NavigationService: scene \"{}\": no navigation mesh could be baked",
                            scene_.name()));
    return mesh_;
}

void NavigationService::addAgent(NavMeshAgent& agent) { agents_.emplace_back(&agent); }

void NavigationService::frameUpdate(float) {
    // Must run before the loop, which dereferences every remaining reference.
    std::erase_if(agents_, [](const Ref<NavMeshAgent>& a) { return !a; });
    for (auto& a : agents_)
        if (a->isActiveAndEnabled()) a->followObject();
}

}  // namespace ardun
