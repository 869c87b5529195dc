/*
 * Registers the driver and track components under the names scene files use, with the navigation
 * components put in place first.
 */
#include "ai/ai.hpp"

#include "platform/core/types.hpp"
#include "platform/nav/nav.hpp"

namespace ardun {

void registerAiComponents() {
    registerNavComponents();
    registerComponent<AiController>("AiController");
    registerComponent<AiController1>("AiController1");
    registerComponent<BrakeZone>("BrakeZone");
    registerComponent<LoopTrack>("LoopTrack");
}

}  // namespace ardun
