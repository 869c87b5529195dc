// Colliders: the shapes objects collide, trigger and are ray-cast with. A collider belongs
// to the nearest Rigidbody on its object or above it; without one it is static. Shapes
// follow the object's scale. Disabling a collider (or deactivating its object) takes it
// out of the world at once; size changes take effect at the next physics step.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

class PhysicsWorld;
class Rigidbody;
struct ColliderEntry;

// Axis-aligned box in world space.
struct Bounds {
    Vec3 center;
    Vec3 size;
    Vec3 extents() const { return size * 0.5f; }
    Vec3 min() const { return center - extents(); }
    Vec3 max() const { return center + extents(); }
    bool contains(Vec3 p) const;
};

class Collider : public Component {
  public:
    ~Collider() override;

    bool isTrigger = false;
    Vec3 center{};  // offset of the shape in the object's local space

    // The Rigidbody this collider moves with (nearest active one on the object or above).
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape.
    virtual Bounds bounds() const = 0;

    // The kind of shape and the numbers that make it, in the collider's own space.
    struct ShapeKey {
        int kind = -1;  // 0 box, 1 sphere, 2 capsule, 3 mesh
        float v[3] = {};
        std::uint64_t version = 0;  // of a mesh
        bool operator==(const ShapeKey&) const = default;
    };
    virtual ShapeKey shapeKey() const = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  protected:
    // Tells the world a shape changed that it cannot see in the public fields.
    void shapeChanged();

  private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    ColliderEntry* entry_ = nullptr;
};

class BoxCollider final : public Collider {
  public:
    Vec3 size{1, 1, 1};
    Bounds bounds() const override;
    ShapeKey shapeKey() const override { return {0, {size.x, size.y, size.z}, 0}; }
    static void describe(TypeBuilder<BoxCollider>& t);
};

class SphereCollider final : public Collider {
  public:
    float radius = 0.5f;
    Bounds bounds() const override;
    ShapeKey shapeKey() const override { return {1, {radius, 0, 0}, 0}; }
    static void describe(TypeBuilder<SphereCollider>& t);
};

// A capsule along one local axis (0 x, 1 y, 2 z); height includes both end caps.
class CapsuleCollider final : public Collider {
  public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    Bounds bounds() const override;
    ShapeKey shapeKey() const override { return {2, {radius, height, float(direction)}, 0}; }
    static void describe(TypeBuilder<CapsuleCollider>& t);
};

// A triangle mesh given by code. Rays hit a triangle from its front side only (the side
// cross(b - a, c - a) points to), so a ray from inside a closed mesh leaves it unhit. On a
// moving (non-kinematic) body the mesh collides as its convex hull.
class MeshCollider final : public Collider {
  public:
    // Three indices per triangle; a list with an incomplete last triangle or an index out of
    // range is refused (logged) and the collider keeps its previous mesh.
    bool setTriangles(std::vector<Vec3> vertices, std::vector<int> indices);
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    std::uint64_t meshVersion() const { return version_; }
    Bounds bounds() const override;
    ShapeKey shapeKey() const override { return {3, {0, 0, 0}, version_}; }
    static void describe(TypeBuilder<MeshCollider>& t);

  private:
    std::vector<Vec3> vertices_;
    std::vector<int> indices_;
    std::uint64_t version_ = 0;
};

// A box in the screen / interface plane (world x and y), for 2D ray casts. The box is axis
// aligned: the object's rotation is ignored, its position and scale are used.
class BoxCollider2D final : public Component {
  public:
    ~BoxCollider2D() override;

    Vec2 size{1, 1};
    Vec2 offset{};

    bool overlapPoint(Vec2 p) const;
    Vec2 worldMin() const;
    Vec2 worldMax() const;

    void OnEnable() override;
    void OnDisable() override;
    static void describe(TypeBuilder<BoxCollider2D>& t);

  private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    std::uint64_t serial_ = 0;
};

}  // namespace ardun
