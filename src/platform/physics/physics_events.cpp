/*
 * Turns Bullet's contact manifolds into trigger and collision callbacks on components. collect()
 * boils a step's contact points down to one record per pair of parties, compares those with the
 * pairs remembered in triggerPairs_ and contactPairs_, and queues an event for each change.
 * deliver() later runs the callbacks, so game code does not run while pairs are compared. forget()
 * takes pairs out when a collider or body leaves the world. Queued events hold Refs, looked up
 * again at delivery, because a collider may be gone by then.
 */
#include "platform/physics/physics_events.hpp"

#include <algorithm>
#include <functional>
#include <iterator>

#include "platform/physics/ray_tests.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ardun {

namespace {

constexpr float kTouching = 1.0e-3f;  // a contact closer than this begins a collision

// Receivers of an event on one side: the collider's object and its body's object.
void sendToSide(Collider* c, Rigidbody* rb, const std::function<void(Component&)>& fn) {
    // The receivers are listed before the first call, since a callback may add or remove
    // components on these same objects.
    std::vector<Ref<Component>> receivers;
    SceneObject* objs[2] = {c ? &c->gameObject() : nullptr, rb ? &rb->gameObject() : nullptr};
    // A collider on its body's own object would otherwise have its components called twice.
    if (objs[1] == objs[0]) objs[1] = nullptr;
    for (SceneObject* o : objs)
        if (o && o->activeInHierarchy() && !o->destroyPending())
            for (Component* comp : o->getComponents<Component>()) receivers.emplace_back(comp);
    for (auto& ref : receivers) {
        Component* comp = ref.get();
        // Checked again just before each call: an earlier receiver may have disabled or destroyed
        // this one.
        if (comp && comp->isActiveAndEnabled() && !comp->gameObject().destroyPending()) fn(*comp);
    }
}

}  // namespace

PhysicsEvents::TriggerEvent PhysicsEvents::exitOf(const TriggerPair& p, const Key& key) {
    return TriggerEvent{false, key, p.trigger, p.other, p.triggerBody, p.otherBody};
}

void PhysicsEvents::sendExit(const TriggerEvent& e) {
    Collider* trig = e.trigger.get();
    Collider* other = e.other.get();
    // With either collider gone there is nothing to pass on, so neither side hears of the exit.
    if (!trig || !other) return;
    sendToSide(trig, e.triggerBody.get(), [other](Component& r) { r.OnTriggerExit(*other); });
    sendToSide(other, e.otherBody.get(), [trig](Component& r) { r.OnTriggerExit(*trig); });
}

void PhysicsEvents::forget(std::uint64_t serial, const Collider* collider, bool silent) {
    for (auto it = triggerPairs_.begin(); it != triggerPairs_.end();) {
        // A collider on a body is not in the key as the other party, only its body is. If trigger
        // 7 overlaps body 3 through collider 5, the key is (7, 3), and removing collider 5 matches
        // by pointer alone. Should another collider of body 3 still overlap, the next step enters
        // the pair anew.
        const bool involved = it->first.first == serial || it->first.second == serial ||
                              (collider && it->second.other.ptrUnchecked() == collider);
        if (!involved) {
            ++it;
            continue;
        }
        // A pair whose enter is still waiting goes without an exit; deliver() then drops that
        // enter because the pair is no longer in the map.
        if (!silent && it->second.delivered) queuedExits_.push_back(exitOf(it->second, it->first));
        it = triggerPairs_.erase(it);
    }
    for (auto it = contactPairs_.begin(); it != contactPairs_.end();)
        if (it->first.first == serial || it->first.second == serial)
            it = contactPairs_.erase(it);
        else
            ++it;
}

void PhysicsEvents::flushExitsOf(Collider& c) {
    // Moved to a list of its own before sending, as a callback that removes another collider can
    // add to queuedExits_ through forget(). Only exits forget() has already queued are found here,
    // so the removal has to come first.
    std::vector<TriggerEvent> now;
    for (auto it = queuedExits_.begin(); it != queuedExits_.end();) {
        if (it->trigger.get() == &c || it->other.get() == &c) {
            now.push_back(std::move(*it));
            it = queuedExits_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& e : now) sendExit(e);
}

void PhysicsEvents::collect(btDispatcher& dispatcher) {
    // Holds raw entry pointers, so it lives for this call only; the pairs and events kept
    // afterwards hold Refs.
    Seen seen;
    gather(dispatcher, seen);
    updateTriggers(seen.triggers);
    updateContacts(seen.contacts);
}

// A step has a handful of each: kept in plain lists, looked through, then put in key order
// for the events.
void PhysicsEvents::gather(btDispatcher& dispatcher, Seen& seen) {
    auto entryFor = [](auto& list, const Key& k) {
        return std::find_if(list.begin(), list.end(), [&k](const auto& e) { return e.first == k; });
    };
    auto noteTrigger = [&](ColliderEntry* t, ColliderEntry* o, float d) {
        // The trigger counts by itself, the other side by its party. Colliders 5 and 6 of body 2
        // inside trigger 4 both give (4, 2), hence a single enter.
        Key k{t->serial, partyOf(*o)};
        auto it = entryFor(seen.triggers, k);
        if (it == seen.triggers.end()) {
            seen.triggers.push_back({k, TriggerSeen{t, o, d}});
            return;
        }
        it->second.minDist = std::min(it->second.minDist, d);
        // The lowest serial stands for the party, whatever order the manifolds come in.
        if (o->serial < it->second.other->serial) it->second.other = o;
    };
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(i);
        int count = pm->getNumContacts();
        if (count == 0) continue;
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& pt = pm->getContactPoint(j);
            ColliderEntry* c0 = resolve(pm->getBody0(), pt.m_index0);
            ColliderEntry* c1 = resolve(pm->getBody1(), pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            float d = pt.getDistance();
            if (c0->trigger || c1->trigger) {
                // Two bodiless triggers 4 and 9 make two pairs, (4, 9) and (9, 4), one for each in
                // the trigger's role.
                if (c0->trigger) noteTrigger(c0, c1, d);
                if (c1->trigger) noteTrigger(c1, c0, d);
                continue;
            }
            std::uint64_t p0 = partyOf(*c0), p1 = partyOf(*c1);
            // Colliders of the same body do not collide with each other.
            if (p0 == p1) continue;
            // The lower party is always a, so a pair has one key whichever way round Bullet lists
            // it. With parties 8 and 3, c1 becomes a and the normal is turned to point toward it.
            bool swap = p1 < p0;
            ColliderEntry* a = swap ? c1 : c0;
            ColliderEntry* b = swap ? c0 : c1;
            // Bullet's normal on B points from B toward A.
            Vec3 nrm = fromBt(pt.m_normalWorldOnB);
            if (swap) nrm = -nrm;
            Vec3 pos = fromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            Key k{std::min(p0, p1), std::max(p0, p1)};
            auto it = entryFor(seen.contacts, k);
            if (it == seen.contacts.end()) {
                seen.contacts.push_back({k, ContactSeen{a, b, d, {}}});
                it = seen.contacts.end() - 1;
            } else {
                ContactSeen& cs = it->second;
                cs.minDist = std::min(cs.minDist, d);
                if (a->serial < cs.a->serial) cs.a = a;
                if (b->serial < cs.b->serial) cs.b = b;
            }
            it->second.contacts.push_back(ContactPoint{pos, nrm});
        }
    }
    auto byKey = [](const auto& x, const auto& y) { return x.first < y.first; };
    std::sort(seen.triggers.begin(), seen.triggers.end(), byKey);
    std::sort(seen.contacts.begin(), seen.contacts.end(), byKey);
}

// New overlaps enter, vanished ones exit (only those whose enter went out).
void PhysicsEvents::updateTriggers(const std::vector<std::pair<Key, TriggerSeen>>& seen) {
    for (auto& [k, p] : triggerPairs_) p.seen = false;
    for (auto& [k, s] : seen) {
        auto it = triggerPairs_.find(k);
        if (it != triggerPairs_.end()) {
            it->second.seen = true;
            continue;
        }
        // Bullet also reports points across a small gap. A new pair has to touch or overlap to
        // enter, while a known one stays as long as any point is reported, so it does not flicker
        // at the edge.
        if (s.minDist > 0) continue;
        TriggerPair p;
        p.trigger.reset(s.trigger->col);
        p.other.reset(s.other->col);
        if (s.trigger->body) p.triggerBody.reset(s.trigger->body->rb);
        if (s.other->body) p.otherBody.reset(s.other->body->rb);
        p.seen = true;
        // Built before the pair is moved into the map below, which would leave its Refs moved
        // from.
        stepTriggers_.push_back(
            TriggerEvent{true, k, p.trigger, p.other, p.triggerBody, p.otherBody});
        triggerPairs_.emplace(k, std::move(p));
    }
    std::vector<TriggerEvent> exits;
    for (auto it = triggerPairs_.begin(); it != triggerPairs_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        if (it->second.delivered) exits.push_back(exitOf(it->second, it->first));
        it = triggerPairs_.erase(it);
    }
    // Exits go ahead of the enters queued above.
    stepTriggers_.insert(stepTriggers_.begin(), exits.begin(), exits.end());
}

// A pair that starts touching begins a collision.
void PhysicsEvents::updateContacts(std::vector<std::pair<Key, ContactSeen>>& seen) {
    for (auto& [k, p] : contactPairs_) p.seen = false;
    for (auto& [k, s] : seen) {
        auto it = contactPairs_.find(k);
        if (it != contactPairs_.end()) {
            it->second.seen = true;
            continue;
        }
        // The pair is not stored yet, so it is tried again next step: a gap of 0.01 waits, one of
        // 0.0005 begins the collision.
        if (s.minDist > kTouching) continue;
        contactPairs_.emplace(k, ContactPair{true});
        CollisionEvent e;
        e.a.collider.reset(s.a->col);
        e.b.collider.reset(s.b->col);
        if (s.a->body) e.a.body.reset(s.a->body->rb);
        if (s.b->body) e.b.body.reset(s.b->body->rb);
        Vec3 at = s.contacts.front().point;
        // Uses the velocities saved before the step, since the solver has already changed the
        // current ones. A falling at (0, -5, 0) without spin onto a static B gives (0, 5, 0). A
        // collider without a body counts as still.
        auto velocityAt = [at](const BodyEntry* be) {
            if (!be) return Vec3{};
            return be->preVel + cross(be->preAngVel, at - be->preCom);
        };
        e.relativeVelocity = velocityAt(s.b->body) - velocityAt(s.a->body);
        // Empties the step's list, so the first point has to be read before this.
        e.contacts = std::move(s.contacts);
        stepCollisions_.push_back(std::move(e));
    }
    // Parted contacts are dropped without an event; touching again begins a new collision.
    for (auto it = contactPairs_.begin(); it != contactPairs_.end();)
        if (it->second.seen)
            ++it;
        else
            it = contactPairs_.erase(it);
}

void PhysicsEvents::deliver() {
    // The queues are emptied into locals first: exits that callbacks cause through forget() wait
    // for the next delivery instead of changing a list being walked.
    std::vector<TriggerEvent> triggers = std::move(queuedExits_);
    queuedExits_.clear();
    triggers.insert(triggers.end(), std::make_move_iterator(stepTriggers_.begin()),
                    std::make_move_iterator(stepTriggers_.end()));
    stepTriggers_.clear();
    std::vector<CollisionEvent> collisions = std::move(stepCollisions_);
    stepCollisions_.clear();

    for (auto& e : triggers) {
        Collider* trig = e.trigger.get();
        Collider* other = e.other.get();
        if (!trig || !other) continue;
        if (!e.enter) {
            sendExit(e);
            continue;
        }
        // Skip an enter whose pair left the world before its turn came.
        auto it = triggerPairs_.find(e.key);
        // The delivered test also drops a repeated enter, queued when a pair parted and met again
        // between two deliveries.
        if (it == triggerPairs_.end() || it->second.delivered) continue;
        // Set before the callbacks, so that if one of them removes a collider, forget() queues the
        // matching exit. The iterator may be invalid after them.
        it->second.delivered = true;
        sendToSide(trig, e.triggerBody.get(), [other](Component& r) { r.OnTriggerEnter(*other); });
        sendToSide(other, e.otherBody.get(), [trig](Component& r) { r.OnTriggerEnter(*trig); });
    }
    for (auto& e : collisions) {
        Collider* ca = e.a.collider.get();
        Collider* cb = e.b.collider.get();
        if (!ca || !cb) continue;
        auto make = [](Collider* other, Rigidbody* otherBody, Vec3 rel,
                       const std::vector<ContactPoint>& pts, bool flip) {
            Collision c;
            c.collider = other;
            c.rigidbody = otherBody;
            c.gameObject = &other->gameObject();
            c.transform = &other->transform();
            c.relativeVelocity = rel;
            c.contacts = pts;
            if (flip)
                for (auto& p : c.contacts) p.normal = -p.normal;
            return c;
        };
        // Each side is told of the other. Velocity and normals are stored from A's view and
        // negated for B, so the normals point toward whoever receives them.
        Collision forA = make(cb, e.b.body.get(), e.relativeVelocity, e.contacts, false);
        sendToSide(ca, e.a.body.get(), [&forA](Component& r) { r.OnCollisionEnter(forA); });
        // A's receivers may have destroyed either collider, so both are looked up again.
        if (!(ca = e.a.collider.get()) || !(cb = e.b.collider.get())) continue;
        Collision forB = make(ca, e.a.body.get(), -e.relativeVelocity, e.contacts, true);
        sendToSide(cb, e.b.body.get(), [&forB](Component& r) { r.OnCollisionEnter(forB); });
    }
}

}  // namespace ardun
