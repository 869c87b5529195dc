#include "platform/prefs/pref_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/core/log.hpp"
#include "platform/core/user_dirs.hpp"

namespace ardun {

namespace fs = std::filesystem;

namespace {

// Marks a SQLite file as ours, so a foreign database is recognised as not a store.
constexpr int kApplicationId = 0x41524450;  // "ARDP"
constexpr int kSchemaVersion = 1;

constexpr std::string_view kKindInt = "int";
constexpr std::string_view kKindFloat = "float";
constexpr std::string_view kKindString = "string";

PrefStore* g_current = nullptr;

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

bool sameValue(const PrefStore::Value& a, const PrefStore::Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) ==
               std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

std::string_view columnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))};
}

// Runs a statement that returns at most one row and hands back its first column.
int queryInt(sqlite3* db, const char* sql, long long& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            out = sqlite3_column_int64(stmt, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out = 0;
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

}  // namespace

PrefStore::PrefStore(std::string path) : path_(std::move(path)) {
    if (path_ == ":memory:") {
        openMemory();
        return;
    }
    const bool existed = hasContent();
    if (openForWriting(true)) {
        persistent_ = true;
        return;
    }
    // The file cannot be written (a full disk, a read-only folder or mount). The player's
    // career is still read from it when it can be; what this run writes waits in memory and
    // is saved at the first commit that can open the file for writing.
    commitFailing_ = true;
    const bool loaded = existed && loadReadOnly();
    // A file that holds something this run could not read is never written over: the
    // defaults the game would save in its place would replace a career.
    retryOpen_ = loaded || !existed;
    if (loaded) {
        logLine("prefs: cannot write " + path_ + " (" + openError_ + "); read " +
                std::to_string(values_.size()) +
                " entries from it, and will save to it once it can be written");
    } else {
        logLine("prefs: cannot use " + path_ + " (" + openError_ +
                "); preferences are kept in memory" +
                (retryOpen_ ? " until it can be written" : " only"));
    }
}

bool PrefStore::openForWriting(bool load) {
    const fs::path parent = fs::path(path_).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            openError_ = "cannot create " + parent.string() + ": " + ec.message();
            return false;
        }
    }
    OpenResult result = openFile(load);
    if (result == OpenResult::damaged) {
        closeDb();
        result = moveAside() ? openFile(load) : OpenResult::failed;
    }
    if (result != OpenResult::ok) closeDb();
    return result == OpenResult::ok;
}

bool PrefStore::hasContent() const {
    std::error_code ec;
    return fs::exists(path_, ec) &&
           !(fs::is_regular_file(path_, ec) && fs::file_size(path_, ec) == 0);
}

namespace {

// The file as a URI, for the open that bypasses locking: the characters a URI gives a
// meaning to are escaped, so no path can add parameters of its own.
std::string fileUri(const std::string& file) {
    std::string uri = "file:";
    for (const char c : file) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            uri += hex[static_cast<unsigned char>(c) & 0xf];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

bool PrefStore::loadReadOnly() {
    std::error_code ec;
    const std::string file = fs::absolute(path_, ec).string();
    if (!fs::is_regular_file(file, ec)) return false;
    // A read-only open first: it sees the last commits still in the write-ahead log. In a
    // folder that cannot be written that open can fail for want of the log's index file;
    // the file is then read as it stands, without locks, which misses only those commits.
    const std::pair<std::string, int> opens[] = {
        {file, SQLITE_OPEN_READONLY},
        {fileUri(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI},
    };
    for (const auto& [name, flags] : opens) {
        values_.clear();
        const bool ok = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) == SQLITE_OK &&
                        checkReadable() == OpenResult::ok && loadAll() == OpenResult::ok;
        closeDb();
        if (ok) return true;
    }
    values_.clear();
    return false;
}

PrefStore::OpenResult PrefStore::checkReadable() {
    long long objects = 0;
    const int rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects);
    if (rc != SQLITE_OK) return fail(rc);
    return objects > 0 ? checkSchema() : OpenResult::ok;
}

PrefStore::~PrefStore() {
    // The last frame's writes are saved here. Only building a log line can throw (out of
    // memory), and a destructor must not: the writes then stay unsaved, the file intact.
    try {
        commit();
    } catch (...) {
    }
    closeDb();
    if (g_current == this) g_current = nullptr;
}

PrefStore::OpenResult PrefStore::fail(int rc) {
    openError_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return isDamageCode(rc) ? OpenResult::damaged : OpenResult::failed;
}

PrefStore::OpenResult PrefStore::openFile(bool load) {
    if (load) values_.clear();
    // An absolute path is never taken for a "file:" URI or another special name.
    std::error_code ec;
    const std::string file = fs::absolute(path_, ec).string();
    const int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    if (sqlite3_db_readonly(db_, "main") == 1) {
        openError_ = "file is read-only";
        return OpenResult::failed;
    }
    // A second copy of the game holding the file gets a moment before we give up on it.
    sqlite3_busy_timeout(db_, 1000);
    OpenResult result = prepareSchema();
    if (result == OpenResult::ok && load) result = loadAll();
    if (result == OpenResult::ok) result = prepareStatements();
    return result;
}

void PrefStore::openMemory() {
    persistent_ = false;
    values_.clear();
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK || prepareSchema() != OpenResult::ok ||
        prepareStatements() != OpenResult::ok) {
        // Reads and writes still work from the map; commits then write nothing.
        closeDb();
    }
}

PrefStore::OpenResult PrefStore::prepareSchema() {
    // Nothing is written before the file is known to be ours, so a damaged or foreign file
    // is moved aside exactly as it was found.
    long long objects = 0;
    int rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects);
    if (rc != SQLITE_OK) return fail(rc);
    if (objects > 0) {
        const OpenResult check = checkSchema();
        if (check != OpenResult::ok) return check;
    }

    // A new store is made without waiting for the disk: it holds nothing yet, and if the
    // machine goes down before it reaches the disk, the next start finds it empty, or damaged
    // and moves it aside, with nothing lost either way. Those waits were most of the first
    // start's time here, and on a busy disk took over 100 ms.
    if (objects == 0) {
        rc = sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }
    // WAL keeps the file whole when the process dies mid-commit.
    rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);

    if (objects == 0) {
        const std::string create =
            "BEGIN;"
            "PRAGMA application_id=" +
            std::to_string(kApplicationId) +
            ";"
            "PRAGMA user_version=" +
            std::to_string(kSchemaVersion) +
            ";"
            "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)"
            " WITHOUT ROWID;"
            "COMMIT;";
        rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(rc);
        }
    }
    // From here on NORMAL: a power loss may lose the last commits but never corrupts.
    rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    return OpenResult::ok;
}

PrefStore::OpenResult PrefStore::checkSchema() {
    long long appId = 0;
    int rc = queryInt(db_, "PRAGMA application_id", appId);
    if (rc != SQLITE_OK) return fail(rc);
    if (appId != kApplicationId) {
        openError_ = "not a preference store";
        return OpenResult::damaged;
    }

    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid", -1,
                            &stmt, nullptr);
    std::string columns;
    while (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        columns += columnText(stmt, 0);
        columns += ' ';
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_finalize(stmt);
    else
        sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return fail(rc);
    if (columns != "key kind value ") {
        openError_ = "unexpected table layout";
        return OpenResult::damaged;
    }

    // Corrupt pages often show only when read; the store is small, so check it all now.
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr);
    bool healthy = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        healthy = rc == SQLITE_ROW && columnText(stmt, 0) == "ok";
        if (rc == SQLITE_ROW) rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return fail(rc);
    if (!healthy) {
        openError_ = "integrity check failed";
        return OpenResult::damaged;
    }
    return OpenResult::ok;
}

PrefStore::OpenResult PrefStore::loadAll() {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
    int skipped = 0;
    while (rc == SQLITE_OK) {
        const int step = sqlite3_step(stmt);
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) {
            rc = step;
            break;
        }
        const std::string_view kind = columnText(stmt, 1);
        const int type = sqlite3_column_type(stmt, 2);
        Value value;
        if (kind == kKindInt && type == SQLITE_INTEGER) {
            const long long v = sqlite3_column_int64(stmt, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                ++skipped;
                continue;
            }
            value = static_cast<int>(v);
        } else if (kind == kKindFloat && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            value = static_cast<float>(sqlite3_column_double(stmt, 2));
        } else if (kind == kKindFloat && type == SQLITE_NULL) {
            // SQLite turns NaN into NULL on the way in.
            value = std::numeric_limits<float>::quiet_NaN();
        } else if (kind == kKindString && type == SQLITE_TEXT) {
            value = std::string(columnText(stmt, 2));
        } else {
            ++skipped;
            continue;
        }
        values_.insert_or_assign(std::string(columnText(stmt, 0)), Slot{std::move(value)});
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_finalize(stmt);
    else
        sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return fail(rc);
    if (skipped > 0) {
        logLine("prefs: skipped " + std::to_string(skipped) + " unreadable entries in " + path_);
    }
    return OpenResult::ok;
}

PrefStore::OpenResult PrefStore::prepareStatements() {
    const auto prepare = [this](const char* sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    };
    int rc = prepare("BEGIN IMMEDIATE", &begin_);
    if (rc == SQLITE_OK) {
        rc = prepare("INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", &upsert_);
    }
    if (rc == SQLITE_OK) rc = prepare("COMMIT", &end_);
    if (rc == SQLITE_OK) rc = prepare("ROLLBACK", &rollback_);
    return rc == SQLITE_OK ? OpenResult::ok : fail(rc);
}

void PrefStore::closeDb() {
    for (sqlite3_stmt** stmt : {&begin_, &upsert_, &end_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool PrefStore::moveAside() {
    const std::string base = path_ + ".damaged-" + std::to_string(std::time(nullptr));
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
        target = base + "-" + std::to_string(n);
    }
    fs::rename(path_, target, ec);
    if (ec) {
        openError_ = "damaged, and moving it to " + target + " failed: " + ec.message();
        return false;
    }
    // The log belongs to the damaged file; a fresh store must not replay it.
    if (fs::exists(path_ + "-wal", ec)) fs::rename(path_ + "-wal", target + "-wal", ec);
    fs::remove(path_ + "-shm", ec);
    logLine("prefs: " + path_ + " is not a valid preference store; moved it to " + target +
            " and started an empty one");
    return true;
}

int PrefStore::getInt(std::string_view key, int def) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return def;
    const int* v = std::get_if<int>(&it->second.value);
    return v ? *v : def;
}

float PrefStore::getFloat(std::string_view key, float def) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return def;
    const float* v = std::get_if<float>(&it->second.value);
    return v ? *v : def;
}

std::string PrefStore::getString(std::string_view key, std::string def) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return def;
    const std::string* v = std::get_if<std::string>(&it->second.value);
    return v ? *v : def;
}

bool PrefStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PrefStore::setInt(std::string_view key, int value) { write(key, value); }
void PrefStore::setFloat(std::string_view key, float value) { write(key, value); }
void PrefStore::setString(std::string_view key, std::string value) { write(key, std::move(value)); }

void PrefStore::write(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), Slot{std::move(value)}).first;
    } else if (sameValue(it->second.value, value)) {
        return;
    } else {
        it->second.value = std::move(value);
    }
    if (!it->second.dirty) {
        it->second.dirty = true;
        dirty_.push_back(&*it);
    }
}

void PrefStore::commit() {
    if (dirty_.empty()) return;
    const auto clearDirty = [this] {
        for (const auto& it : dirty_) it->second.dirty = false;
        dirty_.clear();
    };
    if (!db_ && retryOpen_ && openForWriting(false)) {
        persistent_ = true;
        retryOpen_ = false;
    }
    if (!db_) {
        // Kept for the next try while the file may yet be written; a store in memory only
        // has nowhere else to put them.
        if (!retryOpen_) clearDirty();
        return;
    }

    int rc = sqlite3_step(begin_);
    sqlite3_reset(begin_);
    bool ok = rc == SQLITE_DONE;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const std::string& key = (*it)->first;
        const Value& value = (*it)->second.value;
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_text(upsert_, 2, kKindInt.data(), kKindInt.size(), SQLITE_STATIC);
            sqlite3_bind_int(upsert_, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_text(upsert_, 2, kKindFloat.data(), kKindFloat.size(), SQLITE_STATIC);
            if (std::isnan(*f)) {
                sqlite3_bind_null(upsert_, 3);
            } else {
                sqlite3_bind_double(upsert_, 3, *f);
            }
        } else {
            const std::string& s = std::get<std::string>(value);
            sqlite3_bind_text(upsert_, 2, kKindString.data(), kKindString.size(), SQLITE_STATIC);
            sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        }
        rc = sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
        ok = rc == SQLITE_DONE;
    }
    if (ok) {
        rc = sqlite3_step(end_);
        sqlite3_reset(end_);
        ok = rc == SQLITE_DONE;
    }
    if (!ok) {
        const std::string error = sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_step(rollback_);
            sqlite3_reset(rollback_);
        }
        // One line per run of failures, not one per frame.
        if (!commitFailing_) {
            logLine("prefs: saving to " + path_ + " failed (" + error + "); will retry");
        }
        commitFailing_ = true;
        return;
    }
    if (commitFailing_) logLine("prefs: saving to " + path_ + " works again");
    commitFailing_ = false;
    clearDirty();
    ++commitCount_;
}

std::vector<std::pair<std::string, PrefStore::Value>> PrefStore::entries() const {
    std::vector<std::pair<std::string, Value>> out;
    out.reserve(values_.size());
    for (const auto& [key, slot] : values_) out.emplace_back(key, slot.value);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::string PrefStore::defaultPath() { return userDataFile("prefs.sqlite"); }

PrefStore& PrefStore::current() {
    if (g_current) return *g_current;
    static PrefStore fallback(":memory:");
    return fallback;
}

void PrefStore::setCurrent(PrefStore* store) { g_current = store; }

}  // namespace ardun
