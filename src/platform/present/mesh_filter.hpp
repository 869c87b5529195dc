// The mesh of an object: a procedural low-poly primitive described by the fields, or a mesh
// handed in by code (the track builder's, say). Game code edits vertices through mesh():
//
//   Mesh& m = filter->mesh();          // this object's own copy
//   std::vector<Vec3> v = m.positions();
//   ...                                // move vertices
//   filter->setVertices(std::move(v)); // writes back, recomputes normals and bounds
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/render/mesh.hpp"

namespace ardun {

enum class MeshShape { None, Box, Wedge, Cylinder, Sphere, Plane };

template <>
struct EnumNames<MeshShape> {
    static constexpr std::string_view names[] = {"none",     "box",    "wedge",
                                                 "cylinder", "sphere", "plane"};
};

class MeshFilter : public Component {
  public:
    MeshShape shape = MeshShape::None;
    Vec3 size{1, 1, 1};   // box and wedge; a plane uses x and z
    float radius = 0.5f;  // cylinder and sphere
    float height = 1;     // cylinder
    int segments = 12;    // around a cylinder or sphere; cells along each side of a plane
    int rings = 8;        // sphere, pole to pole
    float cellSize = 0;   // box and wedge: faces cut into cells this large (dents)
    Colour colour = Colour::white();  // vertex colour of the primitive

    static void describe(TypeBuilder<MeshFilter>& t);

    // This object's own mesh, copied on first access when it was shared, so an edit never
    // reaches other objects drawing the same mesh. Call markDirty() after editing in place.
    Mesh& mesh();
    // The mesh as drawn (shared or own), built from the fields if needed; null when none.
    const Mesh* sharedMesh() const;
    void setMesh(Mesh mesh);
    // Shares a mesh with other objects until the first call of mesh().
    void setSharedMesh(std::shared_ptr<const Mesh> mesh);
    // Rebuilds the primitive from the fields, dropping any mesh set by code or edits.
    void rebuild();

    // Vertex positions in the mesh's own coordinates (empty without a mesh).
    std::vector<Vec3> vertices() const;
    // Writes the positions of this object's own mesh and recomputes its normals and bounds.
    void setVertices(std::vector<Vec3> positions);

  private:
    void ensureBuilt() const;

    mutable std::unique_ptr<Mesh> own_;
    std::shared_ptr<const Mesh> shared_;
    mutable bool built_ = false;
};

}  // namespace ardun
