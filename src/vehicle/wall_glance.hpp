// Makes a craft glance off walls and props instead of sticking to them. A hover craft has no
// wheels to steer it away: left to the solver, its thrust keeps its nose in the wall and
// friction stops it dead on any steep hit. At the start of a hit on something solid that does
// not move, the craft keeps its speed along the wall less a share that grows with the angle
// of the hit, bounces off a little, and turns its nose along the wall.
#pragma once

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types.hpp"

namespace ardun {

class Rigidbody;

class WallGlance : public Component {
  public:
    float keepGlancing = 0.9f;  // share of the speed along the wall kept from a shallow hit
    float keepSquare = 0.6f;    // the share kept from a square-on hit
    float bounce = 0.25f;       // share of the speed into the wall that comes back out
    float maxBounce = 4;        // m/s

    static void describe(TypeBuilder<WallGlance>& t);

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;

    // The velocity after glancing off a wall whose face points along `normal` (horizontal,
    // unit length, toward the craft), for a velocity `v` before the hit.
    Vec3 glance(Vec3 v, Vec3 normal) const;

  private:
    Ref<Rigidbody> body_;
    Vec3 before_{};  // velocity before this step's contacts
};

}  // namespace ardun
