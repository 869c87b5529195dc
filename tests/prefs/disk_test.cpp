// The store on a disk that fills up or turns read-only (a small tmpfs; root only).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "../small_disk.hpp"
#include "platform/core/log.hpp"
#include "platform/prefs/pref_store.hpp"

namespace ardun {
namespace {

using test::fillDisk;
using test::freeDisk;
using test::onSmallDisk;
using test::remount;

bool logged(const std::string& needle) {
    for (const auto& l : debuglog::lines())
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

void makeCareer(const std::string& path) {
    PrefStore store(path);
    ASSERT_TRUE(store.persistent());
    store.setInt("TotalScore", 5000);
    store.setInt("Vehicle2Buyed", 1);
    store.setFloat("HealthOfPlayer", 0.5f);
}

// Whatever stops the writes, the career read at start stays, the run's writes wait in
// memory with the notice up, and the first commit after the disk is writable again saves
// them all.
TEST(PrefStoreDisk, ADiskThatCannotBeWrittenKeepsTheCareerAndSavesOnceItCan) {
    struct Case {
        const char* name;
        bool storeBefore;  // a career on disk before the run
        std::function<void(const std::string&)> stop, resume;
    };
    const Case cases[] = {
        {"read-only mount", true, [](const std::string& d) { remount(d, true); },
         [](const std::string& d) { remount(d, false); }},
        {"full disk at start", true, fillDisk, freeDisk},
        {"new store on a full disk", false, fillDisk, freeDisk},
    };
    debuglog::setCapture(true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onSmallDisk(512, [&](const std::string& dir) {
            const std::string path = dir + "/prefs.sqlite";
            if (c.storeBefore) makeCareer(path);
            c.stop(dir);
            {
                PrefStore store(path);
                EXPECT_EQ(store.getInt("TotalScore"), c.storeBefore ? 5000 : 0);
                EXPECT_EQ(store.getInt("Vehicle2Buyed"), c.storeBefore ? 1 : 0);
                store.setInt("TotalScore", 6000);
                store.setInt("UnlockedLevels", 2);
                for (int frame = 0; frame < 3; ++frame) store.commit();
                EXPECT_TRUE(store.notSaving());
                EXPECT_TRUE(store.hasPendingWrites());
                EXPECT_EQ(store.getInt("TotalScore"), 6000);

                c.resume(dir);
                store.commit();
                EXPECT_FALSE(store.notSaving());
                EXPECT_FALSE(store.hasPendingWrites());
                EXPECT_TRUE(logged("works again"));
            }
            PrefStore reopened(path);
            EXPECT_EQ(reopened.getInt("TotalScore"), 6000);
            EXPECT_EQ(reopened.getInt("UnlockedLevels"), 2);
            EXPECT_EQ(reopened.getInt("Vehicle2Buyed"), c.storeBefore ? 1 : 0);
            EXPECT_FALSE(reopened.notSaving());
        });
    }
    debuglog::setCapture(false, true);
}

// The disk fills while the game runs: the frames after it wait in memory and reach the file
// once there is room again; a game that ends before then leaves the last frame written.
TEST(PrefStoreDisk, ADiskFillingDuringARunLosesNothingOnceThereIsRoom) {
    onSmallDisk(512, [](const std::string& dir) {
        const std::string path = dir + "/prefs.sqlite";
        {
            PrefStore store(path);
            store.setInt("TotalScore", 1000);
            store.commit();
            ASSERT_FALSE(store.notSaving());
            fillDisk(dir);
            // Enough new pages that the log must grow past what it holds.
            for (int i = 0; i < 400; ++i)
                store.setString("Key" + std::to_string(i), std::string(200, char('a' + i % 26)));
            store.setInt("TotalScore", 2000);
            store.commit();
            EXPECT_TRUE(store.notSaving());
            EXPECT_TRUE(store.hasPendingWrites());
        }
        {
            PrefStore atFull(path);
            EXPECT_EQ(atFull.getInt("TotalScore"), 1000);  // the last frame that was written
        }
        {
            PrefStore store(path);
            store.setInt("TotalScore", 3000);
            freeDisk(dir);
            store.commit();
            EXPECT_FALSE(store.notSaving());
        }
        EXPECT_EQ(PrefStore(path).getInt("TotalScore"), 3000);
    });
}

// A file that holds something unreadable, on a disk that cannot be written (so it cannot be
// moved aside), is never written over by this run's defaults, even once the disk can be.
TEST(PrefStoreDisk, AnUnreadableFileIsNeverWrittenOver) {
    onSmallDisk(512, [](const std::string& dir) {
        const std::string path = dir + "/prefs.sqlite";
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fputs("not a store, and maybe somebody's career", f);
            std::fclose(f);
        }
        remount(dir, true);
        PrefStore store(path);
        EXPECT_TRUE(store.notSaving());
        store.setInt("TotalScore", 0);
        store.commit();
        remount(dir, false);
        store.commit();
        EXPECT_TRUE(store.notSaving());
        FILE* f = std::fopen(path.c_str(), "rb");
        char text[64] = {};
        ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
        std::fclose(f);
        EXPECT_STREQ(text, "not a store, and maybe somebody's career");
    });
}

}  // namespace
}  // namespace ardun
