#include "menus/settings_script.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/present/audio_listener.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/url_opener.hpp"
#include "state/scene_names.hpp"

namespace ardun {

void SettingsScript::Start() {
    // The toggle starts from the sound as it is, so a game muted earlier in this run opens
    // the screen showing "off" and the first press turns the sound back on.
    SoundBool = AudioListener::globalVolume() == 0;
    showControls();
}

void SettingsScript::SettingsFunction(const std::string& Button) {
    if (Button == "Home") {
        Runtime::get().loadScene(scenes::Menu);
    } else if (Button == "Sound") {
        SoundBool = !SoundBool;
        SoundOnOffFun();
    } else if (Button == "MoreGames") {
        openUrl(settings::get("MoreGamesUrl"));
    }
}

void SettingsScript::showControls() {
    if (SceneObject* o = SoundOff.get()) o->setActive(!SoundBool);
    if (SceneObject* o = SoundOn.get()) o->setActive(SoundBool);
}

void SettingsScript::SoundOnOffFun() {
    showControls();
    AudioListener::setGlobalVolume(SoundBool ? 0.0f : 1.0f);
}

void SettingsScript::describe(TypeBuilder<SettingsScript>& t) {
    t.field("SoundOff", &SettingsScript::SoundOff)
        .field("SoundOn", &SettingsScript::SoundOn)
        .field("SoundBool", &SettingsScript::SoundBool)
        .method("SoundOnOffFun", &SettingsScript::SoundOnOffFun)
        .handler("SettingsFunction", &SettingsScript::SettingsFunction);
}

}  // namespace ardun
