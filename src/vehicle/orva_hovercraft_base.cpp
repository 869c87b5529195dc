/*
 * Runs the physics step shared by the hover controllers, leaving Inputs and Engine to the derived
 * class. attachBody must find the Rigidbody before driveStep is used, since driveStep does not
 * check for it, whereas Stabilizer does nothing without one. The actual forces come from the hover
 * functions.
 */
#include "vehicle/orva_hovercraft_base.hpp"

#include "platform/physics/rigidbody.hpp"
#include "vehicle/hover_drive.hpp"
#include "vehicle/orva_hovercraft_tap_button.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"

namespace ardun {

void OrvaHovercraftBase::attachBody() {
    rigid = getComponent<Rigidbody>();
    if (rigid) {
        if (COM) rigid->setCenterOfMass(COM->localPosition());
        rigid->maxAngularVelocity = maximumAngularVelocity;
    }
    if (_controllerType == ControllerType::MobileUIController ||
        _controllerType == ControllerType::MobileTapController)
        MobileControllersInit();
}

void OrvaHovercraftBase::MobileControllersInit() {
    if (_controllerType == ControllerType::MobileUIController) {
        // The indices follow the order touchButtons fills: accelerate, reverse, left, right. A
        // missing button leaves its reference empty.
        auto b = hover::touchButtons<OrvaHovercraftUIButton>();
        accelerateButtonUI = b[0];
        reverseButtonUI = b[1];
        leftUI = b[2];
        rightUI = b[3];
    }
    if (_controllerType == ControllerType::MobileTapController) {
        auto b = hover::touchButtons<OrvaHovercraftTapButton>();
        accelerateButtonTap = b[0];
        reverseButtonTap = b[1];
        leftTap = b[2];
        rightTap = b[3];
    }
}

void OrvaHovercraftBase::FixedUpdate() {
    // Inputs run first so the engine works with this step's commands, and they are still read
    // while the engine is off.
    Inputs();
    if (engineRunning) {
        Engine();
        Stabilizer();
    }
}

void OrvaHovercraftBase::driveStep(bool thrust) {
    // Metres per second to km/h; maximumSpeed and the engine curve's axis use the same unit.
    speed = rigid->velocity().length() * 3.6f;
    // Reaching maximumSpeed cuts only the thrust, in reverse too; the turning torques below still
    // apply.
    if (speed < maximumSpeed && thrust)
        hover::addThrust(*rigid, motorTorque, gasInput, engineTorqueCurve.evaluate(speed));
    hover::addTurningTorques(*rigid, motorTorque, steerTorque, gasInput, steerInput, speed,
                             maximumSpeed);
}

void OrvaHovercraftBase::Stabilizer() {
    if (rigid) hover::addRightingTorque(*rigid, transform().up(), stability, reflection);
}

}  // namespace ardun
