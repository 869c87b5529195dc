// A box as six flat quads, for everything that turns a box into triangles: drawn meshes,
// walkable geometry and test colliders.
#pragma once

#include <array>
#include <vector>

#include "platform/core/math.hpp"

namespace ardun {

using BoxQuad = std::array<Vec3, 4>;

// The faces -z, +z, -x, +x, +y, -y of the box around `centre` with half sizes `half`. Each
// quad's corners a, b, c, d give cross(b - a, c - a) along the outward normal; a to b runs up
// the face and a to d across it, so a picture laid on with a at its lower left stands upright.
inline std::array<BoxQuad, 6> boxQuads(Vec3 centre, Vec3 half) {
    // Each face as (normal, up, across) with cross(up, across) = normal.
    struct Face {
        Vec3 normal, up, across;
    };
    static constexpr Face faces[] = {
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
    };
    std::array<BoxQuad, 6> quads;
    for (size_t i = 0; i < quads.size(); ++i) {
        const Vec3 c = centre + scale(faces[i].normal, half);
        const Vec3 u = scale(faces[i].up, half);
        const Vec3 v = scale(faces[i].across, half);
        quads[i] = {c - u - v, c + u - v, c + u + v, c - u + v};
    }
    return quads;
}

// Appends the box's twelve triangles, four corners a face, wound outward.
inline void appendBoxTriangles(Vec3 centre, Vec3 half, std::vector<Vec3>& vertices,
                               std::vector<int>& indices) {
    for (const BoxQuad& q : boxQuads(centre, half)) {
        const int base = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), q.begin(), q.end());
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    }
}

}  // namespace ardun
