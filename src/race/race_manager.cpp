#include "race/race_manager.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "race/car.hpp"
#include "race/ref_helpers.hpp"
#include "race/start_manager.hpp"
#include "state/keys.hpp"
#include "state/scene_names.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {

namespace {

// The player's slot in carObjects.
constexpr size_t kPlayerSlot = 4;

}  // namespace

void RaceMAnager::describe(TypeBuilder<RaceMAnager>& t) {
    t.field("carObjects", &RaceMAnager::carObjects)
        .field("allCars", &RaceMAnager::allCars)
        .field("carOrder", &RaceMAnager::carOrder)
        .field("cr1", &RaceMAnager::cr1)
        .field("PlayerPosText", &RaceMAnager::PlayerPosText)
        .field("LapsText", &RaceMAnager::LapsText)
        .field("SpeedText", &RaceMAnager::SpeedText)
        .field("TimeLimit", &RaceMAnager::TimeLimit)
        .field("countDownSeconds", &RaceMAnager::countDownSeconds)
        .field("restSeconds", &RaceMAnager::restSeconds)
        .field("displaySeconds", &RaceMAnager::displaySeconds)
        .field("displayMinutes", &RaceMAnager::displayMinutes)
        .field("roundedRestSeconds", &RaceMAnager::roundedRestSeconds)
        .field("text", &RaceMAnager::text)
        .field("PlusTime", &RaceMAnager::PlusTime)
        .field("MinusTime", &RaceMAnager::MinusTime)
        .field("PauseObj", &RaceMAnager::PauseObj)
        .field("HasAi", &RaceMAnager::HasAi)
        .field("Health", &RaceMAnager::Health)
        .field("AiHealth", &RaceMAnager::AiHealth)
        .field("BossLevel", &RaceMAnager::BossLevel)
        .field("Vehicle1", &RaceMAnager::Vehicle1)
        .field("Vehicle2", &RaceMAnager::Vehicle2)
        .field("Vehicle3", &RaceMAnager::Vehicle3)
        .field("Vehicle4", &RaceMAnager::Vehicle4)
        .field("Vehicle5", &RaceMAnager::Vehicle5)
        .field("StartObj", &RaceMAnager::StartObj)
        .field("Finishobj", &RaceMAnager::Finishobj)
        .field("Startmanager", &RaceMAnager::Startmanager)
        .method("MakeStartOBjFalse", &RaceMAnager::MakeStartOBjFalse)
        .method("ControlAiCAr2", &RaceMAnager::ControlAiCAr2)
        .method("ControlAiCAr3", &RaceMAnager::ControlAiCAr3)
        .method("ControlAiCAr4", &RaceMAnager::ControlAiCAr4)
        .handler("PauseFunction", &RaceMAnager::PauseFunction);
}

std::string RaceMAnager::clockText(int minutes, int seconds) {
    return fmt::format("{:02}:{:02}", minutes, seconds);
}

void RaceMAnager::Start() {
    setActive(PauseObj, false);
    keys::LevelFailCond.set(0);
    switch (selectedVehicleNo()) {
        case 1:
            cr1 = Vehicle1;
            break;
        case 2:
            cr1 = Vehicle2;
            break;
        case 3:
            cr1 = Vehicle3;
            break;
        case 4:
            cr1 = Vehicle4;
            break;
        case 5:
            cr1 = Vehicle5;
            break;
        default:
            break;
    }
    if (HasAi) {
        // The player's slot must exist; a shorter list gets empty slots up to it.
        if (carObjects.size() <= kPlayerSlot) carObjects.resize(kPlayerSlot + 1);
        carObjects[kPlayerSlot] = cr1;
        allCars.assign(carObjects.size(), Ref<Car>());
        for (size_t i = 0; i < carObjects.size(); ++i)
            if (carObjects[i]) allCars[i].reset(carObjects[i]->getComponent<Car>());
    }
    setActive(Finishobj, false);
    Invoke("MakeStartOBjFalse", 25);
    keys::CanShowFinishObj.set(0);
}

void RaceMAnager::Update() {
    if (!Startmanager) Startmanager.reset(findObject("StartManager"));
    if (Health)
        if (auto* bar = Health->getComponent<ui::Image>())
            bar->fillAmount = keys::HealthOfPlayer.get();
    if (BossLevel && AiHealth)
        AiHealth->transform().setLocalScale(
            {static_cast<float>(keys::HealthOfAi.get()) * 0.01f, 1, 1});
    if (HasAi) rankCars();
    // The speed is in km/h (the published speed is m/s x 3.6), so the unit says so.
    setText(SpeedText,
            std::to_string(std::lround(OrvaHovercraftController::PresentSpeed)) + " km/h");
    if (keys::CanShowFinishObj.get() == 1) setActive(Finishobj, true);
}

// Each car's place is the number of cars ahead of it; every measure is taken once per frame.
// The display and the saved position are the player's true place in this frame's standings
// (a shared place counts as the better one), not merely whether the player leads.
void RaceMAnager::rankCars() {
    distances_.clear();
    for (const auto& car : allCars)
        if (Car* c = car.get()) distances_.push_back(c->GetDistance());
    if (distances_.empty()) return;
    size_t next = 0;
    int p = 0;
    int playerPlace = 0;
    for (const auto& car : allCars) {
        if (!car) continue;
        p = Car::positionAmong(distances_[next++], distances_);
        // A standings list shorter than the field grows to hold every position.
        if (carOrder.size() < static_cast<size_t>(p)) carOrder.resize(p);
        carOrder[p - 1] = car;
        if (car->compareTag("Player")) playerPlace = p;
    }
    setText(PlayerPosText, std::to_string(playerPlace ? playerPlace : p));
    setText(LapsText, std::to_string(Car::currentlp));
    if (playerPlace) keys::PlayerPosition.set(playerPlace);
}

void RaceMAnager::OnGUI() {
    const float t = static_cast<float>(Runtime::get().time().timeSinceLevelLoad);
    if (PlusTime) restSeconds = t + countDownSeconds;
    if (MinusTime) restSeconds = countDownSeconds - t;
    if (restSeconds <= 0) keys::LevelFailCond.set(1);
    roundedRestSeconds = static_cast<int>(std::ceil(restSeconds));
    displaySeconds = std::abs(roundedRestSeconds % 60);
    displayMinutes = std::abs(roundedRestSeconds / 60);
    // Formatted again only when the shown time changes: OnGUI runs more than once a frame.
    if (!clockValid_ || displayMinutes != clockMinutes_ || displaySeconds != clockSeconds_) {
        clock_ = clockText(displayMinutes, displaySeconds);
        clockMinutes_ = displayMinutes;
        clockSeconds_ = displaySeconds;
        clockValid_ = true;
    }
    text = clock_;
    setText(TimeLimit, text);
}

void RaceMAnager::MakeStartOBjFalse() { setActive(StartObj, false); }

void RaceMAnager::showControls(bool shown) {
    if (!Startmanager) return;
    auto* start = Startmanager->getComponent<StartManager>();
    if (!start) return;
    if (shown)
        start->ShowControls();
    else
        start->HideControls();
}

bool RaceMAnager::modalShowing() const {
    if (PauseObj && PauseObj->activeInHierarchy()) return true;
    if (!Startmanager) return false;
    const auto* start = Startmanager->getComponent<StartManager>();
    return start && start->ObjectiveObj && start->ObjectiveObj->activeInHierarchy();
}

void RaceMAnager::PauseFunction(const std::string& ButtonClick) {
    Runtime& rt = Runtime::get();
    if (ButtonClick == "Pause") {
        // The pause panel opens only over the running race: not over the objective panel,
        // whose closing would then start the race under "PAUSED", and not twice.
        if (modalShowing()) return;
        setActive(PauseObj, true);
        showControls(false);
        rt.setTimeScale(0);
    } else if (ButtonClick == "PauseClose") {
        setActive(PauseObj, false);
        showControls(true);
        rt.setTimeScale(1);
    } else if (ButtonClick == "PauseMG") {
        openUrl(settings::get("MoreGamesUrl"));
        logLine("MG");
        rt.setTimeScale(1);
    } else if (ButtonClick == "PauseRetry") {
        // Time runs again once the next scene is in: a load that fails leaves the race
        // paused under its panel, with the loader's one log line.
        logLine("Retry");
        rt.loadScene(rt.activeSceneName(), 1);
    } else if (ButtonClick == "PauseHome") {
        logLine("Home");
        rt.loadScene(scenes::Menu, 1);
    } else if (ButtonClick == "PauseQuit") {
        logLine("Quit");
        rt.requestQuit();
    }
}

void RaceMAnager::releaseCar(size_t index) {
    if (index >= carObjects.size() || !carObjects[index]) return;
    if (auto* controller = carObjects[index]->getComponent<OrvaHovercraftController>())
        controller->canControl = true;
}

void RaceMAnager::ControlAiCAr2() { releaseCar(1); }
void RaceMAnager::ControlAiCAr3() { releaseCar(2); }
void RaceMAnager::ControlAiCAr4() { releaseCar(3); }

}  // namespace ardun
