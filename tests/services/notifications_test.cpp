// Reminders on the desktop: the programs the game starts, recorded by stand-ins for
// systemctl, systemd-run and notify-send placed first on PATH.
#include "platform/services/notifications.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "services/notification_manager.hpp"
#include "services/services.hpp"

namespace ardun {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// Each stand-in appends its name and arguments, one per line, then a line "--end--".
constexpr const char* kRecorder = R"sh(#!/bin/sh
{ basename "$0"; for a in "$@"; do printf '%s\n' "$a"; done; echo --end--; } >> "$ARDUN_TEST_RECORD"
if [ "$(basename "$0")" = systemctl ] && [ "$2" = show-environment ]; then exit "${ARDUN_TEST_MANAGER:-0}"; fi
exit 0
)sh";

// Checks reminders by the exact arguments they lead to, without reaching the real desktop. PATH
// belongs to the whole process, so the old value is saved and put back after each test.
class NotificationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ardun-notify-" + std::to_string(::getpid()));
        fs::create_directories(dir / "bin");
        for (const char* name : {"systemctl", "systemd-run", "notify-send"}) {
            // The same script goes under three names; it records the name it was called by, which
            // tells them apart.
            std::ofstream(dir / "bin" / name) << kRecorder;
            fs::permissions(dir / "bin" / name, fs::perms::owner_all);
        }
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir / "bin").string() + ":" + savedPath).c_str(), 1);
        setenv("ARDUN_TEST_RECORD", (dir / "record").c_str(), 1);
        // Unset counts as 0 in the script, so show-environment succeeds unless a test asks for
        // another status.
        unsetenv("ARDUN_TEST_MANAGER");
        notify::setService(nullptr);
        registerServicesComponents();
        debuglog::setCapture(true, false);
        debuglog::clear();
    }
    void TearDown() override {
        // Programs still running would write into the directory that is about to go.
        notify::waitUntilIdle();
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("ARDUN_TEST_RECORD");
        debuglog::setCapture(false, true);
        fs::remove_all(dir);
    }
    // Every program started so far, once they have all ended.
    std::vector<Argv> recorded() {
        notify::waitUntilIdle();
        MainThreadQueue::shared()->drain();
        std::vector<Argv> out;
        std::ifstream in(dir / "record");
        Argv current;
        for (std::string line; std::getline(in, line);) {
            if (line == "--end--") {
                out.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        // Removed so that the next call returns only what was started after this one.
        fs::remove(dir / "record");
        return out;
    }
    // Runs a NotificationManager with these reminders, as a scene's object would wake it.
    void schedule(const std::string& title, std::vector<Notification> reminders) {
        Runtime rt;
        rt.setScene(std::make_unique<Scene>("Test"));
        SceneObject& o = rt.scene().createObject("Reminders");
        auto& m = o.addComponent<NotificationManager>();
        // Filled in before bringToLife(), which wakes the component and makes it schedule.
        m._gameName = title;
        m._notifications = std::move(reminders);
        rt.bringToLife(o);
    }
    // The command line expected for one reminder. Title and text travel as environment settings
    // and are named again as whole ${...} arguments, which systemd fills in as one word each, so
    // no shell parses them. For id 1 and 86400 s the unit is ardun-reminder-1 and the delay
    // --on-active=86400s. The order counts, since the lists are compared as wholes.
    static Argv timerFor(int id, long seconds, const std::string& title, const std::string& text) {
        const std::string unit = "ardun-reminder-" + std::to_string(id);
        return {"systemd-run",
                "--user",
                "--quiet",
                "--collect",
                "--unit=" + unit,
                "--on-active=" + std::to_string(seconds) + "s",
                "--setenv=ARDUN_REMINDER_TITLE=" + title,
                "--setenv=ARDUN_REMINDER_TEXT=" + text,
                "--",
                "notify-send",
                "--app-name=Ardun",
                "--",
                "${ARDUN_REMINDER_TITLE}",
                "${ARDUN_REMINDER_TEXT}"};
    }
    // systemd-run names its timer after the unit, and a pending one has to be stopped before the
    // same name can be used again.
    static Argv stopFor(int id) {
        return {"systemctl", "--user", "stop", "ardun-reminder-" + std::to_string(id) + ".timer"};
    }
    // Asks the user's service manager for its environment, which works only if that manager can be
    // reached. The tests expect it ahead of any stop or timer.
    static const Argv& probe() {
        static const Argv p{"systemctl", "--user", "show-environment"};
        return p;
    }

    fs::path dir;
    std::string savedPath;
};

TEST_F(NotificationsTest, TheSplashSchedulesItsThreeRemindersEachReplacingThePendingOne) {
    AppOptions o;
    o.headless = true;
    o.scene = "Splash";
    o.feedUrl = "";
    o.prefsPath = ":memory:";
    o.dataDir = ARDUN_TEST_DATA;
    o.headlessReminders = true;
    std::vector<Argv> expected{probe()};
    {
        GameApp app(o);
        std::string err;
        ASSERT_TRUE(app.start(err)) << err;
        auto* m = app.runtime().scene().findObjectOfType<NotificationManager>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->_gameName, "Ardun");
        ASSERT_EQ(m->_notifications.size(), 3u);
        // Delays are in hours: 24 becomes 24 * 3600 = 86400 s. Ids count from 1, hence the i + 1
        // below.
        const int hours[] = {24, 48, 72};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m->_notifications[i].Delay, hours[i]);
            expected.push_back(stopFor(i + 1));
            expected.push_back(
                timerFor(i + 1, hours[i] * 3600L, "Ardun", m->_notifications[i].Message));
        }
    }
    // The probe, then a stop and a timer for each of the three reminders: 7 programs, in that
    // order.
    EXPECT_EQ(recorded(), expected);
    for (auto& line : debuglog::lines()) EXPECT_EQ(line.find("Reminders are off"), line.npos);
}

TEST_F(NotificationsTest, ScheduleTablesMakeTheExpectedPrograms) {
    struct Case {
        const char* what;
        std::vector<Notification> reminders;
        std::vector<Argv> programs;  // after the probe
    };
    // A leading dash, variables, command substitutions, a semicolon and a percent sign: each could
    // change or split the text if something on the way parsed it.
    const std::string tricky = "-n --urgency=critical $HOME ${PATH} `id` $(id); rm -rf ~ 100%";
    // Zero hours is passed on as 1 s, and an empty list still runs the probe.
    const Case cases[] = {
        {"none: the channel only", {}, {}},
        {"a delay of 0 fires at once", {{"now", 0}}, {stopFor(1), timerFor(1, 1, "Ardun", "now")}},
        {"text and title stay data",
         {{tricky, 24}},
         {stopFor(1), timerFor(1, 86400, "Ardun", tricky)}},
    };
    for (const Case& c : cases) {
        schedule("Ardun", c.reminders);
        std::vector<Argv> expected{probe()};
        expected.insert(expected.end(), c.programs.begin(), c.programs.end());
        EXPECT_EQ(recorded(), expected) << c.what;
    }
    // The title has to come through as untouched as the text; 1 hour is 3600 s.
    schedule(tricky, {{"x", 1}});
    EXPECT_EQ(recorded(), (std::vector<Argv>{probe(), stopFor(1), timerFor(1, 3600, tricky, "x")}));
}

TEST_F(NotificationsTest, SchedulingAgainStopsThePendingTimersFirst) {
    schedule("Ardun", {{"a", 24}, {"b", 48}, {"c", 72}});
    // Throws away the first round, so the list below holds only the second.
    recorded();
    schedule("Ardun", {{"a", 24}, {"b", 48}, {"c", 72}});
    auto programs = recorded();
    ASSERT_EQ(programs.size(), 7u);
    for (int id = 1; id <= 3; ++id) {
        // Index 0 is the probe, so a reminder has its stop at 2 * id - 1 and its timer at 2 * id:
        // 5 and 6 for id 3. Element 4 of a timer's arguments is the unit name.
        EXPECT_EQ(programs[2 * id - 1], stopFor(id));
        EXPECT_EQ(programs[2 * id][4], "--unit=ardun-reminder-" + std::to_string(id));
    }
}

TEST_F(NotificationsTest, WithNoUserServiceManagerRemindersAreOffWithOneLine) {
    setenv("ARDUN_TEST_MANAGER", "1", 1);
    schedule("Ardun", {{"a", 24}, {"b", 48}});
    // No stop or timer follows the failed probe, and two reminders still give a single line in the
    // log.
    EXPECT_EQ(recorded(), std::vector<Argv>{probe()});
    ASSERT_EQ(debuglog::lines().size(), 1u);
    EXPECT_EQ(debuglog::lines()[0].rfind("Reminders are off", 0), 0u);
}

TEST_F(NotificationsTest, WithoutNotifySendRemindersAreOffWithOneLine) {
    fs::remove(dir / "bin" / "notify-send");
    // PATH keeps the stand-ins first; a notify-send further along must not be on it either.
    setenv("PATH", (dir / "bin").c_str(), 1);
    schedule("Ardun", {{"a", 24}});
    // Waits and drains as recorded() does, but only the log is read here.
    notify::waitUntilIdle();
    MainThreadQueue::shared()->drain();
    ASSERT_EQ(debuglog::lines().size(), 1u);
    EXPECT_EQ(debuglog::lines()[0], "Reminders are off: notify-send is not installed");
}

}  // namespace
}  // namespace ardun
