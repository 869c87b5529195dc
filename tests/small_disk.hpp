// A small disk for tests of what happens when it fills up or turns read-only: a tmpfs of its
// own, mounted in a child process's private mount namespace so that nothing stays mounted
// whatever the child does. Mounting needs root; elsewhere the test is skipped and says why.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace ardun::test {

// Runs `body` in a child with a tmpfs of `kib` KiB at a fresh folder; the child's checks
// count as the calling test's.
inline void onSmallDisk(int kib, const std::function<void(const std::string& dir)>& body) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string tmpl = (std::filesystem::temp_directory_path() / "ardun-disk-XXXXXX").string();
    const std::string mnt = ::mkdtemp(tmpl.data());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string size = "size=" + std::to_string(kib) + "k";
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            std::fprintf(stderr, "cannot mount a tmpfs: %s\n", std::strerror(errno));
            _exit(3);
        }
        body(mnt);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    const bool waited = ::waitpid(pid, &status, 0) == pid;
    std::filesystem::remove(mnt);
    ASSERT_TRUE(waited);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this machine does not let a test mount a tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the child (see above)";
}

// Fills the disk to the last byte, in a file that freeDisk() removes again.
inline void fillDisk(const std::string& dir) {
    FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
}
inline void freeDisk(const std::string& dir) { std::remove((dir + "/filler").c_str()); }

inline void remount(const std::string& dir, bool readOnly) {
    ASSERT_EQ(
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr), 0)
        << std::strerror(errno);
}

}  // namespace ardun::test
