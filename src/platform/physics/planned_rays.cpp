/*
 * Collects the active planners' rays into an array of answers and builds a hash table over it, by
 * which find() looks them up. Each plan() replaces the previous plan, and plannersMoved() compares
 * the planners with the state noted then.
 */
#include "platform/physics/planned_rays.hpp"

#include <algorithm>

#include "platform/core/component.hpp"

namespace ardun {

void PlannedRays::addPlanner(Component& planner) {
    auto* p = dynamic_cast<RayPlanner*>(&planner);
    if (!p) return;
    for (const Planner& known : planners_)
        if (known.planner == p && known.component.get() == &planner) return;
    planners_.push_back({Ref<Component>(&planner), p});
}

int PlannedRays::plan(bool castable, std::uint64_t epoch) {
    ready_ = false;
    planned_.clear();
    std::erase_if(planners_, [](const Planner& e) { return !e.component; });
    asked_ = castable;
    for (Planner& e : planners_) {
        e.asked = castable && e.component->isActiveAndEnabled();
        if (!e.asked) continue;
        e.planner->planRays(planned_);
        e.stamp = e.component->transform().hierarchyStamp();
    }
    const int n = int(planned_.size());
    if (n > capacity_) {
        // Nothing is copied over, as the loop below refills the ray of each entry in use.
        capacity_ = std::max(n, 2 * capacity_);
        answers_ = std::make_unique<RayAnswer[]>(capacity_);
    }
    count_ = n;
    for (int i = 0; i < n; ++i) {
        RayAnswer& a = answers_[i];
        a.origin = planned_[i].origin;
        a.direction = planned_[i].direction;
        a.maxDistance = planned_[i].maxDistance;
        a.hitTriggers = planned_[i].hitTriggers;
        // Without this, a reused entry would still count as answered, with the previous plan's
        // result.
        a.claim.reopen();
    }
    index();
    epoch_ = epoch;
    ready_ = true;
    return n;
}

bool PlannedRays::plannersMoved() const {
    if (!ready_ || !asked_) return false;
    for (const Planner& e : planners_) {
        const Component* c = e.component.get();
        const bool active = c && c->isActiveAndEnabled();
        // A destroyed planner that gave rays counts as moved; one inactive then and now does not.
        if (active != e.asked || (active && c->transform().hierarchyStamp() != e.stamp))
            return true;
    }
    return false;
}

void PlannedRays::index() {
    // At most half full, so find() always reaches a -1: 20 rays get 64 slots. The power of two
    // lets the mask wrap.
    size_t size = 16;
    while (size < 2 * size_t(count_)) size *= 2;
    table_.assign(size, -1);
    const std::uint32_t mask = std::uint32_t(size - 1);
    for (int i = 0; i < count_; ++i) {
        const RayAnswer& r = answers_[i];
        // Identical rays take separate slots, and find() meets the lowest index first.
        std::uint32_t at = hash(r.origin, r.direction, r.maxDistance) & mask;
        while (table_[at] >= 0) at = (at + 1) & mask;
        table_[at] = int(i);
    }
}

}  // namespace ardun
