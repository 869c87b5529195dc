/*
 * Finds the box a ray enters first by clipping the ray to each active box's x and y extents and
 * keeping the smallest entry distance.
 */
#include "platform/physics/picking_2d.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.hpp"

namespace ardun {

BoxCollider2D* pick2D(const std::vector<BoxCollider2D*>& boxes, Vec2 origin, Vec2 direction,
                      float maxDistance) {
    float len = direction.length();
    // Unit length makes the slab distances comparable with maxDistance: (3, 4) becomes (0.6, 0.8).
    Vec2 d = len > 1e-9f ? direction * (1.0f / len) : Vec2{};
    BoxCollider2D* best = nullptr;
    float bestT = 0, bestZ = 0;
    for (BoxCollider2D* b : boxes) {
        if (!b->isActiveAndEnabled()) continue;
        Vec2 lo = b->worldMin(), hi = b->worldMax();
        // Slab test along the ray; a zero direction tests the origin only.
        float t0 = 0, t1 = len > 1e-9f ? maxDistance : 0;
        bool miss = false;
        for (int axis = 0; axis < 2 && !miss; ++axis) {
            float o = axis == 0 ? origin.x : origin.y;
            float dd = axis == 0 ? d.x : d.y;
            float l = axis == 0 ? lo.x : lo.y, h = axis == 0 ? hi.x : hi.y;
            if (std::fabs(dd) < 1e-12f) {
                // A ray parallel to this axis never crosses its two sides, so the origin must
                // already lie between them.
                miss = o < l || o > h;
            } else {
                float a = (l - o) / dd, c = (h - o) / dd;
                if (a > c) std::swap(a, c);
                t0 = std::max(t0, a);
                t1 = std::min(t1, c);
                miss = t0 > t1;
            }
        }
        if (miss) continue;
        float z = b->transform().position().z;
        // Boxes around the origin all tie at t0 = 0, so z decides; >= lets the later box win equal
        // z.
        if (!best || t0 < bestT || (t0 == bestT && z >= bestZ)) {
            best = b;
            bestT = t0;
            bestZ = z;
        }
    }
    return best;
}

}  // namespace ardun
