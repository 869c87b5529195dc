/*
 * Gives the store screen a single named handler that loads the menu scene on "Close"; it holds no
 * state of its own.
 */
#include "menus/store_script.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "state/scene_names.hpp"

namespace ardun {

void StoreScript::StoreFunction(const std::string& ButtonClick) {
    if (ButtonClick == "Close") Runtime::get().loadScene(scenes::Menu);
}

void StoreScript::describe(TypeBuilder<StoreScript>& t) {
    t.handler("StoreFunction", &StoreScript::StoreFunction);
}

}  // namespace ardun
