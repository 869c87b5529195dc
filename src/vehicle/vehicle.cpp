/*
 * Ties the vehicle's component classes to the type names that scene files use for them. The one
 * function here has to run before a scene that names these components is loaded, since the names
 * mean nothing to the loader until then. It creates no component itself.
 */
#include "vehicle/vehicle.hpp"

#include "platform/core/types.hpp"
#include "vehicle/hull_lean.hpp"
#include "vehicle/input_hint.hpp"
#include "vehicle/orva_create_audio_source.hpp"
#include "vehicle/orva_flying_tower.hpp"
#include "vehicle/orva_hovercraft_animator.hpp"
#include "vehicle/orva_hovercraft_camera.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"
#include "vehicle/orva_hovercraft_controller1.hpp"
#include "vehicle/orva_hovercraft_mobile_buttons.hpp"
#include "vehicle/orva_hovercraft_tap_button.hpp"
#include "vehicle/orva_hovercraft_ui_button.hpp"
#include "vehicle/race_craft_life.hpp"
#include "vehicle/repair_pad.hpp"
#include "vehicle/touch_only.hpp"
#include "vehicle/wall_glance.hpp"

namespace ardun {

// The string, not the class name, is what a scene or prefab writes, as in "type":
// "OrvaHovercraftController". A class can be renamed freely while its string stays; changing a
// string breaks the files that use it. A new component needs its header above and a line here.
void registerVehicleComponents() {
    registerComponent<OrvaHovercraftController>("OrvaHovercraftController");
    registerComponent<OrvaHovercraftController1>("OrvaHovercraftController1");
    registerComponent<OrvaCreateAudioSource>("OrvaCreateAudioSource");
    registerComponent<OrvaHovercraftAnimator>("OrvaHovercraftAnimator");
    registerComponent<OrvaFlyingTower>("OrvaFlyingTower");
    registerComponent<OrvaHovercraftUIButton>("OrvaHovercraftUIButton");
    registerComponent<OrvaHovercraftTapButton>("OrvaHovercraftTapButton");
    registerComponent<OrvaHovercraftMobileButtons>("OrvaHovercraftMobileButtons");
    registerComponent<OrvaHovercraftCamera>("OrvaHovercraftCamera");
    registerComponent<HullLean>("HullLean");
    registerComponent<TouchOnly>("TouchOnly");
    registerComponent<InputHint>("InputHint");
    registerComponent<WallGlance>("WallGlance");
    registerComponent<EnginePitch>("EnginePitch");
    registerComponent<DustTrail>("DustTrail");
    registerComponent<WallSparks>("WallSparks");
    registerComponent<BoostFlame>("BoostFlame");
    registerComponent<BlobShadow>("BlobShadow");
    registerComponent<RepairPad>("RepairPad");
}

}  // namespace ardun
