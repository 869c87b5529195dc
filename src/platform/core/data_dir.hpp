// Where the game's files live: its data (the folder that holds scenes/ with the scene files,
// prefabs, tracks, the maker's settings and the sounds or pictures the scenes name), and the
// player's own folders for settings and logs.
#pragma once

#include <string>

namespace ardun {

// `fromOption` (--data) when given, then $ARDUN_DATA_DIR, then the installed data beside the
// program (<prefix>/share/ardun for <prefix>/bin/ardun), then the source tree the program was
// built from. When no candidate holds scenes/, the installed place is returned, so the error
// that follows names where an installed game looks.
std::string findDataDir(const std::string& fromOption = "");

// The folder holding the running program ("" when the system does not tell).
std::string executableDir();

// The game's folder under a base directory of the desktop: $<variable>/ardun when that is an
// absolute path (relative ones are to be ignored), else $HOME/<homeFallback>/ardun; "" when
// neither is known. userFolder("XDG_STATE_HOME", ".local/state").
std::string userFolder(const char* variable, const char* homeFallback);

}  // namespace ardun
