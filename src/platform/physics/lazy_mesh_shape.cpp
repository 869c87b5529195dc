#include "platform/physics/lazy_mesh_shape.hpp"

#include <cmath>

namespace ardun {

namespace {

// A triangle whose plane passes this far clear of the query box cannot come into contact:
// Bullet makes contacts only a few centimetres out.
constexpr float kClearOfPlane = 0.25f;

// The tree hands on every triangle in a node that meets the box, most of which lie beside
// or below it. Those whose box misses the query box, or whose plane passes clear of it (a
// banked road under a hovering craft), are dropped here: Bullet's contact search would
// drop them too, after a costlier test of its own.
struct TrianglesNearBox : btTriangleCallback {
    btTriangleCallback* next;
    btVector3 min, max, centre, half;
    void processTriangle(btVector3* tri, int part, int index) override {
        if (!TestTriangleAgainstAabb2(tri, min, max)) return;
        const btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
        const float reach = half.x() * std::fabs(n.x()) + half.y() * std::fabs(n.y()) +
                            half.z() * std::fabs(n.z()) + kClearOfPlane * n.length();
        if (std::fabs(n.dot(centre - tri[0])) > reach) return;
        next->processTriangle(tri, part, index);
    }
};

}  // namespace

LazyMeshShape::LazyMeshShape(btStridingMeshInterface* mesh)
    : btBvhTriangleMeshShape(mesh, true, false) {}

void LazyMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
    ensureTree();
    TrianglesNearBox near;
    near.next = callback;
    near.min = aabbMin;
    near.max = aabbMax;
    near.centre = (aabbMin + aabbMax) * 0.5f;
    near.half = (aabbMax - aabbMin) * 0.5f;
    btBvhTriangleMeshShape::processAllTriangles(&near, aabbMin, aabbMax);
}

// The tree is lasting state of the shape, the same whenever it is built.
void LazyMeshShape::ensureTree() const {
    auto* self = const_cast<LazyMeshShape*>(this);
    if (!self->getOptimizedBvh()) self->buildOptimizedBvh();
}

}  // namespace ardun
