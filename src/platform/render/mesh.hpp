// Triangle meshes kept in memory. Game code may read and rewrite vertices (damage
// deformation, generated tracks); the renderer uploads a mesh again whenever it was marked
// dirty. Triangles wind clockwise seen from their front side, so a face normal is
// cross(b - a, c - a) in the game's axes (x right, y up, z forward).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/colour.hpp"
#include "platform/core/math.hpp"

namespace ardun {

// Axis-aligned box in the mesh's own coordinates.
struct MeshBounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    Vec3 size() const { return max - min; }
    bool contains(Vec3 p) const {
        return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y &&
               p.z <= max.z;
    }
};

class Mesh {
  public:
    Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;
    ~Mesh();

    // Read access. Normals, colours and uvs are either empty or one per position.
    const std::vector<Vec3>& positions() const { return positions_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Colour>& colours() const { return colours_; }
    const std::vector<Vec2>& uvs() const { return uvs_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }

    // Write access in place; call markDirty() afterwards so the GPU copy is refreshed.
    std::vector<Vec3>& positions() { return positions_; }
    std::vector<Vec3>& normals() { return normals_; }
    std::vector<Colour>& colours() { return colours_; }
    std::vector<Vec2>& uvs() { return uvs_; }
    std::vector<std::uint32_t>& indices() { return indices_; }

    // Replacing setters mark the mesh dirty themselves.
    void setPositions(std::vector<Vec3> positions);
    void setNormals(std::vector<Vec3> normals);
    void setColours(std::vector<Colour> colours);
    void setUvs(std::vector<Vec2> uvs);
    void setIndices(std::vector<std::uint32_t> indices);
    // Paints every vertex one colour.
    void setColour(Colour colour);

    void markDirty() { ++version_; }

    // Area-weighted average of the face normals around each vertex. Vertices that faces do
    // not share (the flat-shaded primitives) get exactly their face's normal.
    void recalculateNormals();
    // Fits bounds() to the current positions (an empty mesh gets a zero box).
    void recalculateBounds();
    const MeshBounds& bounds() const { return bounds_; }
    void setBounds(const MeshBounds& bounds) { bounds_ = bounds; }

    std::size_t vertexCount() const { return positions_.size(); }
    std::size_t triangleCount() const { return indices_.size() / 3; }

    // Appends another mesh's vertices and triangles, moved by `transform`.
    void append(const Mesh& other, const Mat4& transform = Mat4{});

    std::uint64_t id() const { return id_; }
    std::uint64_t version() const { return version_; }

  private:
    std::uint64_t id_ = 0;
    std::uint64_t version_ = 1;
    std::vector<Vec3> positions_;
    std::vector<Vec3> normals_;
    std::vector<Colour> colours_;
    std::vector<Vec2> uvs_;
    std::vector<std::uint32_t> indices_;
    MeshBounds bounds_;
};

}  // namespace ardun
