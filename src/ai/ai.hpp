// The computer drivers.
#pragma once

#include "ai/ai_controller.hpp"
#include "ai/ai_controller1.hpp"
#include "ai/brake_zone.hpp"
#include "ai/loop_track.hpp"

namespace ardun {

// Makes AiController, AiController1, BrakeZone and LoopTrack known to scene files, with the
// navigation components they use (safe to call again).
void registerAiComponents();

}  // namespace ardun
