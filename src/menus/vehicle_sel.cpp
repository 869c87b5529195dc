#include "menus/vehicle_sel.hpp"

#include <algorithm>

#include "menus/loading.hpp"
#include "menus/test_drive.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "state/keys.hpp"

namespace ardun {

int coinBalance() { return std::max(0, keys::TotalScore.get()); }

bool VehicleSel::owned(int n) {
    return n == 1 || (n <= kVehicleCount && vehicleBuyed(n).get() >= 1);
}

void VehicleSel::showBalance() {
    if (auto* t = TotalScoreText.get()) t->text = std::to_string(coinBalance());
}

void VehicleSel::Start() {
    showBalance();
    keys::IntroLevelDone.createIfMissing(0);
    keys::Vehicle1Buyed.createIfMissing(1);
    for (int n = 2; n <= kVehicleCount; ++n) vehicleBuyed(n).createIfMissing(0);
    // One delayed call per owned vehicle; they all run after the loop and show the last.
    for (int n = 1; n <= kVehicleCount; ++n)
        if (owned(n)) {
            CountForPlanet = n;
            Invoke("CamMoveFunction", 0.1f);
        }
    focus_.reset(findObjectOfType<ui::FocusGroup>());
    if (ui::FocusGroup* g = focus_.get()) {
        // Left and right page through the craft; up and down move between the buttons.
        g->onMove = [this](ui::FocusMove m) {
            if (m != ui::FocusMove::Left && m != ui::FocusMove::Right) return false;
            VehSelFunction(m == ui::FocusMove::Left ? "Left" : "Right");
            return true;
        };
    }
}

void VehicleSel::Update() {
    if (SceneObject* b = LeftBtn.get()) b->setActive(CountForPlanet >= 2);
    if (SceneObject* b = RightBtn.get()) b->setActive(CountForPlanet <= 4);
    const int n = CountForPlanet;
    if (n >= 1 && n <= kVehicleCount) {
        const bool locked = !owned(n);
        if (SceneObject* b = BuyBtn.get()) b->setActive(locked);
        if (SceneObject* b = SelectBtn.get()) b->setActive(!locked);
        if (SceneObject* b = LockBtn.get()) b->setActive(locked);
        if (auto* t = VehiclescoreText.get())
            t->text = locked ? std::to_string(vehiclePrice(n)) : "";
    }
    followFocus();
}

// The screen's main button follows the craft on show: "Select" on an owned one, "Buy" on a
// locked one, unless the player has moved the focus elsewhere.
void VehicleSel::followFocus() {
    ui::FocusGroup* g = focus_.get();
    SceneObject* buy = BuyBtn.get();
    SceneObject* select = SelectBtn.get();
    if (!g || !buy || !select) return;
    SceneObject* shown = buy->activeInHierarchy() ? buy : select;
    SceneObject* want = g->requested();
    if (!want || ((want == buy || want == select) && want != shown)) g->focus(shown);
}

void VehicleSel::CamMoveFunction() {
    if (CountForPlanet < 1 || CountForPlanet > kVehicleCount) return;
    for (size_t i = 0; i < size_t(kVehicleCount); ++i) {
        if (i < Vehicles.size())
            if (SceneObject* v = Vehicles[i].get()) v->setActive(false);
        if (i < Details.size())
            if (SceneObject* d = Details[i].get()) d->setActive(false);
    }
    const size_t shown = size_t(CountForPlanet - 1);
    if (shown < Vehicles.size())
        if (SceneObject* v = Vehicles[shown].get()) v->setActive(true);
    if (shown < Details.size())
        if (SceneObject* d = Details[shown].get()) d->setActive(true);
}

void VehicleSel::VehSelFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Right") {
        if (CountForPlanet > 4) return;
        ++CountForPlanet;
        Invoke("CamMoveFunction", 0.1f);
    } else if (ButtonClick == "Left") {
        if (CountForPlanet < 2) return;
        --CountForPlanet;
        Invoke("CamMoveFunction", 0.1f);
    } else if (ButtonClick == "BackBtn") {
        Runtime::get().loadScene(scenes::LevelSelection);
    } else if (ButtonClick == "Select") {
        // A damaged flag counts as the nearer of "seen" (1) and "not seen" (0).
        SceneObject* buy = BuyBtn.get();
        if (keys::IntroLevelDone.get() >= 1 && !(buy && buy->activeInHierarchy())) {
            keys::SelectedVehicleNo.set(CountForPlanet);
            Loading::LevelToLoad = levelSceneName(std::max(1, keys::SelectedLevel.get()));
            keys::IntroLevelDone.set(1);
            Runtime::get().loadScene(scenes::Loading);
        }
        if (keys::IntroLevelDone.get() <= 0) {
            keys::SelectedVehicleNo.set(CountForPlanet);
            Loading::LevelToLoad = std::string(scenes::IntroScene);
            keys::IntroLevelDone.set(1);
            Runtime::get().loadScene(scenes::Loading);
        }
    } else if (ButtonClick == "Buy") {
        Invoke("BuyBtnAction", 0.5f);
    } else if (ButtonClick == "TestDrive") {
        // Any craft may be tried, bought or not; the career's choice stays as it was.
        TestDrive::VehicleOnShow = CountForPlanet;
        Runtime::get().loadScene(scenes::TestDrive);
    }
}

void VehicleSel::BuyBtnAction() {
    const int n = CountForPlanet;
    if (n < 2 || n > kVehicleCount || owned(n)) return;
    if (coinBalance() >= vehiclePrice(n)) {
        vehicleBuyed(n).set(1);
        keys::TotalScore.set(coinBalance() - vehiclePrice(n));
        // Stay on the screen with the new balance; the next frame shows the craft as owned.
        showBalance();
    } else {
        // Too few coins: the store tells the player how to earn them.
        Runtime::get().loadScene(scenes::Store);
    }
}

void VehicleSel::describe(TypeBuilder<VehicleSel>& t) {
    t.field("Vehicles", &VehicleSel::Vehicles)
        .field("Details", &VehicleSel::Details)
        .field("CountForPlanet", &VehicleSel::CountForPlanet)
        .field("LeftBtn", &VehicleSel::LeftBtn)
        .field("RightBtn", &VehicleSel::RightBtn)
        .field("BuyBtn", &VehicleSel::BuyBtn)
        .field("SelectBtn", &VehicleSel::SelectBtn)
        .field("LockBtn", &VehicleSel::LockBtn)
        .field("TotalScoreText", &VehicleSel::TotalScoreText)
        .field("VehiclescoreText", &VehicleSel::VehiclescoreText)
        .method("CamMoveFunction", &VehicleSel::CamMoveFunction)
        .method("BuyBtnAction", &VehicleSel::BuyBtnAction)
        .handler("VehSelFunction", &VehicleSel::VehSelFunction);
}

}  // namespace ardun
