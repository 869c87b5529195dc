/*
 * Checks where log output ends up for different command lines, how earlier run logs are rotated,
 * and what happens when a log file cannot be opened. The fixture builds on temporary per-test
 * folders, so the run log lands in a throwaway state folder. Its helper parses the arguments,
 * marks the options as a player's session, routes the log and returns the captured standard error;
 * the tests then compare that text with the files on disk. The log settings are process-wide
 * state, so they are reset around each routed run and again at teardown.
 */
#include "app/log_routing.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_line.hpp"
#include "platform/core/log.hpp"
#include "tests/app/user_folders.hpp"

using namespace ardun;

namespace {

class LogRoutingTest : public UserFolders {
  protected:
    // The log settings are reset before the base class deletes the folder, because the log may
    // still point at a file inside it.
    void TearDown() override {
        debuglog::setFile("");
        debuglog::setCapture(false, true);
        UserFolders::TearDown();
    }

    // Routes the log for a player's run with `args` and writes one line; what reached the
    // terminal.
    std::string routeAndLog(const std::vector<std::string>& args) {
        AppOptions o;
        std::vector<char*> argv{const_cast<char*>("ardun")};
        // The parser takes mutable char pointers, so the arguments are copied; the pointers stay
        // valid because the copy is not resized afterwards.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        std::string error;
        EXPECT_TRUE(parseCommandLine(int(argv.size()), argv.data(), o, error)) << error;
        o.playerSession = true;
        debuglog::setFile("");
        debuglog::setCapture(false, true);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(routeDebugLog(o, error)) << error;
        logLine("probe line");
        debuglog::setFile("");
        return ::testing::internal::GetCapturedStderr();
    }
};

// Who sees the log: a player's game keeps the terminal quiet and writes the run log; headless
// runs, reports and the demo keep what they always did.
TEST_F(LogRoutingTest, AWindowedGameWritesItsRunLogAndTheTerminalOnlyWhenAsked) {
    const std::string custom = path("custom.log");
    struct Case {
        std::vector<std::string> args;
        bool terminal;
        bool runLog;
    } cases[] = {
        {{}, false, true},
        {{"--verbose"}, true, true},
        {{"--log", "-"}, true, false},
        {{"--log", custom}, false, false},
        {{"--report", "json"}, true, false},
        {{"--headless"}, true, false},
        {{"--headless", "--log", custom}, true, false},
        {{"--demo"}, false, false},
        {{"--demo", "--verbose"}, true, false},
    };
    for (const Case& c : cases) {
        std::string args;
        for (auto& a : c.args) args += a + " ";
        SCOPED_TRACE(args);
        // Both files are removed before each case, so one found afterwards was written by that
        // case and not by an earlier one.
        std::filesystem::remove(logPath());
        std::filesystem::remove(custom);
        const std::string terminal = routeAndLog(c.args);
        EXPECT_EQ(terminal.find("probe line") != std::string::npos, c.terminal) << terminal;
        EXPECT_EQ(std::filesystem::exists(logPath()), c.runLog);
        if (c.runLog) {
            const std::string log = read(logPath());
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix check.
            EXPECT_EQ(log.rfind("Ardun ", 0), 0u) << log;
            EXPECT_NE(log.find("\nprobe line\n"), std::string::npos) << log;
        }
        // Holds for the two cases that end in the custom path; there the file must contain the
        // probe line alone, without the heading line a run log begins with.
        if (c.args.size() > 1 && c.args.back() == custom) {
            EXPECT_EQ(read(custom), "probe line\n");
        }
    }
}

TEST_F(LogRoutingTest, TheLastFewRunsAreKept) {
    // With N kept runs, N + 3 are made: the current log holds run N + 3, suffix .1 holds run N +
    // 2, suffix .N holds run 3, and runs 1 and 2 are gone.
    for (int run = 1; run <= kKeptEarlierRuns + 3; ++run) {
        routeAndLog({});
        std::ofstream(logPath(), std::ios::app) << "run " << run << "\n";
    }
    const int last = kKeptEarlierRuns + 3;
    EXPECT_NE(read(logPath()).find("run " + std::to_string(last)), std::string::npos);
    for (int back = 1; back <= kKeptEarlierRuns; ++back) {
        const std::string older = read(logPath() + "." + std::to_string(back));
        // The trailing newline keeps "run 1" from matching "run 10".
        EXPECT_NE(older.find("run " + std::to_string(last - back) + "\n"), std::string::npos)
            << back;
    }
    EXPECT_FALSE(std::filesystem::exists(logPath() + "." + std::to_string(kKeptEarlierRuns + 1)));
}

TEST_F(LogRoutingTest, ALogFileThatCannotBeOpenedIsAnErrorAndAnUnwritableRunLogGoesToTheTerminal) {
    AppOptions o;
    o.headless = true;
    o.logFile = path("no/such/folder/x.log");
    std::string error;
    EXPECT_FALSE(routeDebugLog(o, error));
    EXPECT_NE(error.find("cannot open log file " + o.logFile), std::string::npos) << error;

    // The state folder is a file: no run log, and the game says so and logs to the terminal.
    write(path("XDG_STATE_HOME"), "not a folder");
    // The helper also expects routing to succeed here, so an unwritable run log is reported but
    // does not fail the start.
    const std::string terminal = routeAndLog({});
    EXPECT_NE(terminal.find("the log goes to the terminal"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("probe line"), std::string::npos) << terminal;
}

}  // namespace
