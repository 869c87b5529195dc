/*
 * Decides which side of a track volume the player came in from by the sign of a local z
 * coordinate, and shows or hides the warning object to match. An entry from behind also starts a
 * repeating call by name, which an entry from the front cancels.
 */
#include "race/side_detection.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"

namespace ardun {

namespace {

// Wrong-way counts above this reload the level.
constexpr int kWrongWayLimit = 34;

}  // namespace

void SideDetection::describe(TypeBuilder<SideDetection>& t) {
    t.field("levelName", &SideDetection::levelName)
        .field("WrongWayObj", &SideDetection::WrongWayObj)
        .field("wrongwaycount", &SideDetection::wrongwaycount)
        .method("CountWrongWay", &SideDetection::CountWrongWay);
}

void SideDetection::Start() {
    levelName = Runtime::get().activeSceneName();
    if (WrongWayObj) WrongWayObj->setActive(false);
}

void SideDetection::OnTriggerEnter(Collider& other) {
    SceneObject& entering = other.gameObject();
    if (entering.compareTag("Player")) {
        // In the volume's own space the sign does not depend on how the volume is turned in the
        // world. Exactly 0 changes nothing.
        const float z = transform().inverseTransformPoint(entering.transform().position()).z;
        if (z > 0) {
            if (WrongWayObj) WrongWayObj->setActive(false);
            wrongwaycount = 0;
            CancelInvoke("CountWrongWay");
        } else if (z < 0) {
            if (WrongWayObj) WrongWayObj->setActive(true);
            // The check keeps repeated entries from behind from starting the call again.
            if (!IsInvoking("CountWrongWay")) InvokeRepeating("CountWrongWay", 0, 1);
        }
    }
    // Outside the tag check, so it runs for other colliders too. The comparison is strict: 34
    // stays, 35 reloads.
    if (wrongwaycount > kWrongWayLimit) Runtime::get().loadScene(levelName);
}

// The counter is scene data and does not advance with time.
void SideDetection::CountWrongWay() {}

}  // namespace ardun
