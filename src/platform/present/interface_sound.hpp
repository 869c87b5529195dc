// Short sounds of the interface itself (a button's click), heard at the listener's head on
// the active audio device, so the game's sound setting mutes them like everything else.
#pragma once

#include <string_view>

namespace ardun {

// Plays a synthesized clip by name ("click"); a few may overlap, the oldest gives way.
void playInterfaceSound(std::string_view clip);
// Whether an interface sound is playing now.
bool interfaceSoundPlaying();

}  // namespace ardun
