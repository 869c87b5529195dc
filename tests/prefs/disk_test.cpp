// The store on a disk that fills up or turns read-only: on a small tmpfs of its own, mounted
// in a child process's private mount namespace so that nothing stays mounted whatever the
// child does. Mounting needs root; elsewhere these tests are skipped and say why.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/core/log.hpp"
#include "platform/prefs/pref_store.hpp"
#include "temp_dir.hpp"

namespace ardun {
namespace {

// Runs `body` in a child with a tmpfs of `kib` KiB at `dir`; the child's checks count as
// this test's.
void onSmallDisk(int kib, const std::function<void(const std::string& dir)>& body) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    test::TempDir dir;
    const std::string mnt = dir.path().string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mnt.c_str(), "tmpfs", 0,
                    ("size=" + std::to_string(kib) + "k").c_str()) != 0) {
            std::fprintf(stderr, "cannot mount a tmpfs: %s\n", std::strerror(errno));
            _exit(3);
        }
        debuglog::setCapture(true, false);
        body(mnt);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this machine does not let a test mount a tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the child (see above)";
}

void remount(const std::string& dir, bool readOnly) {
    ASSERT_EQ(
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr), 0)
        << std::strerror(errno);
}

// Fills the disk to the last byte, in a file that freeDisk() removes again.
void fillDisk(const std::string& dir) {
    FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
}
void freeDisk(const std::string& dir) { std::remove((dir + "/filler").c_str()); }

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
