// The world's trigger and collision events: after each step the contact manifolds say which
// parties overlap or touch; pairs new since the step before enter or begin, pairs gone exit.
// Events go out once the step is over, trigger enters and exits first, each kind in the
// creation order of the parties involved. Private to src/platform/physics.
#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/core/collision.hpp"
#include "platform/core/ref.hpp"
#include "platform/physics/physics_internal.hpp"

namespace ardun {

class PhysicsEvents {
  public:
    // Takes this step's overlaps and contacts from the dispatcher's manifolds.
    void collect(btDispatcher& dispatcher);
    // Sends the events collected since the last delivery.
    void deliver();
    // Sends at once the exits queued for a collider that is going away.
    void flushExitsOf(Collider& c);
    // Forgets the pairs of a collider or body (by its serial, and a collider also as a
    // party's representative) that leaves the world; the exits of trigger pairs whose enter
    // went out are queued for the next delivery unless `silent`.
    void forget(std::uint64_t serial, const Collider* collider, bool silent);

  private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    struct TriggerPair {
        Ref<Collider> trigger;
        Ref<Collider> other;  // the party's representative collider
        Ref<Rigidbody> triggerBody, otherBody;
        bool delivered = false;
        bool seen = false;
    };
    struct ContactPair {
        bool seen = false;
    };
    struct TriggerEvent {
        bool enter = false;
        Key key;
        Ref<Collider> trigger, other;
        Ref<Rigidbody> triggerBody, otherBody;
    };
    struct CollisionSide {
        Ref<Collider> collider;
        Ref<Rigidbody> body;
    };
    struct CollisionEvent {
        CollisionSide a, b;
        Vec3 relativeVelocity;               // of b relative to a
        std::vector<ContactPoint> contacts;  // normals point from b toward a
    };
    // What one step's manifolds show, per pair of parties.
    struct TriggerSeen {
        ColliderEntry* trigger;
        ColliderEntry* other;
        float minDist;
    };
    struct ContactSeen {
        ColliderEntry* a;  // on the lower party
        ColliderEntry* b;
        float minDist;
        std::vector<ContactPoint> contacts;  // normals toward a
    };
    struct Seen {
        std::vector<std::pair<Key, TriggerSeen>> triggers;
        std::vector<std::pair<Key, ContactSeen>> contacts;
    };

    static void gather(btDispatcher& dispatcher, Seen& seen);
    void updateTriggers(const std::vector<std::pair<Key, TriggerSeen>>& seen);
    void updateContacts(std::vector<std::pair<Key, ContactSeen>>& seen);
    static TriggerEvent exitOf(const TriggerPair& p, const Key& key);
    static void sendExit(const TriggerEvent& e);

    std::map<Key, TriggerPair> triggerPairs_;
    std::map<Key, ContactPair> contactPairs_;
    std::vector<TriggerEvent> queuedExits_;  // from colliders and bodies that left the world
    std::vector<TriggerEvent> stepTriggers_;
    std::vector<CollisionEvent> stepCollisions_;
};

}  // namespace ardun
