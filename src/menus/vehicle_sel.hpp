// The vehicle selection: the five craft on a lit turntable, one at a time with its details,
// arrows to page through them, "Buy" for a locked one (when the coins are short, the store
// explains how to earn them) and "Select" for an owned one, which goes on through the
// loading screen to the selected level, or to the intro story the very first time.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/text.hpp"

namespace ardun {

class VehicleSel : public Component {
  public:
    std::vector<Ref<SceneObject>> Vehicles;  // index 0 = vehicle 1
    std::vector<Ref<SceneObject>> Details;   // indexed like Vehicles
    int CountForPlanet = 0;                  // the vehicle on show, 1..5
    Ref<SceneObject> LeftBtn;
    Ref<SceneObject> RightBtn;
    Ref<SceneObject> BuyBtn;
    Ref<SceneObject> SelectBtn;
    Ref<SceneObject> LockBtn;
    Ref<ui::Text> TotalScoreText;
    Ref<ui::Text> VehiclescoreText;

    void Start() override;
    void Update() override;
    // "Right", "Left", "BackBtn", "Select", "Buy", "TestDrive"; any other name does nothing.
    void VehSelFunction(const std::string& ButtonClick);
    void CamMoveFunction();
    void BuyBtnAction();

    // Vehicle n is owned: vehicle 1 always, the others by their key (a damaged value counts
    // as the nearer of owned and not owned).
    static bool owned(int n);

    static void describe(TypeBuilder<VehicleSel>& t);

  private:
    void showBalance();
    void followFocus();

    Ref<ui::FocusGroup> focus_;
};

// The coin balance; a damaged negative one counts as none.
int coinBalance();

}  // namespace ardun
