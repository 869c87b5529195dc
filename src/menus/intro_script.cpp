/*
 * Types the story into HelpText from a coroutine while a timer, begun in the same Start, switches
 * to the loading scene. The two don't wait for each other, so a long letterPause means the story
 * is cut short.
 */
#include "menus/intro_script.hpp"

#include "menus/loading.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/ui/canvas.hpp"
#include "state/keys.hpp"

namespace ardun {

const std::string IntroScript::kStory =
    "Moon Ardun is a rogue desert in andromeda galaxy\n"
    "ruled by ZETHA and his alies you have to race them\n"
    "in traction pods to defeat ZETHA and take control\n"
    "over the moon.";

void IntroScript::Start() {
    ui::GUIText* text = HelpText.get();
    // Integer division: a 1920-wide screen gives size 38.
    if (text) text->fontSize = int(ui::uiScreenSize().x) / 50;
    message = kStory;
    if (text) text->text.clear();
    StartCoroutine(TypeText());
    // Found by name, so the string must match the method registered in describe.
    Invoke("CallnextLevel", kHandOverSeconds);
}

Routine IntroScript::TypeText() {
    for (size_t i = 0; i < message.size();) {
        // One character at a time: a UTF-8 sequence goes in whole.
        size_t n = 1;
        // Continuation bytes start with bits 10, so a two-byte character gives n = 2.
        while (i + n < message.size() &&
               (static_cast<unsigned char>(message[i + n]) & 0xC0) == 0x80)
            ++n;
        // Fetched anew for each character, since the text may vanish between waits.
        if (ui::GUIText* text = HelpText.get()) text->text += message.substr(i, n);
        i += n;
        co_await nextFrame();
        co_await waitSeconds(letterPause);
    }
}

void IntroScript::CallnextLevel() {
    Loading::LevelToLoad = levelSceneName(1);
    keys::IntroLevelDone.set(1);
    Runtime::get().loadScene(scenes::Loading);
}

void IntroScript::describe(TypeBuilder<IntroScript>& t) {
    t.field("message", &IntroScript::message)
        .field("HelpText", &IntroScript::HelpText)
        .field("letterPause", &IntroScript::letterPause)
        .method("CallnextLevel", &IntroScript::CallnextLevel);
}

}  // namespace ardun
