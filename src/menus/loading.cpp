/*
 * Advances a progress value on a timer and opens the next scene once it is full. Start sets the
 * timer going and makes sure a target exists, FillPercentage moves the bar and schedules
 * CallNextpage, and Update has the last word on the label.
 */
#include "menus/loading.hpp"

#include <cmath>

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/render/window.hpp"
#include "platform/ui/image.hpp"
#include "state/keys.hpp"

namespace ardun {

std::optional<std::string> Loading::LevelToLoad;

void Loading::Start() {
    setScreenSleepAllowed(false);
    InvokeRepeating("FillPercentage", 0.025f, 0.25f);
    TempBool = true;
    if (!LevelToLoad) LevelToLoad = std::string(scenes::Menu);
    keys::TotalScore.createIfMissing(0);
}

// The label takes the progress before this step and the bar the progress after it. From 0, the
// 23rd call passes full, as 22 * 0.045 is 0.99.
void Loading::FillPercentage() {
    // Float arithmetic and ties to even, as the labels' timing assumes (4.5 shows "4%").
    Temp1 = std::nearbyint(Temp * 100.0f);
    if (auto* t = PercentText.get()) t->text = std::to_string(int(Temp1)) + "%";
    if (Temp < 1) Temp += kStep;
    // At or past full: a bar that starts full moves on too, instead of waiting forever.
    if (Temp >= 1) {
        Temp = 1;
        // The timer keeps calling after the bar is full; the flag lets just the first such call
        // schedule the scene change.
        if (TempBool) {
            Invoke("CallNextpage", 0.2f);
            TempBool = false;
        }
    }
    if (SceneObject* o = FillingObj.get())
        if (auto* bar = o->getComponent<ui::Image>()) bar->fillAmount = Temp;
}

void Loading::Update() {
    if (Temp1 > 98)
        if (auto* t = PercentText.get()) t->text = "100%";
}

void Loading::CallNextpage() { Runtime::get().loadScene(*LevelToLoad); }

void Loading::describe(TypeBuilder<Loading>& t) {
    t.field("FillingObj", &Loading::FillingObj)
        .field("Temp", &Loading::Temp)
        .field("Temp1", &Loading::Temp1)
        .field("PercentText", &Loading::PercentText)
        .field("TempBool", &Loading::TempBool)
        .method("FillPercentage", &Loading::FillPercentage)
        .method("CallNextpage", &Loading::CallNextpage);
}

}  // namespace ardun
