// Where a run's debug log goes. Headless runs, reports and the tests write it to the terminal
// (standard error) as they always did. A player's game in a window keeps the terminal quiet and
// writes $XDG_STATE_HOME/ardun/ardun.log instead, keeping the runs before it as ardun.log.1 (the
// newest) to ardun.log.4, so a player can attach the log of the run that went wrong.
#pragma once

#include <string>

namespace ardun {

struct AppOptions;

inline constexpr int kKeptEarlierRuns = 4;

// Sets the log up for a run with `options`. False with `error` when the file asked for with
// --log cannot be opened; a run log that cannot be written is reported on the terminal, and
// the log then stays there.
bool routeDebugLog(const AppOptions& options, std::string& error);

// The run log of a game in a window ("" when no state folder is known).
std::string runLogPath();

// Moves `path` to path.1, path.1 to path.2 and so on up to path.<kept>, dropping the oldest.
void rotateLogFiles(const std::string& path, int kept);

}  // namespace ardun
