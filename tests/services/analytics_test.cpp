// The local race record: collection switched on by the splash's AnalyticsInit, the events a
// real race leaves (a rescue included), the store's repair, and the career summary read back
// from it.
#include "platform/services/analytics.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_controller.hpp"
#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/core/routine.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/notifications.hpp"
#include "state/keys.hpp"
#include "track/track_builder.hpp"
#include "track/track_generator.hpp"
#include "vehicle/orva_hovercraft_controller.hpp"

namespace ardun {
namespace {

namespace fs = std::filesystem;

// One row of the events table as the tests compare it. A NULL result, time or rescue count is read
// as an empty string or 0, so a started event can be compared like a finished one.
struct Row {
    std::string name;
    int level;
    std::string kind;
    int vehicle;
    std::string result;
    double seconds;
    int rescues;
};

// Reads the store back in id order through its own read-only connection, which does not create a
// missing file. A store that can't be opened gives an empty list, and so does one without an
// events table, since the prepare then leaves stmt null and the loop is skipped.
std::vector<Row> rows(const std::string& path) {
    std::vector<Row> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, so it is closed here too; closing
        // null does nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, level, kind, vehicle, coalesce(result, ''),"
                       " coalesce(race_seconds, 0), coalesce(rescues, 0) FROM events ORDER BY id",
                       -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [&](int c) {
            // Null for a NULL column. The bytes belong to the statement and last only until the
            // next step, so they are copied at once.
            const unsigned char* t = sqlite3_column_text(stmt, c);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        out.push_back({text(0), sqlite3_column_int(stmt, 1), text(2), sqlite3_column_int(stmt, 3),
                       text(4), sqlite3_column_double(stmt, 5), sqlite3_column_int(stmt, 6)});
    }
    // Finalised before the close, because sqlite3_close refuses while a statement is open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// Gives each test an empty directory and a store path in it, with collection off. The analytics,
// notification and log settings are process-wide, so TearDown resets them for the next test.
class AnalyticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps two test programs running at once out of each other's directory.
        dir = fs::temp_directory_path() / ("ardun-analytics-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        store = (dir / "analytics.sqlite").string();
        analytics::setStorePath(store);
        analytics::setAnalyticsCollectionEnabled(false);
        // The splash also schedules reminders; here they go nowhere.
        struct Nowhere : notify::NotificationService {
            void deleteChannel(const std::string&) override {}
            void registerChannel(const notify::Channel&) override {}
            void send(const notify::ScheduledNotification&) override {}
        };
        notify::setService(std::make_unique<Nowhere>());
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    void TearDown() override {
        // Pending writes end before the path is cleared and the directory removed.
        analytics::flush();
        analytics::setAnalyticsCollectionEnabled(false);
        analytics::setStorePath("");
        notify::setService(nullptr);
        debuglog::setCapture(false, true);
        fs::remove_all(dir);
    }
    // The store opened and checked, and collection on, as AnalyticsInit leaves it.
    void startCollecting() {
        analytics::checkAndFixDependenciesAsync(
            [](analytics::DependencyStatus) { analytics::setAnalyticsCollectionEnabled(true); });
        // flush() waits for the check to finish, then drain() runs the callback it left for the
        // main thread. The other way round the queue could still be empty and collection would
        // stay off.
        analytics::flush();
        MainThreadQueue::shared()->drain();
    }
    static analytics::RaceEvent finished(int level, const char* kind, int vehicle,
                                         const char* result, double seconds, int rescues) {
        return {analytics::kRaceFinished, level, kind, vehicle, result, seconds, rescues};
    }

    fs::path dir;
    std::string store;
};

TEST_F(AnalyticsTest, ARaceLeavesOneStartedAndOneFinishedEvent) {
    ads::setProvider(nullptr);
    AppOptions o;
    o.headless = true;
    o.scene = "Splash";
    o.feedUrl = "";
    o.prefsPath = (dir / "prefs.sqlite").string();  // the record goes beside it
    o.autopilot = true;
    o.dataDir = ARDUN_TEST_DATA;
    GameApp app(o);
    std::string err;
    ASSERT_TRUE(app.start(err)) << err;
    // Two frames let the splash switch collection on; it must be on before the race loads, or the
    // started event would be dropped.
    app.stepFrames(2);
    analytics::flush();
    EXPECT_TRUE(analytics::analyticsCollectionEnabled());

    // Chosen before the scene loads, and read back below as level 1 and vehicle 2 in both events.
    keys::UnlockedLevels.set(1);
    keys::SelectedLevel.set(1);
    keys::SelectedVehicleNo.set(2);
    app.runtime().loadScene("Level1");
    app.stepFrames(1);
    ASSERT_EQ(app.runtime().activeSceneName(), "Level1");
    // Once the race runs, the player's craft is set down beside the track: it is rescued.
    auto player = [&]() -> OrvaHovercraftController* {
        for (auto* c : app.runtime().scene().findObjectsOfType<OrvaHovercraftController>())
            if (!c->gameObject().getComponent<AiController>()) return c;
        return nullptr;
    };
    // Waits at most 3000 frames, 50 s at 60 Hz, for the player to be given control.
    for (int i = 0; i < 3000 && !(player() && player()->canControl); ++i) app.stepFrames(1);
    ASSERT_TRUE(player() && player()->canControl);
    app.stepSeconds(3);
    const auto* track = TrackBuilder::inScene()->track();
    ASSERT_TRUE(track);
    Transform& t = player()->transform();
    const auto frame = track->frameAt(track->nearestDistance(t.position()));
    // Puts the craft 15 units beyond the track's width, to the right of the nearest frame, and 1.5
    // up: with a width of 20 that is 35 units sideways from the frame's position.
    t.setPosition(frame.position + frame.right * (frame.width + 15) + frame.up * 1.5f);
    auto ended = [&] {
        const std::string& s = app.runtime().activeSceneName();
        return s == "LevelComplete" || s == "LevelFailed";
    };
    // Gives up after ten minutes of game time, so a race that never ends fails the test and
    // doesn't hang it.
    for (int s = 0; s < 600 && !ended(); ++s) app.stepSeconds(1);
    ASSERT_TRUE(ended());
    app.stepSeconds(1);
    analytics::flush();

    auto r = rows(store);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "race_started");
    EXPECT_EQ(r[1].name, "race_finished");
    for (const Row& e : r) {
        EXPECT_EQ(e.level, 1);
        EXPECT_EQ(e.kind, "lap");
        EXPECT_EQ(e.vehicle, 2);
    }
    EXPECT_EQ(r[0].result, "");
    // Either outcome is accepted; the event only has to agree with the scene that followed.
    EXPECT_EQ(r[1].result, app.runtime().activeSceneName() == "LevelComplete" ? "won" : "lost");
    // From Go to the finish: a lap race of two laps takes more than a minute.
    EXPECT_GT(r[1].seconds, 60);
    EXPECT_LT(r[1].seconds, 600);
    // At least one, as the craft may need further rescues later in the race.
    EXPECT_GE(r[1].rescues, 1);
}

TEST_F(AnalyticsTest, NothingIsRecordedBeforeCollectionIsOn) {
    analytics::record({analytics::kRaceStarted, 1, "lap", 1, "", 0, 0});
    analytics::flush();
    // An event recorded with collection off is dropped, not kept for later: no file appears, and
    // the count below is 1, not 2.
    EXPECT_FALSE(fs::exists(store));
    startCollecting();
    analytics::record({analytics::kRaceStarted, 1, "lap", 1, "", 0, 0});
    analytics::flush();
    EXPECT_EQ(rows(store).size(), 1u);
}

TEST_F(AnalyticsTest, ADamagedOrForeignStoreIsSetAsideForAFreshOne) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"garbage", [](const std::string& p) { std::ofstream(p) << std::string(5000, 'x'); }},
        {"another program's database",
         [](const std::string& p) {
             // A valid SQLite file with a table of its own, so being readable as a database is not
             // enough to be accepted as the store.
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or the file set aside by the first would satisfy the check of the
        // second.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(store);
        // Cleared so that lines()[0] below is the first thing logged for this case.
        debuglog::clear();
        startCollecting();
        analytics::record(finished(3, "timed", 4, "lost", 75.5, 2));
        analytics::flush();
        ASSERT_EQ(rows(store).size(), 1u) << c.what;
        bool aside = false;
        for (auto& e : fs::directory_iterator(dir))
            aside |= e.path().filename().string().rfind("analytics.sqlite.damaged-", 0) == 0;
        EXPECT_TRUE(aside) << c.what;
        ASSERT_FALSE(debuglog::lines().empty()) << c.what;
        EXPECT_NE(debuglog::lines()[0].find("moved aside"), std::string::npos) << c.what;
    }
}

TEST_F(AnalyticsTest, TheCareerSummaryReadsTheRecordBack) {
    EXPECT_EQ(analytics::careerSummary(store), "No races recorded yet (" + store + ").\n");
    startCollecting();
    // Vehicle 2 starts three races but finishes two; the "3 races" in the summary shows that
    // starts are counted.
    for (int i = 0; i < 3; ++i) analytics::record({analytics::kRaceStarted, 1, "lap", 2, "", 0, 0});
    analytics::record({analytics::kRaceStarted, 4, "boss", 5, "", 0, 0});
    analytics::record(finished(1, "lap", 2, "won", 101.25, 1));
    analytics::record(finished(1, "lap", 2, "won", 98.5, 0));
    // Times add to 101.25 + 98.5 + 40 = 239.75 s, shown as 3:59.8, and rescues to 1 + 0 + 2 = 3.
    // Level 4 has no win, so it is missing from the best times, while level 1 keeps the faster
    // 98.5 s, or 1:38.5.
    analytics::record(finished(4, "boss", 5, "lost", 40, 2));
    analytics::flush();
    EXPECT_EQ(analytics::careerSummary(store), "Ardun career, from " + store +
                                                   "\n"
                                                   "Races: 4 started, 3 finished: 2 won, 1 lost\n"
                                                   "Time racing: 3:59.8\n"
                                                   "Rescues: 3\n"
                                                   "Best winning times:\n"
                                                   "  Level 1 (lap race): 1:38.5\n"
                                                   "Most driven vehicle: 2 (3 races)\n");
}

}  // namespace
}  // namespace ardun
