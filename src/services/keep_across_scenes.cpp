/*
 * Marks its scene object on Awake so that loading another scene does not destroy it.
 */
#include "services/keep_across_scenes.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void KeepAcrossScenes::Awake() { Runtime::get().dontDestroyOnLoad(gameObject()); }

void KeepAcrossScenes::describe(TypeBuilder<KeepAcrossScenes>&) {}

}  // namespace ardun
