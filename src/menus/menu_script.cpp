/*
 * Maps the menu's button names to scene changes and runs the quit panel, whose local y is the only
 * record of whether it is open. Start parks the panel, the back key toggles it in Update, and
 * QuitOn brings it in after a delay.
 */
#include "menus/menu_script.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "state/scene_names.hpp"

namespace ardun {

bool backKeyDown() {
    const Input& in = Input::current();
    return in.getKeyDown(Key::Escape) || in.getPadButtonDown(PadButton::B);
}

void MenuScript::placeQuitPanel(float y) {
    if (SceneObject* panel = QuitOBj.get()) panel->transform().setLocalPosition({0, y, 0});
}

void MenuScript::Start() { placeQuitPanel(kHiddenY); }

void MenuScript::Update() {
    SceneObject* panel = QuitOBj.get();
    if (!panel || !backKeyDown()) return;
    // The exact comparisons work because placeQuitPanel writes exactly 0 or kHiddenY. QuitOn waits
    // before it moves the panel, so the test on the next line still sees the hidden position and
    // the same key press does not close it again.
    if (panel->transform().localPosition().y == kHiddenY) StartCoroutine(QuitOn());
    if (panel->transform().localPosition().y == 0) placeQuitPanel(kHiddenY);
}

Routine MenuScript::QuitOn() {
    co_await waitSeconds(kQuitDelay);
    placeQuitPanel(0);
}

void MenuScript::MenuBTnActions(const std::string& Button) {
    if (Button == "Play") {
        Runtime::get().loadScene(scenes::LevelSelection);
    } else if (Button == "Settings") {
        Runtime::get().loadScene(scenes::Settings);
    } else if (Button == "Store") {
        Runtime::get().loadScene(scenes::Store);
    } else if (Button == "MoreGames") {
        openUrl(settings::get("MoreGamesUrl"));
    } else if (Button == "Yes") {
        Runtime::get().requestQuit();
    } else if (Button == "No") {
        placeQuitPanel(kHiddenY);
    }
}

void MenuScript::describe(TypeBuilder<MenuScript>& t) {
    t.field("QuitOBj", &MenuScript::QuitOBj).handler("MenuBTnActions", &MenuScript::MenuBTnActions);
}

}  // namespace ardun
