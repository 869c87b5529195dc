// The persistent preference store: a flat map from key to int, float or string, kept in a
// SQLite file. Every key is loaded at open and read from memory; writes are seen at once
// and reach the file at the next commit(), all dirty keys in one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ardun {

class PrefStore {
  public:
    using Value = std::variant<int, float, std::string>;

    // Opens or creates the store at `path` (parent directories included). ":memory:" gives
    // a store that never touches disk. A file that is not a valid store is renamed aside to
    // "<path>.damaged-<unix time>" and replaced by an empty store. A file that can be read
    // but not written (a full disk, a read-only folder or mount) gives its values, and what
    // is written is kept in memory and saved by the first commit that can open it; a file
    // that cannot be read at all is never written over. Never throws for a bad file.
    explicit PrefStore(std::string path);
    // Commits what is still dirty.
    ~PrefStore();

    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // Reads come from memory. A missing key, or one stored with another type, gives `def`.
    int getInt(std::string_view key, int def = 0) const;
    float getFloat(std::string_view key, float def = 0.0f) const;
    std::string getString(std::string_view key, std::string def = {}) const;
    bool hasKey(std::string_view key) const;

    // Seen at once by later reads. Writing the value already stored (same type, same bits)
    // does nothing at all.
    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string value);

    // Writes every dirty key in one transaction; does nothing when nothing is dirty. On a
    // write failure the keys stay dirty and the next commit tries again.
    void commit();
    // Transactions actually written since open.
    std::uint64_t commitCount() const { return commitCount_; }
    bool hasPendingWrites() const { return !dirty_.empty(); }

    // Every key with its value, sorted by key.
    std::vector<std::pair<std::string, Value>> entries() const;

    // The path asked for at construction.
    const std::string& path() const { return path_; }
    // False for ":memory:" and for a store that fell back to memory.
    bool persistent() const { return persistent_; }
    // True while the writes of this run are not reaching the file: it could not be opened
    // for writing, or the last commit failed. Never for ":memory:", which is asked for.
    bool notSaving() const { return path_ != ":memory:" && (!persistent_ || commitFailing_); }

    // $XDG_DATA_HOME/ardun/prefs.sqlite, else $HOME/.local/share/ardun/prefs.sqlite.
    static std::string defaultPath();

    // The store game code uses. Without one set, an in-memory store is made on first use.
    static PrefStore& current();
    // Pass nullptr to drop the current store. A store unsets itself when destroyed.
    static void setCurrent(PrefStore* store);

  private:
    struct Slot {
        Value value;
        bool dirty = false;
    };
    // Game code reads and writes keys every frame; a hashed lookup by string_view keeps that
    // cheap without building a std::string per call.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Map = std::unordered_map<std::string, Slot, KeyHash, std::equal_to<>>;

    enum class OpenResult { ok, damaged, failed };

    bool openForWriting(bool load);
    OpenResult openFile(bool load);
    bool hasContent() const;
    bool loadReadOnly();
    OpenResult checkReadable();
    void openMemory();
    OpenResult prepareSchema();
    OpenResult checkSchema();
    OpenResult loadAll();
    OpenResult prepareStatements();
    OpenResult fail(int rc);
    void closeDb();
    bool moveAside();
    void write(std::string_view key, Value value);

    std::string path_;
    bool persistent_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* end_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    Map values_;
    std::vector<Map::value_type*> dirty_;  // element addresses survive rehashing
    std::string openError_;
    std::uint64_t commitCount_ = 0;
    bool commitFailing_ = false;
    bool retryOpen_ = false;  // the file could not be opened for writing, and may yet be
};

}  // namespace ardun
