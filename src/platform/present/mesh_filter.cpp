/*
 * Supplies an object's mesh, building it from the fields only when first asked for. At most one of
 * own_ and shared_ is set: own_ holds a primitive, a mesh handed over or a private copy, shared_ a
 * mesh other objects may also use. Reading goes through sharedMesh() and never copies, while
 * mesh() turns a shared mesh into an own one. Field changes after the build have no effect until
 * rebuild().
 */
#include "platform/present/mesh_filter.hpp"

#include <algorithm>

#include "platform/core/types.hpp"
#include "platform/render/shapes.hpp"

namespace ardun {

void MeshFilter::describe(TypeBuilder<MeshFilter>& t) {
    t.field("shape", &MeshFilter::shape)
        .field("size", &MeshFilter::size)
        .field("radius", &MeshFilter::radius)
        .field("height", &MeshFilter::height)
        .field("segments", &MeshFilter::segments)
        .field("rings", &MeshFilter::rings)
        .field("cellSize", &MeshFilter::cellSize)
        .field("colour", &MeshFilter::colour);
}

void MeshFilter::ensureBuilt() const {
    if (built_ || own_ || shared_) return;
    // Set before the switch so that shape None, which leaves no mesh, also counts as built.
    built_ = true;
    const Colour c = colour;
    // Fewer than 3 sides enclose no area, so segments = 1 still gives a three-sided cylinder. A
    // plane uses its own lower limit of 1 cell.
    const int seg = std::max(segments, 3);
    switch (shape) {
        case MeshShape::None:
            return;
        case MeshShape::Box:
            own_ = std::make_unique<Mesh>(shapes::box(size, c, cellSize));
            break;
        case MeshShape::Wedge:
            own_ = std::make_unique<Mesh>(shapes::wedge(size, c, cellSize));
            break;
        case MeshShape::Cylinder:
            own_ = std::make_unique<Mesh>(shapes::cylinder(radius, height, seg, c));
            break;
        case MeshShape::Sphere:
            own_ = std::make_unique<Mesh>(shapes::sphere(radius, seg, std::max(rings, 2), c));
            break;
        case MeshShape::Plane: {
            const int cells = std::max(segments, 1);
            own_ = std::make_unique<Mesh>(shapes::plane(size.x, size.z, cells, cells, c));
            break;
        }
    }
}

Mesh& MeshFilter::mesh() {
    ensureBuilt();
    if (!own_) {
        // Without any mesh the caller gets an empty one, so the returned reference is always
        // valid.
        own_ = shared_ ? std::make_unique<Mesh>(*shared_) : std::make_unique<Mesh>();
        shared_.reset();
    }
    return *own_;
}

const Mesh* MeshFilter::sharedMesh() const {
    ensureBuilt();
    return own_ ? own_.get() : shared_.get();
}

void MeshFilter::setMesh(Mesh mesh) {
    shared_.reset();
    own_ = std::make_unique<Mesh>(std::move(mesh));
}

void MeshFilter::setSharedMesh(std::shared_ptr<const Mesh> mesh) {
    own_.reset();
    shared_ = std::move(mesh);
    // Marks even a null mesh as deliberate; otherwise the next read would build the primitive from
    // the fields.
    built_ = true;
}

void MeshFilter::rebuild() {
    own_.reset();
    shared_.reset();
    built_ = false;
    ensureBuilt();
}

std::vector<Vec3> MeshFilter::vertices() const {
    const Mesh* m = sharedMesh();
    return m ? m->positions() : std::vector<Vec3>{};
}

void MeshFilter::setVertices(std::vector<Vec3> positions) {
    Mesh& m = mesh();
    // Positions go in first because the normals and bounds are worked out from them.
    m.setPositions(std::move(positions));
    m.recalculateNormals();
    m.recalculateBounds();
}

}  // namespace ardun
