/*
 * Works out the world-space boxes of the collider shapes, ties colliders to their scene's
 * PhysicsWorld and registers their fields by name. Enabling a collider adds it to the world;
 * disabling or destroying it takes it out, but only while world_ is set, so a collider that is in
 * no world skips the call. The 3D shapes share two box helpers, while BoxCollider2D computes its
 * own corners and has its own add and remove calls.
 */
#include "platform/physics/collider.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ardun {

namespace {

// World box around local-space points of an object.
Bounds boundsOfPoints(const Transform& t, const Vec3* pts, size_t n) {
    // Without points there is no first one to start from, so the result is a zero-size box at the
    // object's position.
    if (n == 0) return Bounds{t.position(), {}};
    Vec3 lo = t.transformPoint(pts[0]), hi = lo;
    // Every point is transformed before the minimum and maximum are taken, so the box also fits a
    // rotated object.
    for (size_t i = 1; i < n; ++i) {
        Vec3 p = t.transformPoint(pts[i]);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // Bounds keeps centre and full size: corners at -1 and 3 on an axis give centre 1 and size 4.
    return Bounds{(lo + hi) * 0.5f, hi - lo};
}

Bounds boxBounds(const Transform& t, Vec3 c, Vec3 half) {
    Vec3 pts[8];
    // Bits 0, 1 and 2 of i pick the sign on x, y and z, so i = 5 is the corner (+x, -y, +z).
    for (int i = 0; i < 8; ++i)
        pts[i] =
            c + Vec3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
    return boundsOfPoints(t, pts, 8);
}

// A sphere stays round under uneven scale by taking the largest factor, sign ignored: scale (1,
// -3, 2) gives 3.
float maxAbsScale(const Transform& t) {
    Vec3 s = t.lossyScale();
    return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

}  // namespace

bool Bounds::contains(Vec3 p) const {
    Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// ---- Collider ----

Collider::~Collider() {
    // Covers a collider destroyed while still in a world, which would otherwise be left with a
    // dangling collider.
    if (world_) world_->removeCollider(*this, true);
}

// Searches the object itself first, then each parent. A disabled or inactive Rigidbody is passed
// over, so one higher up can take the collider; null means it is static.
Rigidbody* Collider::attachedRigidbody() const {
    for (const SceneObject* o = &gameObject(); o; o = o->parent())
        for (auto* rb : o->getComponents<Rigidbody>())
            if (rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

void Collider::OnEnable() { gameObject().scene()->service<PhysicsWorld>().addCollider(*this); }

void Collider::OnDisable() {
    if (world_) world_->removeCollider(*this, false);
}

// Either the scene or its physics world may be absent at this point, so both are looked up and
// tested.
void Collider::OnDestroy() {
    if (Scene* s = gameObject().scene())
        if (auto* w = s->findService<PhysicsWorld>()) w->flushExitsOf(*this);
}

void Collider::shapeChanged() {
    if (world_) world_->markChanged();
}

// ---- shapes ----

Bounds BoxCollider::bounds() const { return boxBounds(transform(), center, size * 0.5f); }

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    t.field<bool>("isTrigger", &BoxCollider::isTrigger)
        .field<Vec3>("center", &BoxCollider::center)
        .field("size", &BoxCollider::size);
}

// Radius 0.5 under scale (1, -3, 2) becomes 1.5, a box 3 wide on each axis.
Bounds SphereCollider::bounds() const {
    float r = std::fabs(radius) * maxAbsScale(transform());
    return Bounds{transform().transformPoint(center), Vec3{r, r, r} * 2.0f};
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    t.field<bool>("isTrigger", &SphereCollider::isTrigger)
        .field<Vec3>("center", &SphereCollider::center)
        .field("radius", &SphereCollider::radius);
}

Bounds CapsuleCollider::bounds() const {
    int axis = std::clamp(direction, 0, 2);
    Vec3 half{radius, radius, radius};
    // Half the height, but never less than the radius: radius 0.5 and height 2 give 1, while
    // height 0.4 gives 0.5, a sphere's box.
    float h = std::max(height * 0.5f, radius);
    (axis == 0 ? half.x : axis == 1 ? half.y : half.z) = h;
    return boxBounds(transform(), center, half);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    t.field<bool>("isTrigger", &CapsuleCollider::isTrigger)
        .field<Vec3>("center", &CapsuleCollider::center)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
}

// Both checks finish before anything is assigned, so a refused list leaves the mesh and its
// version as they were.
bool MeshCollider::setTriangles(std::vector<Vec3> vertices, std::vector<int> indices) {
    if (indices.size() % 3 != 0) {
        logLine("MeshCollider on " + gameObject().path() + ": " + std::to_string(indices.size()) +
                " indices do not make whole triangles; mesh not changed");
        return false;
    }
    for (int i : indices)
        if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
            logLine("MeshCollider on " + gameObject().path() + ": index " + std::to_string(i) +
                    " is outside the " + std::to_string(vertices.size()) +
                    " vertices; mesh not changed");
            return false;
        }
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    // The version is part of shapeKey(), which carries no vertices; without this step a new mesh
    // would have the same key as the old one.
    ++version_;
    shapeChanged();
    return true;
}

Bounds MeshCollider::bounds() const {
    // Without triangles the box has no size, even if vertices were given.
    if (indices_.empty()) return Bounds{transform().transformPoint(center), {}};
    return boundsOfPoints(transform(), vertices_.data(), vertices_.size());
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    t.field<bool>("isTrigger", &MeshCollider::isTrigger);
}

// ---- BoxCollider2D ----

BoxCollider2D::~BoxCollider2D() {
    if (world_) world_->remove2D(*this);
}

// The offset goes through the object's full transform, but the size takes only its scale, made
// positive so a mirrored object keeps min below max. Width 2 under x scale -3 reaches 3 to either
// side of the centre.
Vec2 BoxCollider2D::worldMin() const {
    Vec3 c = transform().transformPoint({offset.x, offset.y, 0});
    Vec3 s = transform().lossyScale();
    return {c.x - std::fabs(size.x * s.x) * 0.5f, c.y - std::fabs(size.y * s.y) * 0.5f};
}

Vec2 BoxCollider2D::worldMax() const {
    Vec3 c = transform().transformPoint({offset.x, offset.y, 0});
    Vec3 s = transform().lossyScale();
    return {c.x + std::fabs(size.x * s.x) * 0.5f, c.y + std::fabs(size.y * s.y) * 0.5f};
}

// Edges count as inside, so a point on the shared edge of two touching boxes overlaps both.
bool BoxCollider2D::overlapPoint(Vec2 p) const {
    Vec2 lo = worldMin(), hi = worldMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

void BoxCollider2D::OnEnable() { gameObject().scene()->service<PhysicsWorld>().add2D(*this); }

void BoxCollider2D::OnDisable() {
    if (world_) world_->remove2D(*this);
}

void BoxCollider2D::describe(TypeBuilder<BoxCollider2D>& t) {
    t.field("size", &BoxCollider2D::size).field("offset", &BoxCollider2D::offset);
}

}  // namespace ardun
