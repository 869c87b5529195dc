/*
 * Counts pickups and reports a reached target through a key that Car reads at the points finish.
 * The count is static, so Start must clear it along with the key, or an earlier total could raise
 * the key again.
 */
#include "race/ontrig.hpp"

#include <string>

#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"
#include "state/keys.hpp"

namespace ardun {

void Ontrig::Start() {
    CollectedCount = 0;
    keys::CanLevelCompPonitsLevel.set(0);
}

void Ontrig::Update() {
    if (auto* t = CollectedObjetext.get()) t->text = std::to_string(CollectedCount);
    if (CollectedCount >= TargetCount) keys::CanLevelCompPonitsLevel.set(1);
}

void Ontrig::OnTriggerEnter(Collider& other) {
    SceneObject& obj = other.gameObject();
    if (obj.compareTag("Collectable")) {
        logLine("Collected");
        CollectedCount += 1;
        // Switched off so that it cannot be collected twice.
        obj.setActive(false);
    }
    // The tag sits on the trigger, but the prop to remove is its parent.
    if (obj.compareTag("Destroy"))
        if (SceneObject* prop = obj.parent()) prop->setActive(false);
}

void Ontrig::describe(TypeBuilder<Ontrig>& t) {
    t.field("CollectedObjetext", &Ontrig::CollectedObjetext)
        .field("TargetCount", &Ontrig::TargetCount);
}

}  // namespace ardun
