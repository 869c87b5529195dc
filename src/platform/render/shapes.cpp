#include "platform/render/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/box_faces.hpp"

namespace ardun::shapes {

namespace {

// Collects flat faces: each added triangle or quad owns its vertices.
struct Builder {
    Mesh mesh;
    std::vector<Vec3> p, n;
    std::vector<Vec2> uv;
    std::vector<std::uint32_t> idx;

    // Clockwise seen from the front.
    void tri(Vec3 a, Vec3 b, Vec3 c, Vec2 ua = {0, 1}, Vec2 ub = {0, 0}, Vec2 uc = {1, 1}) {
        Vec3 normal = cross(b - a, c - a).normalized();
        auto base = std::uint32_t(p.size());
        p.insert(p.end(), {a, b, c});
        n.insert(n.end(), {normal, normal, normal});
        uv.insert(uv.end(), {ua, ub, uc});
        idx.insert(idx.end(), {base, base + 1, base + 2});
    }
    // Corners clockwise seen from the front, starting bottom-left.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        Vec3 normal = cross(b - a, c - a).normalized();
        if (normal.lengthSquared() == 0) normal = cross(c - a, d - a).normalized();
        auto base = std::uint32_t(p.size());
        p.insert(p.end(), {a, b, c, d});
        n.insert(n.end(), {normal, normal, normal, normal});
        // uv (0, 0) is the image's top-left, so pictures stand upright on the face.
        uv.insert(uv.end(), {Vec2{0, 1}, Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // The same face cut into cells no larger than `cellSize` on a side (0: one cell), its
    // corners shared inside the face: a face pushed out of shape (a dent) then shades smoothly
    // across, while the box's edges stay sharp.
    void grid(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float cellSize) {
        const int nu = cellSize > 0 ? std::max(1, int(std::ceil(distance(a, b) / cellSize))) : 1;
        const int nv = cellSize > 0 ? std::max(1, int(std::ceil(distance(a, d) / cellSize))) : 1;
        if (nu == 1 && nv == 1) return quad(a, b, c, d);
        Vec3 normal = cross(b - a, c - a).normalized();
        auto base = std::uint32_t(p.size());
        for (int j = 0; j <= nv; ++j) {
            const float t = float(j) / float(nv);
            for (int i = 0; i <= nu; ++i) {
                const float s = float(i) / float(nu);
                const Vec3 low = a + (d - a) * t, high = b + (c - b) * t;
                p.push_back(low + (high - low) * s);
                n.push_back(normal);
                uv.push_back({t, 1 - s});
            }
        }
        const auto row = std::uint32_t(nu + 1);
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const std::uint32_t k = base + std::uint32_t(j) * row + std::uint32_t(i);
                idx.insert(idx.end(), {k, k + 1, k + row + 1, k, k + row + 1, k + row});
            }
    }
    Mesh finish(Colour colour) {
        mesh.setColours(std::vector<Colour>(p.size(), colour));
        mesh.setPositions(std::move(p));
        mesh.setNormals(std::move(n));
        mesh.setUvs(std::move(uv));
        mesh.setIndices(std::move(idx));
        mesh.recalculateBounds();
        return std::move(mesh);
    }
};

}  // namespace

Mesh box(Vec3 size, Colour colour, float cellSize) {
    Builder b;
    for (const BoxQuad& q : boxQuads({}, size * 0.5f)) b.grid(q[0], q[1], q[2], q[3], cellSize);
    return b.finish(colour);
}

Mesh wedge(Vec3 size, Colour colour, float cellSize) {
    Vec3 h = size * 0.5f;
    Builder b;
    // Sloped top from the low front edge up to the high back edge.
    b.grid({-h.x, -h.y, -h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, -h.y, -h.z}, cellSize);
    b.grid({h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, -h.y, h.z}, cellSize);
    b.grid({-h.x, -h.y, h.z}, {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, cellSize);
    b.tri({-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, -h.y, -h.z});
    b.tri({h.x, -h.y, -h.z}, {h.x, h.y, h.z}, {h.x, -h.y, h.z});
    return b.finish(colour);
}

Mesh cylinder(float radius, float height, int segments, Colour colour) {
    segments = std::max(segments, 3);
    float hy = height * 0.5f;
    Builder b;
    auto rim = [&](int i, float y) {
        float a = 2 * kPi * float(i) / float(segments);
        return Vec3{radius * std::sin(a), y, radius * std::cos(a)};
    };
    for (int i = 0; i < segments; ++i) {
        Vec3 b0 = rim(i, -hy), b1 = rim(i + 1, -hy), t0 = rim(i, hy), t1 = rim(i + 1, hy);
        // Going around +y from +z toward +x, so i+1 lies to the left seen from outside.
        b.quad(b1, t1, t0, b0);
        b.tri({0, hy, 0}, t0, t1);
        b.tri({0, -hy, 0}, b1, b0);
    }
    return b.finish(colour);
}

Mesh sphere(float radius, int segments, int rings, Colour colour) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    Builder b;
    auto at = [&](int s, int r) {
        float theta = kPi * float(r) / float(rings);  // 0 at the top pole
        float phi = 2 * kPi * float(s) / float(segments);
        return Vec3{radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta),
                    radius * std::sin(theta) * std::cos(phi)};
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            Vec3 a = at(s, r + 1), bb = at(s, r), c = at(s + 1, r), d = at(s + 1, r + 1);
            // Bottom-left, top-left, top-right, bottom-right seen from outside is s+1 on the
            // left; so the clockwise order runs d, c, bb, a.
            if (r == 0)
                b.tri(d, bb, a);
            else if (r == rings - 1)
                b.tri(d, c, bb);
            else
                b.quad(d, c, bb, a);
        }
    }
    return b.finish(colour);
}

Mesh plane(float sizeX, float sizeZ, int cellsX, int cellsZ, Colour colour) {
    cellsX = std::max(cellsX, 1);
    cellsZ = std::max(cellsZ, 1);
    Builder b;
    for (int z = 0; z < cellsZ; ++z) {
        for (int x = 0; x < cellsX; ++x) {
            float x0 = sizeX * (float(x) / cellsX - 0.5f),
                  x1 = sizeX * (float(x + 1) / cellsX - 0.5f);
            float z0 = sizeZ * (float(z) / cellsZ - 0.5f),
                  z1 = sizeZ * (float(z + 1) / cellsZ - 0.5f);
            b.quad({x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0});
        }
    }
    return b.finish(colour);
}

Mesh ribbon(const std::vector<Vec3>& points, const std::vector<float>& widths,
            const RibbonOptions& options) {
    Builder b;
    const std::size_t count = points.size();
    if (count < 2) return b.finish(options.colour);
    auto width = [&](std::size_t i) {
        if (widths.empty()) return 1.0f;
        return widths.size() == 1 ? widths[0] : widths[std::min(i, widths.size() - 1)];
    };
    // Each point's sideways axis bisects the turn between its two segments; the corner is
    // pushed out (up to twice) so the strip keeps its width through the bend.
    std::vector<Vec3> left(count), right(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t prev = i > 0 ? i - 1 : (options.closed ? count - 1 : i);
        std::size_t next = i + 1 < count ? i + 1 : (options.closed ? 0 : i);
        Vec3 in = (points[i] - points[prev]).normalized();
        Vec3 out = (points[next] - points[i]).normalized();
        Vec3 tangent = (in + out).normalized();
        if (tangent.lengthSquared() == 0) tangent = out.lengthSquared() > 0 ? out : in;
        Vec3 side = cross(options.up, tangent).normalized();
        if (side.lengthSquared() == 0) side = Vec3::right();
        Vec3 segmentSide = cross(options.up, out.lengthSquared() > 0 ? out : in).normalized();
        float miter = dot(side, segmentSide);
        float stretch = miter > 0.5f ? 1.0f / miter : 2.0f;
        Vec3 half = side * (width(i) * 0.5f * stretch);
        left[i] = points[i] - half;
        right[i] = points[i] + half;
    }
    const std::size_t segments = options.closed ? count : count - 1;
    float travelled = 0;
    for (std::size_t i = 0; i < segments; ++i) {
        std::size_t j = (i + 1) % count;
        float length = distance(points[i], points[j]);
        auto base = std::uint32_t(b.p.size());
        b.quad(left[i], left[j], right[j], right[i]);
        b.uv[base] = {0, travelled};
        b.uv[base + 1] = {0, travelled + length};
        b.uv[base + 2] = {1, travelled + length};
        b.uv[base + 3] = {1, travelled};
        travelled += length;
    }
    return b.finish(options.colour);
}

}  // namespace ardun::shapes
