/*
 * Exercises PrefStore in memory and on real files: typed reads, change tracking, commits,
 * reopening, damaged files and the fallbacks when no file or no current store can be used. Where a
 * file is reopened or inspected, the first store lives in an inner scope, because its destructor
 * commits what is pending and closes the file. The fixture captures the log, so tests can require
 * silence from a normal opening and exactly one line from a failed one. The damage test runs once
 * for each function that spoils a file.
 */
#include "platform/prefs/pref_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/core/log.hpp"
#include "temp_dir.hpp"

namespace ardun {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as it is, which the comparison of damaged copies relies on. A file
// that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller opens it.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A store moved aside may have a log file moved with it; skipping names that end in "-wal" makes
// one damaged store count once.
std::vector<fs::path> damagedCopies(const test::TempDir& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.find(".damaged-") != std::string::npos && !name.ends_with("-wal")) {
            out.push_back(e.path());
        }
    }
    return out;
}

class PrefStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleared before and after each test, so line counts cover only what that test logged.
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    void TearDown() override {
        debuglog::clear();
        debuglog::setCapture(false, true);
    }
    test::TempDir dir_;
};

TEST_F(PrefStoreTest, ReadsGiveDefaultsForMissingKeysAndForOtherTypes) {
    PrefStore store(":memory:");
    EXPECT_FALSE(store.hasKey("A"));
    EXPECT_EQ(store.getInt("A"), 0);
    EXPECT_EQ(store.getInt("A", 7), 7);
    EXPECT_EQ(store.getFloat("A", 1.5f), 1.5f);
    EXPECT_EQ(store.getString("A", "x"), "x");

    store.setInt("I", 3);
    store.setFloat("F", 0.25f);
    store.setString("S", "hi");
    EXPECT_TRUE(store.hasKey("I"));
    EXPECT_EQ(store.getInt("I"), 3);
    // Values are not converted between types: the int 3 read as a float gives the caller's
    // default, not 3.0.
    EXPECT_EQ(store.getFloat("I", -1.0f), -1.0f);
    EXPECT_EQ(store.getString("I", "d"), "d");
    EXPECT_EQ(store.getFloat("F"), 0.25f);
    EXPECT_EQ(store.getInt("F", -1), -1);
    EXPECT_EQ(store.getString("S"), "hi");
    EXPECT_EQ(store.getInt("S", -1), -1);

    // Writing another type replaces the key's type; keys are case-sensitive.
    store.setFloat("I", 2.0f);
    EXPECT_EQ(store.getInt("I", -1), -1);
    EXPECT_EQ(store.getFloat("I"), 2.0f);
    EXPECT_FALSE(store.hasKey("i"));
}

TEST_F(PrefStoreTest, OnlyRealChangesAreCommittedInOneTransaction) {
    PrefStore store(":memory:");
    store.commit();
    EXPECT_EQ(store.commitCount(), 0u);

    store.setInt("A", 1);
    store.setInt("A", 2);
    // 0.0f and the empty string equal what a read of a missing key returns, yet writing them is a
    // change because the keys do not exist yet.
    store.setFloat("B", 0.0f);
    store.setString("C", "");
    EXPECT_TRUE(store.hasPendingWrites());
    store.commit();
    EXPECT_EQ(store.commitCount(), 1u);
    EXPECT_FALSE(store.hasPendingWrites());

    // Each value equals the stored one, so nothing becomes pending and the commit after it is not
    // counted.
    store.setInt("A", 2);
    store.setFloat("B", 0.0f);
    store.setString("C", "");
    EXPECT_FALSE(store.hasPendingWrites());
    store.commit();
    EXPECT_EQ(store.commitCount(), 1u);

    // Same bits, not same value: -0 differs from 0, a NaN equals itself.
    store.setFloat("B", -0.0f);
    EXPECT_TRUE(store.hasPendingWrites());
    store.commit();
    store.setFloat("N", std::numeric_limits<float>::quiet_NaN());
    store.commit();
    store.setFloat("N", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(store.hasPendingWrites());
    // One commit for A, B and C together, one for -0 and one for the first NaN; the second NaN
    // added none.
    EXPECT_EQ(store.commitCount(), 3u);
}

TEST_F(PrefStoreTest, ValuesSurviveReopenAndKeysCannotChangeTheSql) {
    const std::string path = dir_.file("nested/dir/prefs.sqlite");
    // Pasted into a statement's text, this key would close the quote and drop the table. It must
    // come back as a plain key, with the other values still there.
    const std::string evilKey = "x', 'int', 1); DROP TABLE prefs; --";
    {
        PrefStore store(path);
        EXPECT_TRUE(store.persistent());
        store.setInt("Min", std::numeric_limits<int>::min());
        store.setInt("Max", std::numeric_limits<int>::max());
        store.setFloat("Health", 1.0f - 0.1f * 3);
        store.setFloat("Tiny", -7.45e-8f);
        store.setFloat("Nan", std::numeric_limits<float>::quiet_NaN());
        // The length is given because a string built from the bare literal would stop at the
        // embedded NUL. The 28 bytes also take in the literal's own terminator, so the value ends
        // in a NUL too.
        store.setString("Text", std::string("quote ' \"double\" \xC3\xA9 nul\0end", 28));
        store.setInt(evilKey, 5);
        store.commit();
        store.setInt("AfterCommit", 9);  // the destructor commits this one
    }
    PrefStore store(path);
    EXPECT_TRUE(store.persistent());
    EXPECT_EQ(store.getInt("Min"), std::numeric_limits<int>::min());
    EXPECT_EQ(store.getInt("Max"), std::numeric_limits<int>::max());
    EXPECT_EQ(store.getFloat("Health"), 1.0f - 0.1f * 3);
    EXPECT_EQ(store.getFloat("Tiny"), -7.45e-8f);
    EXPECT_TRUE(std::isnan(store.getFloat("Nan")));
    EXPECT_EQ(store.getString("Text"), std::string("quote ' \"double\" \xC3\xA9 nul\0end", 28));
    EXPECT_EQ(store.getInt(evilKey), 5);
    EXPECT_EQ(store.getInt("AfterCommit"), 9);

    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), 8u);
    // Entries come back ordered by key, whatever the order of writing: "AfterCommit" was set last
    // and is first here.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    EXPECT_EQ(entries.front().first, "AfterCommit");
    EXPECT_EQ(std::get<int>(entries.front().second), 9);
    EXPECT_TRUE(debuglog::lines().empty());
}

// Keys dirtied early in a frame stay dirty while many more keys arrive in the same frame.
TEST_F(PrefStoreTest, EveryKeyOfABusyFrameReachesTheFile) {
    const std::string path = dir_.file("busy.sqlite");
    {
        PrefStore store(path);
        store.setInt("First", 1);
        for (int i = 0; i < 500; ++i) store.setInt("Key" + std::to_string(i), i);
        store.setInt("First", 2);
        // Changes the key from int to float before its first commit, so only the later type and
        // value may reach the file.
        store.setFloat("Key7", 7.5f);
        store.commit();
        EXPECT_EQ(store.commitCount(), 1u);
        EXPECT_FALSE(store.hasPendingWrites());
    }
    PrefStore store(path);
    // "First" and the 500 numbered keys; the second writes to "First" and "Key7" replace entries
    // and add none.
    EXPECT_EQ(store.entries().size(), 501u);
    EXPECT_EQ(store.getInt("First"), 2);
    EXPECT_EQ(store.getFloat("Key7"), 7.5f);
    for (int i : {0, 8, 250, 499}) EXPECT_EQ(store.getInt("Key" + std::to_string(i)), i);
}

// Makes a file that is not a usable store, given the path it must be written to.
struct DamageCase {
    // Becomes the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    void (*make)(const std::string& path);
};

// A fixed pattern, the same in each run. It starts with bytes 11, 48 and 85, which is not the
// header of an SQLite file.
void garbageBytes(const std::string& path) {
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    writeFile(path, bytes);
}

// A sound SQLite database with someone else's table. SQLite itself opens it without complaint, so
// the store has to recognise it by its contents.
void foreignDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE scores(name TEXT, points INTEGER)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Spoils bytes 4096 to 8191 of a real store and leaves the file header whole, so the damage lies
// deeper than the file's start. The store is closed first, so that its data is in the main file,
// and the size check keeps the fill inside the buffer.
void overwrittenPage(const std::string& path) {
    {
        PrefStore store(path);
        for (int i = 0; i < 50; ++i) store.setInt("Key" + std::to_string(i), i);
    }
    std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 8192u);
    std::fill(bytes.begin() + 4096, bytes.begin() + 8192, '\xAB');
    writeFile(path, bytes);
}

class DamagedStoreTest : public PrefStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideLoggedAndReplacedByAnEmptyStore) {
    const std::string path = dir_.file("prefs.sqlite");
    GetParam().make(path);
    // Taken before the store touches the file, to prove later that the copy kept aside is the same
    // byte for byte.
    const std::string original = readFile(path);
    // Making the file may itself have opened a store, and only lines from the opening below should
    // count.
    debuglog::clear();
    {
        PrefStore store(path);
        EXPECT_TRUE(store.persistent());
        EXPECT_TRUE(store.entries().empty());
        store.setInt("TotalScore", 1000);
    }
    const auto copies = damagedCopies(dir_);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(readFile(copies[0].string()) == original) << "the damaged copy was changed";
    ASSERT_EQ(debuglog::lines().size(), 1u);
    // The single line must name both the store's path and the copy's, so that a player's old data
    // can be found again.
    EXPECT_NE(debuglog::lines()[0].find(path), std::string::npos);
    EXPECT_NE(debuglog::lines()[0].find(copies[0].string()), std::string::npos);

    PrefStore reopened(path);
    EXPECT_EQ(reopened.getInt("TotalScore"), 1000);
    // Still one copy: the replacement store opened as a normal one and was not moved aside in its
    // turn.
    EXPECT_EQ(damagedCopies(dir_).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest,
                         ::testing::Values(DamageCase{"GarbageBytes", garbageBytes},
                                           DamageCase{"ForeignDatabase", foreignDatabase},
                                           DamageCase{"OverwrittenPage", overwrittenPage}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefStoreTest, RepeatedDamageInOneSecondKeepsEveryCopy) {
    const std::string path = dir_.file("prefs.sqlite");
    for (int i = 0; i < 3; ++i) {
        // Overwrites the store that the previous pass put in place, so each pass damages the same
        // path again. The openings follow so closely that a copy's name cannot rest on the time in
        // seconds alone; a clash would leave fewer than three copies.
        writeFile(path, "not a database, attempt " + std::to_string(i) + std::string(600, '!'));
        PrefStore store(path);
        EXPECT_TRUE(store.persistent());
    }
    EXPECT_EQ(damagedCopies(dir_).size(), 3u);
}

// SQLite treats a file of zero length as a new, empty database, so it must not be moved aside.
TEST_F(PrefStoreTest, EmptyFileIsAFreshStoreNotDamage) {
    const std::string path = dir_.file("prefs.sqlite");
    writeFile(path, "");
    {
        PrefStore store(path);
        store.setInt("A", 1);
    }
    EXPECT_TRUE(damagedCopies(dir_).empty());
    EXPECT_EQ(PrefStore(path).getInt("A"), 1);
}

TEST_F(PrefStoreTest, UnusablePathFallsBackToMemory) {
    writeFile(dir_.file("plainfile"), "x");
    // A plain file stands where a directory is needed, so the path cannot be created even by root,
    // whom permissions would not stop.
    const std::string path = dir_.file("plainfile/sub/prefs.sqlite");
    PrefStore store(path);
    EXPECT_FALSE(store.persistent());
    ASSERT_EQ(debuglog::lines().size(), 1u);
    EXPECT_NE(debuglog::lines()[0].find("memory"), std::string::npos);
    // Without a file the store still takes writes and commits, and the values last as long as the
    // object.
    store.setInt("A", 4);
    store.commit();
    EXPECT_EQ(store.getInt("A"), 4);
}

TEST_F(PrefStoreTest, CurrentStoreFallsBackToMemoryWhenUnsetOrDestroyed) {
    PrefStore::current().setInt("Fallback", 1);
    EXPECT_EQ(PrefStore::current().getInt("Fallback"), 1);
    {
        PrefStore mine(":memory:");
        PrefStore::setCurrent(&mine);
        EXPECT_EQ(&PrefStore::current(), &mine);
        EXPECT_FALSE(PrefStore::current().hasKey("Fallback"));
    }
    // `mine` was destroyed while it was current and nobody unset it, so its destructor must do so
    // or current() would return a dangling reference. The fallback store is the same one as before
    // and still holds its value.
    EXPECT_EQ(PrefStore::current().getInt("Fallback"), 1);
}

TEST_F(PrefStoreTest, DefaultPathFollowsXdgThenHome) {
    // Copies the text, since a later setenv may invalidate the pointer from getenv. An unset
    // variable is kept apart from an empty one, so that it can be unset again.
    const auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = saved("XDG_DATA_HOME");
    const auto home = saved("HOME");

    setenv("XDG_DATA_HOME", "/data/x", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(PrefStore::defaultPath(), "/data/x/ardun/prefs.sqlite");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PrefStore::defaultPath(), "/home/p/.local/share/ardun/prefs.sqlite");

    // A failed EXPECT does not leave the test, so this restore still runs and later tests see the
    // real environment.
    for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", xdg}, std::pair{"HOME", home}}) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
}

}  // namespace
}  // namespace ardun
