/*
 * Checks the geometry that shape builders produce and what Mesh derives from it. Winding is the
 * common ground: the cross product of a triangle's edges gives its facing, and stored normals are
 * compared with that. Shapes are tested for outward or upward faces, triangle counts and bounds.
 * The Mesh tests edit vertices, recompute normals and bounds, and check that copies and appended
 * meshes keep their own data.
 */
#include "platform/render/mesh.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/render/shapes.hpp"

namespace ardun {
namespace {

// Takes t as the position of a triangle's first index, so it must be a multiple of 3. The result
// is not normalised: its length is twice the triangle's area, which lets callers spot degenerate
// triangles.
Vec3 faceNormal(const Mesh& m, std::size_t t) {
    const auto& p = m.positions();
    const auto& i = m.indices();
    return cross(p[i[t + 1]] - p[i[t]], p[i[t + 2]] - p[i[t]]);
}

struct ShapeCase {
    const char* name;
    std::function<Mesh()> make;
    Vec3 expectedMin, expectedMax;
};

TEST(Shapes, ClosedSolidsFaceOutwardWithFlatNormalsAndTightBounds) {
    const ShapeCase cases[] = {
        {"box",
         [] {
             return shapes::box({2, 4, 6});
         },
         {-1, -2, -3},
         {1, 2, 3}},
        {"wedge",
         [] {
             return shapes::wedge({2, 2, 2});
         },
         {-1, -1, -1},
         {1, 1, 1}},
        {"cylinder", [] { return shapes::cylinder(1, 2, 8); }, {-1, -1, -1}, {1, 1, 1}},
        {"sphere", [] { return shapes::sphere(1, 8, 6); }, {-1, -1, -1}, {1, 1, 1}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m = c.make();
        ASSERT_EQ(m.indices().size() % 3, 0u);
        // Normals, colours and uvs run parallel to the positions, one entry per vertex.
        ASSERT_EQ(m.normals().size(), m.vertexCount());
        ASSERT_EQ(m.colours().size(), m.vertexCount());
        ASSERT_EQ(m.uvs().size(), m.vertexCount());
        for (std::size_t t = 0; t < m.indices().size(); t += 3) {
            // Every shape is convex around a point inside: faces must point away from it.
            const auto& p = m.positions();
            const auto& i = m.indices();
            Vec3 centroid = (p[i[t]] + p[i[t + 1]] + p[i[t + 2]]) / 3.0f;
            // The wedge's slope passes through the middle of its box, so the origin would lie on
            // that face and give a dot product of zero. A point low down on the +z side is well
            // inside. Comparing with a std::string compares the text, not the pointers.
            Vec3 inside = c.name == std::string("wedge") ? Vec3{0, -0.5f, 0.5f} : Vec3{};
            Vec3 n = faceNormal(m, t);
            // A triangle without area has no direction to test or normalise.
            if (n.lengthSquared() < 1e-12f) continue;  // sphere pole slivers
            EXPECT_GT(dot(n, centroid - inside), 0) << "triangle " << t / 3;
            // Flat shading: the normal at a corner must equal that of its own face, so a vertex
            // averaged over neighbouring faces would fail.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(dot(m.normals()[i[t + k]], n.normalized()), 1.0f, 1e-4f);
        }
        for (int axis = 0; axis < 3; ++axis) {
            auto get = [axis](Vec3 v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
            EXPECT_NEAR(get(m.bounds().min), get(c.expectedMin), 1e-4f);
            EXPECT_NEAR(get(m.bounds().max), get(c.expectedMax), 1e-4f);
        }
    }
}

TEST(Shapes, PlaneAndRibbonFaceUp) {
    Mesh plane = shapes::plane(4, 2, 4, 2, Colour{0, 1, 0});
    // 4 x 2 cells with two triangles each.
    EXPECT_EQ(plane.triangleCount(), 16u);
    EXPECT_EQ(plane.colours()[0], (Colour{0, 1, 0}));
    Mesh ribbon = shapes::ribbon({{0, 0, 0}, {0, 0, 10}, {10, 0, 20}}, {4, 4, 8});
    Mesh closed = shapes::ribbon({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, {2}, {.closed = true});
    // Three points make two segments of two triangles; closing the loop adds a third segment and
    // so two more.
    EXPECT_EQ(ribbon.triangleCount(), 4u);
    EXPECT_EQ(closed.triangleCount(), 6u);
    for (const Mesh* m : {&plane, &ribbon, &closed}) {
        for (std::size_t t = 0; t < m->indices().size(); t += 3) EXPECT_GT(faceNormal(*m, t).y, 0);
    }
    // Width 4 at the start, going along +z: the edges sit at x = ±2.
    EXPECT_NEAR(ribbon.bounds().min.x, -2, 1e-4f);
    // The texture runs along the strip by distance travelled.
    EXPECT_NEAR(ribbon.uvs()[1].y, 10, 1e-4f);
    // One point spans no segment, so the result is an empty mesh rather than an error.
    EXPECT_EQ(shapes::ribbon({{0, 0, 0}}, {1}).triangleCount(), 0u);
}

TEST(Mesh, MovingAVertexAndRecomputingGivesNewNormalsAndBounds) {
    // A single upward triangle on the ground; lifting one corner tilts its normal.
    Mesh m;
    m.setPositions({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    m.setIndices({0, 1, 2});
    m.recalculateNormals();
    m.recalculateBounds();
    for (Vec3 n : m.normals()) EXPECT_NEAR(n.y, 1, 1e-6f);
    EXPECT_NEAR(m.bounds().max.y, 0, 1e-6f);

    std::uint64_t before = m.version();
    // This writes straight into the vertex array; markDirty() is what raises the version, and
    // normals and bounds stay old until they are recomputed.
    m.positions()[2].y = 1;  // lift the +x corner
    m.markDirty();
    EXPECT_GT(m.version(), before);
    m.recalculateNormals();
    m.recalculateBounds();
    // The edges from vertex 0 are now (0, 0, 1) and (1, 1, 0), whose cross product is (-1, 1, 0).
    Vec3 expected = Vec3{-1, 1, 0}.normalized();
    for (Vec3 n : m.normals()) {
        EXPECT_NEAR(n.x, expected.x, 1e-5f);
        EXPECT_NEAR(n.y, expected.y, 1e-5f);
        EXPECT_NEAR(n.z, expected.z, 1e-5f);
    }
    EXPECT_NEAR(m.bounds().max.y, 1, 1e-6f);
}

TEST(Mesh, SharedVerticesAverageAndBadIndicesAreIgnored) {
    // Two triangles folded along the z axis share the edge vertices 0 and 1.
    Mesh m;
    m.setPositions({{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {-1, 1, 0}});
    // The two faces point along (-1, 1, 0) and (1, 1, 0), so at the shared vertices the x parts
    // cancel and the normal is straight up. The third triangle names vertex 99 of 4 and must
    // neither crash nor disturb that sum. Vertex 2 belongs to one face only and keeps its tilt,
    // with y about 0.71.
    m.setIndices({0, 1, 2, 1, 0, 3, 0, 1, 99});
    m.recalculateNormals();
    EXPECT_NEAR(m.normals()[0].x, 0, 1e-5f);
    EXPECT_NEAR(m.normals()[0].y, 1, 1e-5f);
    EXPECT_GT(m.normals()[2].y, 0.5f);
}

TEST(Mesh, CopiesAreIndependentInstances) {
    Mesh a = shapes::box();
    Mesh b = a;
    EXPECT_NE(a.id(), b.id());
    b.positions()[0] = {5, 5, 5};
    EXPECT_NE(a.positions()[0], b.positions()[0]);
    Mesh c = std::move(b);
    EXPECT_EQ(c.positions()[0], (Vec3{5, 5, 5}));

    Mesh combined;
    combined.append(a, Mat4::trs({10, 0, 0}, Quat::identity(), Vec3::one()));
    combined.append(a);
    EXPECT_EQ(combined.vertexCount(), 2 * a.vertexCount());
    // Indices of an appended mesh are shifted by the vertices already there; otherwise the second
    // box would draw the first one's corners.
    EXPECT_EQ(combined.indices().back(), a.indices().back() + a.vertexCount());
    // The default box is one unit wide: the moved copy ends at 10 + 0.5, the other begins at -0.5.
    EXPECT_NEAR(combined.bounds().max.x, 10.5f, 1e-5f);
    EXPECT_NEAR(combined.bounds().min.x, -0.5f, 1e-5f);

    // A squashed, tilted face keeps a normal perpendicular to it.
    Mesh slope;
    // Uneven scale must act inversely on normals. With z stretched by 4, a face direction (0, 1,
    // 1) becomes (0, 1, 4), and its normal (0, 1, -1) has to become (0, 1, -0.25) to stay
    // perpendicular; scaling it like a position would give (0, 1, -4).
    slope.append(shapes::wedge(), Mat4::trs({}, Quat::identity(), {1, 1, 4}));
    const auto& p = slope.positions();
    const auto& i = slope.indices();
    Vec3 face = cross(p[i[1]] - p[i[0]], p[i[2]] - p[i[0]]).normalized();
    EXPECT_NEAR(dot(slope.normals()[i[0]], face), 1, 1e-5f);
}

}  // namespace
}  // namespace ardun
