// A child process commits frame after frame and is killed at a chosen write of SQLite's: the
// Nth write to the store, its log or anything else SQLite writes, either before the write
// or half way through it (a torn write). Whatever the point, the store it leaves opens with
// the values of the last frame whose commit returned, or of the one being committed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/prefs/pref_store.hpp"
#include "temp_dir.hpp"

namespace ardun {
namespace {

// A VFS that hands everything to the default one and counts the writes on the way.
struct KillingVfs {
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    static inline long writes = 0;
    static inline long killAt = 0;
    static inline bool torn = false;

    struct File {
        sqlite3_file base;
        sqlite3_file* inner;
    };
    static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        if (++writes == killAt) {
            if (torn) inner(f)->pMethods->xWrite(inner(f), data, amount / 2, offset);
            ::kill(::getpid(), SIGKILL);
        }
        return inner(f)->pMethods->xWrite(inner(f), data, amount, offset);
    }
    static int close(sqlite3_file* f) {
        const int rc = inner(f)->pMethods->xClose(inner(f));
        sqlite3_free(inner(f));
        return rc;
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        auto* file = reinterpret_cast<File*>(f);
        file->inner = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        std::memset(file->inner, 0, size_t(real->szOsFile));
        const int rc = real->xOpen(real, name, file->inner, flags, out);
        if (rc != SQLITE_OK || !file->inner->pMethods) {
            sqlite3_free(file->inner);
            file->base.pMethods = nullptr;
            return rc;
        }
        // Every method but the two above goes straight through.
        static const bool ready = [&] {
            const sqlite3_io_methods& m = *file->inner->pMethods;
            methods = m;
            methods.xClose = close;
            methods.xWrite = write;
#define ARDUN_PASS(name, ...)                            \
    methods.name = [](sqlite3_file* g, auto... a) {      \
        return inner(g)->pMethods->name(inner(g), a...); \
    }
            ARDUN_PASS(xRead);
            ARDUN_PASS(xTruncate);
            ARDUN_PASS(xSync);
            ARDUN_PASS(xFileSize);
            ARDUN_PASS(xLock);
            ARDUN_PASS(xUnlock);
            ARDUN_PASS(xCheckReservedLock);
            ARDUN_PASS(xFileControl);
            ARDUN_PASS(xSectorSize);
            ARDUN_PASS(xDeviceCharacteristics);
            ARDUN_PASS(xShmMap);
            ARDUN_PASS(xShmLock);
            ARDUN_PASS(xShmUnmap);
            ARDUN_PASS(xFetch);
            ARDUN_PASS(xUnfetch);
#undef ARDUN_PASS
            methods.xShmBarrier = [](sqlite3_file* g) {
                inner(g)->pMethods->xShmBarrier(inner(g));
            };
            return true;
        }();
        (void)ready;
        file->base.pMethods = &methods;
        return SQLITE_OK;
    }

    // Becomes the default VFS of this process, killing it at write `at`.
    static void install(long at, bool tornWrite) {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "ardun-killing";
        vfs.szOsFile = int(sizeof(File));
        vfs.xOpen = open;
        killAt = at;
        torn = tornWrite;
        sqlite3_vfs_register(&vfs, 1);
    }
};

bool readReport(int fd, int& frame) {
    return ::read(fd, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame);
}

[[noreturn]] void runFrames(const std::string& path, long killAt, bool torn, int reportFd) {
    KillingVfs::install(killAt, torn);
    PrefStore store(path);
    int frame = store.getInt("Frame");
    for (int i = 0; i < 1'000'000; ++i) {
        ++frame;
        store.setInt("Frame", frame);
        store.setInt("Twice", frame * 2);
        store.setFloat("Half", frame * 0.5f);
        // Strings of changing length, so pages split and the log grows to a checkpoint.
        store.setString("Text" + std::to_string(frame % 40), std::string(frame % 300, 'x'));
        store.commit();
        if (::write(reportFd, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) _exit(1);
    }
    _exit(0);
}

TEST(PrefStoreDurability, KilledAtAnyWriteTheStoreHoldsTheLastCommittedFrame) {
    test::TempDir dir;
    const std::string path = dir.file("prefs.sqlite");
    debuglog::setCapture(true, false);
    // Every one of the first writes (the store's creation and first commits), then every
    // 97th up to past the log's first checkpoint into the store file.
    std::vector<long> points;
    for (long n = 1; n <= 40; ++n) points.push_back(n);
    for (long n = 137; n <= 4000; n += 97) points.push_back(n);
    int lastReported = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const long at = points[i];
        const bool torn = i % 2 == 1;
        SCOPED_TRACE("killed at write " + std::to_string(at) + (torn ? ", half written" : ""));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runFrames(path, at, torn, fds[1]);
        }
        ::close(fds[1]);
        int frame = 0;
        while (readReport(fds[0], frame)) lastReported = frame;
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child was to be killed, not to end";

        debuglog::clear();
        PrefStore store(path);
        EXPECT_TRUE(store.persistent());
        EXPECT_TRUE(debuglog::lines().empty()) << debuglog::lines().front();
        const int saved = store.getInt("Frame");
        EXPECT_TRUE(saved == lastReported || saved == lastReported + 1)
            << "saved " << saved << ", last reported " << lastReported;
        EXPECT_EQ(store.getInt("Twice"), saved * 2);
        EXPECT_EQ(store.getFloat("Half"), saved * 0.5f);
        if (saved > 0) {
            EXPECT_EQ(store.getString("Text" + std::to_string(saved % 40)),
                      std::string(saved % 300, 'x'));
        }
        lastReported = saved;
    }
    debuglog::setCapture(false, true);
}

}  // namespace
}  // namespace ardun
