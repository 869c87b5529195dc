// A child process commits one frame after another and is killed at a random moment; the
// store it leaves must hold exactly one whole frame, the last or the one being committed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "platform/core/log.hpp"
#include "platform/prefs/pref_store.hpp"
#include "temp_dir.hpp"

namespace ardun {
namespace {

// A pipe read may return fewer bytes than asked for, so the loop goes on until a whole int has
// arrived. It gives false at end of file or on an error, when `frame` may be partly overwritten,
// so callers use it only after true.
bool readFrame(int fd, int& frame) {
    char* out = reinterpret_cast<char*>(&frame);
    std::size_t got = 0;
    while (got < sizeof frame) {
        const ssize_t n = read(fd, out + got, sizeof frame - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Counts on from the stored frame, so numbers keep rising across rounds. The report goes out only
// after commit() has returned, so the parent never hears of a frame before its commit. _exit skips
// destructors and the test framework's shutdown in the child.
[[noreturn]] void runFrames(const std::string& path, int reportFd) {
    PrefStore store(path);
    int frame = store.getInt("Frame");
    for (int i = 0; i < 10'000'000; ++i) {
        ++frame;
        store.setInt("Frame", frame);
        // The other values follow from the frame number, so a mix of two frames shows: frame 7
        // must come with 14, 3.5 and "frame 7".
        store.setInt("Twice", frame * 2);
        store.setFloat("Half", frame * 0.5f);
        store.setString("Text", "frame " + std::to_string(frame));
        store.commit();
        if (write(reportFd, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) _exit(1);
    }
    _exit(0);
}

TEST(PrefStoreCrash, KilledWriterLeavesTheLastCommittedFrame) {
    test::TempDir dir;
    const std::string path = dir.file("prefs.sqlite");
    debuglog::setCapture(true, false);
    std::mt19937 rng(7031);
    int lastReported = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            runFrames(path, fds[1]);
        }
        // While the parent held this write end open, the reads after the kill would never reach
        // end of file.
        close(fds[1]);

        const int framesBeforeKill = std::uniform_int_distribution<int>(1, 3000)(rng);
        int frame = 0;
        for (int i = 0; i < framesBeforeKill && readFrame(fds[0], frame); ++i) lastReported = frame;
        usleep(std::uniform_int_distribution<int>(0, 2000)(rng));
        // Reports already in the pipe outlive the child, so draining it after the kill finds the
        // true last one.
        kill(pid, SIGKILL);
        while (readFrame(fds[0], frame)) lastReported = frame;
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        debuglog::clear();
        PrefStore store(path);
        EXPECT_TRUE(store.persistent());
        EXPECT_TRUE(debuglog::lines().empty()) << debuglog::lines().front();
        const int saved = store.getInt("Frame");
        // The kill can fall between a commit and its report: after report 41, both 41 and 42 are
        // right.
        EXPECT_TRUE(saved == lastReported || saved == lastReported + 1)
            << "saved " << saved << ", last reported " << lastReported;
        EXPECT_EQ(store.getInt("Twice"), saved * 2);
        EXPECT_EQ(store.getFloat("Half"), saved * 0.5f);
        EXPECT_EQ(store.getString("Text"), "frame " + std::to_string(saved));
        lastReported = saved;
    }
    debuglog::setCapture(false, true);
}

}  // namespace
}  // namespace ardun
