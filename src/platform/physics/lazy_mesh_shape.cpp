#include "platform/physics/lazy_mesh_shape.hpp"

namespace ardun {

LazyMeshShape::LazyMeshShape(btStridingMeshInterface* mesh)
    : btBvhTriangleMeshShape(mesh, true, false) {}

void LazyMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
    ensureTree();
    btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
}

// The tree is lasting state of the shape, the same whenever it is built.
void LazyMeshShape::ensureTree() const {
    auto* self = const_cast<LazyMeshShape*>(this);
    if (!self->getOptimizedBvh()) self->buildOptimizedBvh();
}

}  // namespace ardun
