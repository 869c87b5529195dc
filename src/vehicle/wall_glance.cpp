#include "vehicle/wall_glance.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/collision.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ardun {

namespace {

// Contacts whose normal is steeper than this are floors, not walls.
constexpr float kFloorNormalY = 0.7f;

}  // namespace

void WallGlance::describe(TypeBuilder<WallGlance>& t) {
    t.field("keepGlancing", &WallGlance::keepGlancing)
        .field("keepSquare", &WallGlance::keepSquare)
        .field("bounce", &WallGlance::bounce)
        .field("maxBounce", &WallGlance::maxBounce);
}

void WallGlance::Start() { body_ = getComponent<Rigidbody>(); }

void WallGlance::FixedUpdate() {
    if (body_) before_ = body_->velocity();
}

Vec3 WallGlance::glance(Vec3 v, Vec3 normal) const {
    const float into = -dot(v, normal);
    if (into <= 0) return v;  // moving away already
    const Vec3 along = v + normal * into;
    const float speed = v.length();
    const float steepness = speed > 0 ? std::clamp(into / speed, 0.0f, 1.0f) : 0.0f;
    const float keep = keepGlancing + (keepSquare - keepGlancing) * steepness;
    return along * keep + normal * std::min(into * bounce, maxBounce);
}

void WallGlance::OnCollisionEnter(const Collision& collision) {
    if (!body_ || collision.rigidbody || collision.contacts.empty()) return;
    if (collision.gameObject && collision.gameObject->compareTag("Ground")) return;
    Vec3 n{};
    for (const ContactPoint& c : collision.contacts) n = n + c.normal;
    n = {n.x, 0, n.z};
    const float flat = n.length();
    if (flat < 1e-4f) return;
    // A floor-like contact (a ramp, the top of a prop) is no wall.
    const Vec3 average = collision.contacts.front().normal;
    if (std::fabs(average.y) > kFloorNormalY) return;
    n = n * (1.0f / flat);

    const Vec3 v = glance(before_, n);
    body_->setVelocity({v.x, before_.y, v.z});
    // The nose turns along the wall, the way the craft now goes, so its thrust does not drive
    // it back into the wall.
    Vec3 flatV{v.x, 0, v.z};
    Vec3 fwd = transform().forward();
    fwd = {fwd.x, 0, fwd.z};
    if (flatV.length() > 1 && fwd.length() > 1e-3f && dot(fwd, n) < 0) {
        const float turn = std::atan2(cross(fwd, flatV).y, dot(fwd, flatV)) * 57.29578f;
        transform().setRotation(Quat::angleAxis(turn, Vec3::up()) * transform().rotation());
        body_->setAngularVelocity({});
    }
}

}  // namespace ardun
