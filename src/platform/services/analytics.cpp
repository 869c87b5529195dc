/*
 * Keeps race events in a local SQLite store and turns them into a text summary. Opening the store
 * and writing to it are posted to one worker, which has the open handle to itself; the enabled
 * flag is atomic and the path override sits behind a mutex, because other threads use those too.
 * checkAndFixDependenciesAsync has to open the store before an insert can write anything.
 * careerSummary stays apart from all this and reads through a connection of its own.
 */
#include "platform/services/analytics.hpp"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/core/log.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/user_dirs.hpp"
#include "platform/services/serial_worker.hpp"

namespace ardun::analytics {

namespace fs = std::filesystem;

namespace {

// Marks the file as ours, so a foreign database is recognised as not a store.
constexpr int kApplicationId = 0x41524441;  // "ARDA"

// The last three columns stay NULL for events other than a finished race, so they must remain
// nullable.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events("
    " id INTEGER PRIMARY KEY,"
    " at INTEGER NOT NULL,"  // seconds since 1970
    " name TEXT NOT NULL,"
    " level INTEGER, kind TEXT, vehicle INTEGER,"
    " result TEXT, race_seconds REAL, rescues INTEGER)";

std::atomic<bool> g_enabled{false};

// Guards the override string, which setStorePath may change while the worker reads it through
// storePath.
std::mutex& pathMutex() {
    static std::mutex m;
    return m;
}
std::string& pathOverride() {
    static std::string p;
    return p;
}

SerialWorker& worker() {
    // Never destroyed: its thread may still be writing while the process exits.
    static auto* w = new SerialWorker;
    return *w;
}

// The open store; touched on the worker's thread only.
sqlite3* g_db = nullptr;

void logFromWorker(std::string line) {
    // Passes the line to the main thread's queue, so logLine is not called on the worker.
    MainThreadQueue::shared()->post([line = std::move(line)] { logLine(line); });
}

void closeStore() {
    if (g_db) sqlite3_close(g_db);
    // A null handle is how insert knows there is no store.
    g_db = nullptr;
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Gives the first column of the first row, or 0 when the query fails. Callers therefore cannot
// tell a missing table from a count of zero, and careerSummary relies on that.
long long queryInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    long long out = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return out;
}

// Opens the store at `path` and makes sure it is one of ours and whole; false when it is
// not (the caller sets it aside).
bool openChecked(const std::string& path, sqlite3*& db) {
    // SQLite can hand back a handle even when opening fails, so the caller must close db after a
    // false result.
    db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    // Waits up to 2000 ms for a lock held by another connection before giving up.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    // A sound database answers with the single row "ok", so the first row settles it. The && order
    // matters: the text is read only after a row has arrived.
    bool whole = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK &&
                 sqlite3_step(stmt) == SQLITE_ROW &&
                 std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
    sqlite3_finalize(stmt);
    if (!whole) return false;
    const long long id = queryInt(db, "PRAGMA application_id");
    const bool empty = queryInt(db, "SELECT count(*) FROM sqlite_master") == 0;
    // A database with no tables is accepted whatever its id, since a newly created file carries 0,
    // and is stamped below. One that has content must already bear our id.
    if (id != kApplicationId && !empty) return false;
    if (empty && !exec(db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str()))
        return false;
    return exec(db, kSchema);
}

// Runs on the worker: the store opened, checked and, when damaged, replaced by a fresh one.
DependencyStatus openStore() {
    closeStore();
    const std::string path = storePath();
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    sqlite3* db = nullptr;
    if (!openChecked(path, db)) {
        // Closed before the rename, so the damaged file is not moved while this connection holds
        // it. Closing a null handle does nothing.
        sqlite3_close(db);
        const std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
        // The rename sets ec afresh, so an earlier failure to create the folder does not count as
        // a failed move.
        fs::rename(path, aside, ec);
        logFromWorker("Analytics store " + path + " was damaged" +
                      (ec ? " and could not be moved aside" : ", moved aside as " + aside));
        // After a successful move the path is free, and the second openChecked creates a new store
        // there. If the move failed, the old file is still in place and is not tried again.
        if (ec || !openChecked(path, db)) {
            sqlite3_close(db);
            logFromWorker("Analytics store " + path + " cannot be used: nothing is recorded");
            return DependencyStatus::Unavailable;
        }
    }
    // Published only once the checks have passed, so insert never sees a half-checked store.
    g_db = db;
    return DependencyStatus::Available;
}

// Runs on the worker. Without an open store the event is dropped silently.
void insert(const RaceEvent& e) {
    if (!g_db) return;
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "INSERT INTO events(at, name, level, kind, vehicle, result, race_seconds, rescues)"
        " VALUES(?, ?, ?, ?, ?, ?, ?, ?)";
    if (sqlite3_prepare_v2(g_db, sql, -1, &stmt, nullptr) != SQLITE_OK) return;
    // The timestamp is the moment of writing, not the moment record was called.
    sqlite3_bind_int64(stmt, 1, static_cast<long long>(std::time(nullptr)));
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(stmt, 2, e.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 3, e.level);
    sqlite3_bind_text(stmt, 4, e.kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 5, e.vehicle);
    // Parameters left unbound are stored as NULL, so a started race has no result, time or
    // rescues.
    if (e.name == kRaceFinished) {
        sqlite3_bind_text(stmt, 6, e.result.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 7, e.raceSeconds);
        sqlite3_bind_int(stmt, 8, e.rescues);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE)
        logFromWorker(std::string("Analytics event not written: ") + sqlite3_errmsg(g_db));
    sqlite3_finalize(stmt);
}

// Formats seconds as minutes and seconds with one decimal. 75.5 gives 1 minute and a remainder of
// 15.5, so "1:15.5"; 5 gives "0:05.0", as the width of 4 pads with a zero.
std::string clock(double seconds) {
    const int minutes = static_cast<int>(seconds) / 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%04.1f", minutes, seconds - minutes * 60);
    return buf;
}

std::string kindName(const std::string& kind) {
    if (kind == "lap") return "lap race";
    if (kind == "collect") return "collect race";
    if (kind == "timed") return "timed race";
    if (kind == "boss") return "boss race";
    // An unknown kind is shown as stored, and an empty one becomes plain "race".
    return kind.empty() ? "race" : kind;
}

}  // namespace

void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> then) {
    worker().post([then = std::move(then)] {
        DependencyStatus status = openStore();
        // Still on the worker's thread, so the continuation must not touch state that belongs to
        // the main thread.
        if (then) then(status);
    });
}

void setAnalyticsCollectionEnabled(bool enabled) { g_enabled = enabled; }
bool analyticsCollectionEnabled() { return g_enabled; }

void record(const RaceEvent& event) {
    // The flag is read when the event is recorded, so switching collection off does not withdraw
    // events already queued.
    if (!g_enabled) return;
    // The event is captured by value, because the caller's object may be gone when the worker
    // runs.
    worker().post([event] { insert(event); });
}

std::string defaultStorePath() { return userDataFile("analytics.sqlite"); }

std::string storePath() {
    std::lock_guard lock(pathMutex());
    // The string is copied out while the lock is held.
    return pathOverride().empty() ? defaultStorePath() : pathOverride();
}

void setStorePath(const std::string& path) {
    std::lock_guard lock(pathMutex());
    pathOverride() = path;
}

// Gives up after 30 seconds, so a stuck write cannot hold up the exit for ever.
void flush() { worker().waitUntilIdle(std::chrono::seconds(30)); }

// Reads on the calling thread and leaves g_db alone. Events still queued are not counted, so call
// flush first when they matter.
std::string careerSummary(const std::string& path) {
    std::string none = "No races recorded yet (" + path + ").\n";
    sqlite3* db = nullptr;
    // The existence check and the read-only mode keep a request for statistics from creating a
    // store.
    if (!fs::exists(path) ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return none;
    }
    // A foreign database and one without a started race give the same message; a missing events
    // table counts as 0 here.
    if (queryInt(db, "PRAGMA application_id") != kApplicationId ||
        queryInt(db, "SELECT count(*) FROM events WHERE name = 'race_started'") == 0) {
        sqlite3_close(db);
        return none;
    }
    // The condition is pasted straight into the SQL, so pass fixed text only.
    auto count = [&](const char* where) {
        return queryInt(db, (std::string("SELECT count(*) FROM events WHERE ") + where).c_str());
    };
    const long long started = count("name = 'race_started'");
    const long long finished = count("name = 'race_finished'");
    // Any finished race whose result is not "won" is reported as lost: 5 finished with 3 won
    // prints 2 lost.
    const long long won = count("name = 'race_finished' AND result = 'won'");
    std::string out = "Ardun career, from " + path + "\n";
    out += "Races: " + std::to_string(started) + " started, " + std::to_string(finished) +
           " finished: " + std::to_string(won) + " won, " + std::to_string(finished - won) +
           " lost\n";

    sqlite3_stmt* stmt = nullptr;
    double racing = 0;
    long long rescues = 0;
    // Over no rows sum yields NULL, which coalesce turns into 0.
    if (sqlite3_prepare_v2(db,
                           "SELECT coalesce(sum(race_seconds), 0), coalesce(sum(rescues), 0)"
                           " FROM events WHERE name = 'race_finished'",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        racing = sqlite3_column_double(stmt, 0);
        rescues = sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    out += "Time racing: " + clock(racing) + "\n";
    out += "Rescues: " + std::to_string(rescues) + "\n";

    std::string best;
    // With a lone min(), SQLite takes the bare column kind from the row that holds the minimum, so
    // the kind printed belongs to the best time.
    if (sqlite3_prepare_v2(db,
                           "SELECT level, kind, min(race_seconds) FROM events"
                           " WHERE name = 'race_finished' AND result = 'won'"
                           " GROUP BY level ORDER BY level",
                           -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The column may be NULL, and a std::string must not be built from a null pointer.
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            best += "  Level " + std::to_string(sqlite3_column_int(stmt, 0)) + " (" +
                    kindName(kind ? kind : "") + "): " + clock(sqlite3_column_double(stmt, 2)) +
                    "\n";
        }
    // A failed prepare leaves stmt null, and finalizing null does nothing, so this needs no check.
    sqlite3_finalize(stmt);
    if (!best.empty()) out += "Best winning times:\n" + best;

    // Sorts by race count, then by vehicle number, so if vehicles 2 and 5 have 4 races each, 2 is
    // named.
    if (sqlite3_prepare_v2(db,
                           "SELECT vehicle, count(*) FROM events WHERE name = 'race_started'"
                           " GROUP BY vehicle ORDER BY 2 DESC, 1 LIMIT 1",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const long long races = sqlite3_column_int64(stmt, 1);
        out += "Most driven vehicle: " + std::to_string(sqlite3_column_int(stmt, 0)) + " (" +
               std::to_string(races) + (races == 1 ? " race" : " races") + ")\n";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

}  // namespace ardun::analytics
