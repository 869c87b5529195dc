#include "vehicle/repair_pad.hpp"

#include "platform/core/types.hpp"
#include "platform/physics/collider.hpp"
#include "vehicle/orva_hovercraft_controller1.hpp"

namespace ardun {

void RepairPad::describe(TypeBuilder<RepairPad>& t) { t.field("repairs", &RepairPad::repairs); }

void RepairPad::OnTriggerEnter(Collider& other) {
    // The craft's collider may sit on a child of the object carrying the controller.
    for (SceneObject* o = &other.gameObject(); o; o = o->parent()) {
        if (auto* craft = o->getComponent<OrvaHovercraftController1>()) {
            craft->repairNow = true;
            ++repairs;
            return;
        }
    }
}

}  // namespace ardun
