/*
 * Runs the start of a race as a timed sequence. Start stops game time, switches on the chosen
 * vehicle and hides the controls. The "ObjectiveClose" click then restores time, shows the
 * controls and queues four calls by name that swap the countdown objects. The vehicles get
 * canControl in the third of those calls, together with the Go object.
 */
#include "race/start_manager.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/ui/image.hpp"
#include "race/ref_helpers.hpp"
#include "state/keys.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

namespace {

// An object without the controller is left as it is.
void release(SceneObject& vehicle) {
    if (auto* controller = vehicle.getComponent<OrvaHovercraftController>())
        controller->canControl = true;
}

}  // namespace

void StartManager::describe(TypeBuilder<StartManager>& t) {
    t.field("Three", &StartManager::Three)
        .field("Two", &StartManager::Two)
        .field("One", &StartManager::One)
        .field("Go", &StartManager::Go)
        .field("AiLevel", &StartManager::AiLevel)
        .field("AiVehicles", &StartManager::AiVehicles)
        .field("Vehicle1", &StartManager::Vehicle1)
        .field("Vehicle2", &StartManager::Vehicle2)
        .field("Vehicle3", &StartManager::Vehicle3)
        .field("Vehicle4", &StartManager::Vehicle4)
        .field("Vehicle5", &StartManager::Vehicle5)
        .field("ObjectiveObj", &StartManager::ObjectiveObj)
        .field("LeftBtn", &StartManager::LeftBtn)
        .field("RightBtn", &StartManager::RightBtn)
        .field("GasBtn", &StartManager::GasBtn)
        .field("ReverseBtn", &StartManager::ReverseBtn)
        .field("Energy1", &StartManager::Energy1)
        .field("Energy2", &StartManager::Energy2)
        .field("Obj1", &StartManager::Obj1)
        .field("Obj2", &StartManager::Obj2)
        .field("Obj3", &StartManager::Obj3)
        .method("MakeTwoTrue", &StartManager::MakeTwoTrue)
        .method("MakeOneTrue", &StartManager::MakeOneTrue)
        .method("MakeGoTrue", &StartManager::MakeGoTrue)
        .method("MakeGoFalse", &StartManager::MakeGoFalse)
        .handler("StartManagerFun", &StartManager::StartManagerFun);
}

// A number outside 1 to 5 gives an empty reference, so callers must test the result before using
// it.
Ref<Transform> StartManager::selectedVehicle() const {
    switch (selectedVehicleNo()) {
        case 1:
            return Vehicle1;
        case 2:
            return Vehicle2;
        case 3:
            return Vehicle3;
        case 4:
            return Vehicle4;
        case 5:
            return Vehicle5;
        default:
            return {};
    }
}

void StartManager::Start() {
    Runtime::get().setTimeScale(0);
    keys::CanNitroFill.set(0);
    // Only the chosen vehicle is switched on; the others keep the state the scene gave them.
    if (auto vehicle = selectedVehicle()) vehicle->gameObject().setActive(true);
    HideControls();
}

void StartManager::StartManagerFun(const std::string& ButtonClick) {
    // Clicks with another name must not start the countdown.
    if (ButtonClick != "ObjectiveClose") return;
    keys::CanNitroFill.set(1);
    Runtime::get().setTimeScale(1);
    setActive(ObjectiveObj, false);
    setActive(Three, true);
    // All four delays count from this moment, not from one another: Two replaces Three at 1 s, One
    // follows at 2, Go at 3, and Go disappears at 4.
    Invoke("MakeTwoTrue", 1);
    Invoke("MakeOneTrue", 2);
    Invoke("MakeGoTrue", 3);
    Invoke("MakeGoFalse", 4);
    ShowControls();
}

void StartManager::MakeTwoTrue() {
    setActive(Three, false);
    setActive(Two, true);
}

void StartManager::MakeOneTrue() {
    setActive(Two, false);
    setActive(One, true);
}

void StartManager::MakeGoTrue() {
    setActive(One, false);
    setActive(Go, true);
    // Computer-driven vehicles are released only where AiLevel is set, and empty slots in the list
    // are skipped.
    if (AiLevel)
        for (const auto& ai : AiVehicles)
            if (ai) release(*ai);
    // The selection is looked up again, not remembered from Start, so it must not change in
    // between or a different vehicle would be released.
    if (auto vehicle = selectedVehicle()) release(vehicle->gameObject());
}

void StartManager::MakeGoFalse() { setActive(Go, false); }

void StartManager::HideControls() { setControlsShown(false); }

void StartManager::ShowControls() { setControlsShown(true); }

// Images are switched by their enabled flag, the other objects by their active state. The lists
// hold pointers to the members, so no reference is copied.
void StartManager::setControlsShown(bool shown) {
    for (const Ref<ui::Image>* image :
         {&LeftBtn, &RightBtn, &GasBtn, &ReverseBtn, &Energy1, &Energy2})
        if (*image) (*image)->setEnabled(shown);
    for (const Ref<SceneObject>* o : {&Obj1, &Obj2, &Obj3}) setActive(*o, shown);
}

}  // namespace ardun
