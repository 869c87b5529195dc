/*
 * Holds a mesh's vertex channels and triangle indices, and keeps the id and version by which the
 * renderer recognises its GPU copy. A copied mesh gets an identity of its own, whereas a moved one
 * hands over its id and version, so the uploaded data stays usable. Changes made by the methods
 * here raise the version, and destruction queues the id for release. Normals and bounds are
 * derived on request from the positions; append also refits the bounds itself.
 */
#include "platform/render/mesh.hpp"

#include <algorithm>

#include "platform/render/gpu_resource.hpp"

namespace ardun {

Mesh::Mesh() : id_(detail::newResourceId()) {}

// The version is not copied: under a fresh id the renderer has no GPU copy yet, so counting starts
// again at its default.
Mesh::Mesh(const Mesh& other)
    : id_(detail::newResourceId()),
      positions_(other.positions_),
      normals_(other.normals_),
      colours_(other.colours_),
      uvs_(other.uvs_),
      indices_(other.indices_),
      bounds_(other.bounds_) {}

// The target keeps its own id and so its GPU buffers. If it was moved from, its id is 0 and it
// needs a new one before it can be drawn.
Mesh& Mesh::operator=(const Mesh& other) {
    if (this != &other) {
        if (id_ == 0) id_ = detail::newResourceId();
        positions_ = other.positions_;
        normals_ = other.normals_;
        colours_ = other.colours_;
        uvs_ = other.uvs_;
        indices_ = other.indices_;
        bounds_ = other.bounds_;
        // Needed because the id stays the same: without a new version the renderer would go on
        // drawing the old vertices.
        markDirty();
    }
    return *this;
}

Mesh::Mesh(Mesh&& other) noexcept
    : id_(other.id_),
      version_(other.version_),
      positions_(std::move(other.positions_)),
      normals_(std::move(other.normals_)),
      colours_(std::move(other.colours_)),
      uvs_(std::move(other.uvs_)),
      indices_(std::move(other.indices_)),
      bounds_(other.bounds_) {
    // Id 0 means no GPU copy, and releaseResource ignores it. Otherwise the emptied mesh would
    // release buffers that now belong to this one.
    other.id_ = 0;
}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
    if (this != &other) {
        // Must come before id_ is overwritten, or the old GPU copy could no longer be named and
        // would never be freed.
        detail::releaseResource(id_);
        id_ = other.id_;
        version_ = other.version_;
        positions_ = std::move(other.positions_);
        normals_ = std::move(other.normals_);
        colours_ = std::move(other.colours_);
        uvs_ = std::move(other.uvs_);
        indices_ = std::move(other.indices_);
        bounds_ = other.bounds_;
        other.id_ = 0;
    }
    return *this;
}

Mesh::~Mesh() { detail::releaseResource(id_); }

void Mesh::setPositions(std::vector<Vec3> positions) {
    positions_ = std::move(positions);
    markDirty();
}
void Mesh::setNormals(std::vector<Vec3> normals) {
    normals_ = std::move(normals);
    markDirty();
}
void Mesh::setColours(std::vector<Colour> colours) {
    colours_ = std::move(colours);
    markDirty();
}
void Mesh::setUvs(std::vector<Vec2> uvs) {
    uvs_ = std::move(uvs);
    markDirty();
}
void Mesh::setIndices(std::vector<std::uint32_t> indices) {
    indices_ = std::move(indices);
    markDirty();
}
void Mesh::setColour(Colour colour) {
    // Sized by the current positions, so set those first; vertices added later are not painted.
    colours_.assign(positions_.size(), colour);
    markDirty();
}

void Mesh::recalculateNormals() {
    std::vector<Vec3> sum(positions_.size(), Vec3{});
    const std::size_t n = positions_.size();
    // The bound drops an incomplete last triangle: 7 indices give two triangles and the seventh is
    // ignored.
    for (std::size_t t = 0; t + 2 < indices_.size(); t += 3) {
        std::uint32_t ia = indices_[t], ib = indices_[t + 1], ic = indices_[t + 2];
        if (ia >= n || ib >= n || ic >= n) continue;
        Vec3 a = positions_[ia], b = positions_[ib], c = positions_[ic];
        // Unnormalised cross product: its length is twice the area, giving the weighting.
        Vec3 face = cross(b - a, c - a);
        sum[ia] += face;
        sum[ib] += face;
        sum[ic] += face;
    }
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 v = sum[i].normalized();
        // A vertex no face uses, or only degenerate faces: keep its previous normal if any.
        if (v.lengthSquared() == 0 && i < normals_.size()) v = normals_[i];
        sum[i] = v;
    }
    normals_ = std::move(sum);
    markDirty();
}

// Leaves the version alone, since the bounds are not part of the uploaded vertex data.
void Mesh::recalculateBounds() {
    if (positions_.empty()) {
        bounds_ = MeshBounds{};
        return;
    }
    MeshBounds b{positions_[0], positions_[0]};
    for (const Vec3& p : positions_) {
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
    }
    bounds_ = b;
}

void Mesh::append(const Mesh& other, const Mat4& transform) {
    const std::size_t base = positions_.size();
    const std::size_t added = other.positions_.size();
    // Keep the optional channels aligned with the positions when either side has them.
    auto pad = [&](auto& mine, const auto& theirs, auto fill) {
        if (mine.empty() && theirs.empty()) return;
        // First fills the gap for the vertices this mesh already had, so the appended values start
        // at index `base`.
        mine.resize(base, fill);
        if (theirs.size() == added)
            mine.insert(mine.end(), theirs.begin(), theirs.end());
        else
            mine.resize(base + added, fill);
    };
    for (const Vec3& p : other.positions_) positions_.push_back(transform.transformPoint(p));
    std::size_t normalsBefore = normals_.size();
    pad(normals_, other.normals_, Vec3{0, 1, 0});
    // Normals go through the inverse transpose so non-uniform scales keep them perpendicular.
    const Mat4 inv = transform.inverse();
    const float* m = inv.m;
    for (std::size_t i = std::max(base, normalsBefore); i < normals_.size(); ++i) {
        Vec3 n = normals_[i];
        // Multiplies by the transposed inverse. For a scale of 2 along x the inverse holds 0.5
        // there, so (1, 1, 0) becomes (0.5, 1, 0) before normalising.
        normals_[i] =
            Vec3{m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
                 m[8] * n.x + m[9] * n.y + m[10] * n.z}
                .normalized();
    }
    pad(colours_, other.colours_, Colour::white());
    pad(uvs_, other.uvs_, Vec2{});
    // The other mesh counts its vertices from 0. With 4 vertices already here, its index 2 becomes
    // 6.
    for (std::uint32_t i : other.indices_) indices_.push_back(std::uint32_t(base + i));
    recalculateBounds();
    markDirty();
}

}  // namespace ardun
