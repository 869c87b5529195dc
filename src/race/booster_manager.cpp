/*
 * Turns the boost control's two handlers into one shared flag: the press writes 1 and the release
 * writes 0. Start clears the flag first, so a scene begins with boost off whatever value was left
 * in the key.
 */
#include "race/booster_manager.hpp"

#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "state/keys.hpp"

namespace ardun {

void BoosterManager::Start() { keys::UsingBooster.set(0); }

void BoosterManager::NitroFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Booster") {
        logLine("UsingBooster");
        keys::UsingBooster.set(1);
    }
}

void BoosterManager::NitroFunction1(const std::string& ButtonClick) {
    if (ButtonClick == "Booster") {
        logLine("NotUsing");
        keys::UsingBooster.set(0);
    }
}

void BoosterManager::describe(TypeBuilder<BoosterManager>& t) {
    t.handler("NitroFunction", &BoosterManager::NitroFunction)
        .handler("NitroFunction1", &BoosterManager::NitroFunction1);
}

}  // namespace ardun
