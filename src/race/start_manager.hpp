// Opens every race: freezes the game behind the objective panel, then, once the panel is
// closed, shows the controls and counts 3-2-1-Go before releasing the vehicles.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/types_fwd.hpp"

namespace ardun {

namespace ui {
class Image;
}  // namespace ui

class StartManager : public Component {
  public:
    Ref<SceneObject> Three;
    Ref<SceneObject> Two;
    Ref<SceneObject> One;
    Ref<SceneObject> Go;
    bool AiLevel = false;
    std::vector<Ref<SceneObject>> AiVehicles;
    Ref<Transform> Vehicle1;
    Ref<Transform> Vehicle2;
    Ref<Transform> Vehicle3;
    Ref<Transform> Vehicle4;
    Ref<Transform> Vehicle5;
    Ref<SceneObject> ObjectiveObj;
    Ref<ui::Image> LeftBtn;
    Ref<ui::Image> RightBtn;
    Ref<ui::Image> GasBtn;
    Ref<ui::Image> ReverseBtn;
    Ref<ui::Image> Energy1;
    Ref<ui::Image> Energy2;
    Ref<SceneObject> Obj1;
    Ref<SceneObject> Obj2;
    Ref<SceneObject> Obj3;

    static void describe(TypeBuilder<StartManager>& t);

    void Start() override;

    void StartManagerFun(const std::string& ButtonClick);
    void MakeTwoTrue();
    void MakeOneTrue();
    void MakeGoTrue();
    void MakeGoFalse();

    // The driving controls as a group: the six control images and the optional objects.
    // The pause menu hides and shows them too.
    void HideControls();
    void ShowControls();

  private:
    void setControlsShown(bool shown);
    // The player's vehicle numbered by "SelectedVehicleNo", or empty.
    Ref<Transform> selectedVehicle() const;
};

}  // namespace ardun
