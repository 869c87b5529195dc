// The navigation mesh of a scene, baked on first use from the scene's walkable static
// geometry: every active object tagged "Ground" or carrying NavWalkable, through its box or
// mesh collider, in world space. Bakes go through the on-disk cache, so a track is baked once
// per geometry. The service also moves every agent to its object's position once per frame.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/runtime.hpp"
#include "platform/nav/nav_mesh.hpp"

namespace ardun {

class NavMeshAgent;

// World-space triangles gathered from colliders.
struct WalkableGeometry {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
};

class NavigationService final : public SceneService {
  public:
    explicit NavigationService(Scene& scene) : scene_(scene) {}

    // The scene's mesh, baked at the first call; null (logged once) when the scene has no
    // walkable geometry or the bake yields no walkable surface.
    const std::shared_ptr<NavMesh>& mesh();
    bool built() const { return built_; }
    const BuildStats& buildStats() const { return stats_; }

    // Where bakes are cached for every scene: NavMesh::defaultCacheDir() unless set; an empty
    // folder name switches the cache off.
    static void setCacheDir(std::optional<std::string> dir);
    static std::string cacheDir();

    // Triangles of every walkable collider in the scene.
    static WalkableGeometry collectWalkable(const Scene& scene);

    void addAgent(NavMeshAgent& agent);
    void frameUpdate(float dt) override;

  private:
    Scene& scene_;
    std::shared_ptr<NavMesh> mesh_;
    bool built_ = false;
    BuildStats stats_;
    std::vector<Ref<NavMeshAgent>> agents_;
};

}  // namespace ardun
