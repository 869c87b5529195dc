/*
 * Turns a collider into a Bullet shape and works out where that shape sits. signatureOf reduces a
 * collider to numbers; buildShape picks the shape from the signature already stored in the entry,
 * and for capsules and meshes reads the collider again, so the two must agree when it runs. Scale
 * is built into the shape itself, which is why the poses hold only position and rotation.
 */
#include "platform/physics/collider_shapes.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics/lazy_mesh_shape.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ardun {

namespace {

Vec3 absVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float maxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

std::unique_ptr<btCollisionShape> boxShape(const std::vector<float>& sig) {
    // The signature holds full scaled sizes, halved here for Bullet. The floor of 1e-4 keeps some
    // thickness in a box with a zero size.
    btVector3 half(std::max(sig[1], 1e-4f) * 0.5f, std::max(sig[2], 1e-4f) * 0.5f,
                   std::max(sig[3], 1e-4f) * 0.5f);
    auto box = std::make_unique<btBoxShape>(half);
    // Keep the margin inside small boxes so the shape keeps its size.
    box->setMargin(std::min(0.04f, half.minAxis() * 0.5f));
    box->setImplicitShapeDimensions(
        half - btVector3(box->getMargin(), box->getMargin(), box->getMargin()));
    return box;
}

// Bullet's capsule height leaves out the end caps, so two radii come off. Radius 0.5, height 2,
// direction 1 and scale (1, 2, 3) give r = 0.5 * 3 = 1.5 and h = 2 * 2 - 3 = 1. When the caps use
// up the whole height, h is 0 and the shape is a sphere.
std::unique_ptr<btCollisionShape> capsuleShape(const CapsuleCollider& cp, Vec3 s) {
    int axis = std::clamp(cp.direction, 0, 2);
    float along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
    float across = axis == 0   ? std::max(s.y, s.z)
                   : axis == 1 ? std::max(s.x, s.z)
                               : std::max(s.x, s.y);
    float r = std::max(std::fabs(cp.radius) * across, 1e-4f);
    float h = std::max(std::fabs(cp.height) * along - 2 * r, 0.0f);
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
    if (axis == 1) return std::make_unique<btCapsuleShape>(r, h);
    return std::make_unique<btCapsuleShapeZ>(r, h);
}

std::unique_ptr<btCollisionShape> meshShape(ColliderEntry& ce, const MeshCollider& mc, Vec3 s,
                                            bool hull) {
    const auto& v = mc.vertices();
    const auto& idx = mc.indices();
    if (idx.empty()) return std::make_unique<btEmptyShape>();
    if (hull) {
        auto shape = std::make_unique<btConvexHullShape>();
        // Points are taken through the indices, so a vertex no triangle uses does not widen the
        // hull. The false puts off the box update, done once after the loop.
        for (int i : idx) shape->addPoint(toBt(scale(v[i], s)), false);
        shape->recalcLocalAabb();
        return shape;
    }
    ce.meshVertices.reserve(v.size() * 3);
    for (Vec3 p : v) {
        Vec3 q = scale(p, s);
        ce.meshVertices.insert(ce.meshVertices.end(), {q.x, q.y, q.z});
    }
    ce.meshIndices = idx;
    // Bullet's array keeps pointers to these buffers and copies nothing, so they live in the
    // entry, are filled before data() is taken, and must not change or move while the shape is in
    // use.
    ce.meshArray = std::make_unique<btTriangleIndexVertexArray>(
        int(idx.size() / 3), ce.meshIndices.data(), int(3 * sizeof(int)), int(v.size()),
        ce.meshVertices.data(), int(3 * sizeof(float)));
    return std::make_unique<LazyMeshShape>(ce.meshArray.get());
}

}  // namespace

// Sizes and scale are made positive, so mirrored objects share a signature. A box folds the scale
// into its sizes: size 2 at scale 1 equals size 1 at scale 2.
std::vector<float> signatureOf(const Collider& c, const BodyEntry* body) {
    Vec3 s = absVec(c.transform().lossyScale());
    const Collider::ShapeKey k = c.shapeKey();
    switch (k.kind) {
        case 0:
            return {0, std::fabs(k.v[0]) * s.x, std::fabs(k.v[1]) * s.y, std::fabs(k.v[2]) * s.z};
        case 1:
            return {1, std::fabs(k.v[0]) * maxAbs(s)};
        case 2:
            return {2, std::fabs(k.v[0]), std::fabs(k.v[1]), k.v[2], s.x, s.y, s.z};
        case 3: {
            // Only a non-kinematic body needs the hull; a static or kinematic collider keeps its
            // triangles. The flag is in the signature, so switching a body's kinematic state
            // changes it.
            bool hull = body && !body->kinematic;
            return {3, float(k.version), s.x, s.y, s.z, hull ? 1.0f : 0.0f};
        }
        default:
            return {-1};
    }
}

void buildShape(ColliderEntry& ce) {
    const Collider& c = *ce.col;
    Vec3 s = absVec(c.transform().lossyScale());
    // meshShape appends to the vertex buffer, so an earlier mesh must be cleared out first.
    ce.meshArray.reset();
    ce.meshVertices.clear();
    ce.meshIndices.clear();
    const auto& sig = ce.signature;
    if (sig[0] == 0)
        ce.shape = boxShape(sig);
    else if (sig[0] == 1)
        ce.shape = std::make_unique<btSphereShape>(std::max(sig[1], 1e-4f));
    else if (sig[0] == 2)
        ce.shape = capsuleShape(static_cast<const CapsuleCollider&>(c), s);
    else if (sig[0] == 3)
        ce.shape = meshShape(ce, static_cast<const MeshCollider&>(c), s, sig[5] != 0);
    else
        ce.shape = std::make_unique<btEmptyShape>();
    // Leads from the Bullet shape back to its entry, so the entry must stay at this address while
    // the shape is in use.
    ce.shape->setUserPointer(&ce);
}

void shapeWorldPose(const Collider& c, Vec3& pos, Quat& rot) {
    const Transform& t = c.transform();
    pos = t.transformPoint(c.center);
    rot = t.rotation();
}

// Undoes the body's position and rotation but not its scale, which the shape already contains. For
// a body at (5, 0, 0) turned 90 degrees about z, a shape at (5, 2, 0) lands at (2, 0, 0).
// Normalizing removes the rounding drift of the quaternion product.
void poseInBody(const Collider& c, const Rigidbody& rb, Vec3& pos, Quat& rot) {
    Vec3 wp;
    Quat wr;
    shapeWorldPose(c, wp, wr);
    Quat br = rb.transform().rotation();
    Quat inv = br.inverse();
    pos = inv * (wp - rb.transform().position());
    rot = (inv * wr).normalized();
}

}  // namespace ardun
