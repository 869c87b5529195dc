// Where the game keeps the files of its player: the XDG data folder.
#pragma once

#include <string>

namespace ardun {

// "$XDG_DATA_HOME/ardun" when that is an absolute path, else "~/.local/share/ardun" (the
// home folder from $HOME or the user database); "" when there is no home at all.
std::string userDataDir();

// `file` in that folder, or in the working folder when there is none.
std::string userDataFile(const std::string& file);

}  // namespace ardun
