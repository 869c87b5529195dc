// Local analytics: the game's own record of the races driven, in an SQLite file under the
// XDG data folder ($XDG_DATA_HOME/ardun/analytics.sqlite). Nothing is ever sent anywhere;
// `ardun --stats` reads it back as a short career summary.
//
// Start-up follows the usual analytics pattern: an asynchronous dependency check (here it
// opens and checks the store, setting a damaged file aside for a fresh one) whose
// continuation runs on the store's own thread and switches collection on. Until collection
// is on, events are dropped; once on, each is written on that thread, so the game never
// waits for the disk.
#pragma once

#include <functional>
#include <string>

namespace ardun::analytics {

enum class DependencyStatus { Available, Unavailable };

// Opens and checks the store off the main thread; `then` runs on that thread afterwards.
void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> then);
// Safe from any thread.
void setAnalyticsCollectionEnabled(bool enabled);
bool analyticsCollectionEnabled();

// One race event: "race_started" or "race_finished" (with its result, time and rescues).
struct RaceEvent {
    std::string name;
    int level = 0;
    std::string kind;  // "lap", "collect", "timed", "boss"
    int vehicle = 0;
    std::string result;      // finished: "won" or "lost"
    double raceSeconds = 0;  // finished: from Go to the finish
    int rescues = 0;         // finished
};
inline constexpr const char* kRaceStarted = "race_started";
inline constexpr const char* kRaceFinished = "race_finished";

// Writes the event when collection is on; drops it otherwise.
void record(const RaceEvent& event);

// The store's file: the one set here, else the default under the XDG data folder.
std::string storePath();
void setStorePath(const std::string& path);  // "" brings back the default
std::string defaultStorePath();

// Waits (bounded) until every write asked for so far is done; tests and the exit path.
void flush();

// A few lines about the career recorded in the store at `path`.
std::string careerSummary(const std::string& path);

}  // namespace ardun::analytics
