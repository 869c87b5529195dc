#include "platform/services/notifications.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/core/routine.hpp"
#include "platform/services/serial_worker.hpp"

extern char** environ;

namespace ardun::notify {

namespace {

constexpr const char* kTitleVariable = "ARDUN_REMINDER_TITLE";
constexpr const char* kTextVariable = "ARDUN_REMINDER_TEXT";
// A program that has not ended by then is stopped: a hung service manager cannot hold the
// reminders (or the game's exit) forever.
constexpr auto kProgramLimit = std::chrono::seconds(10);

SerialWorker& worker() {
    // Never destroyed: its thread may still be running a program while the process exits.
    static auto* w = new SerialWorker;
    return *w;
}

void logFromWorker(std::string line) {
    MainThreadQueue::shared()->post([line = std::move(line)] { logLine(line); });
}

// Starts `argv` (looked up on PATH) with no shell, its output discarded, and waits for it.
// The exit status, or -1 when it could not start or had to be stopped.
int runProgram(const std::vector<std::string>& argv) {
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    args.reserve(copy.size() + 1);
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) return -1;
    const auto until = std::chrono::steady_clock::now() + kProgramLimit;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string full = (dir.empty() ? "." : dir) + "/" + program;
        if (access(full.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Whether reminders can be scheduled; decided on the worker thread by each channel
// registration, read by the sends behind it.
bool g_available = false;

std::unique_ptr<NotificationService>& current() {
    static std::unique_ptr<NotificationService> s;
    return s;
}

}  // namespace

NotificationService& service() {
    auto& s = current();
    if (!s) s = std::make_unique<UserTimerNotifications>();
    return *s;
}

void setService(std::unique_ptr<NotificationService> s) { current() = std::move(s); }

// Desktop notifications have no channels to delete.
void UserTimerNotifications::deleteChannel(const std::string&) {}

// The desktop keeps no channel either; registering one is where the game learns whether
// anything can be scheduled at all.
void UserTimerNotifications::registerChannel(const Channel&) {
    worker().post([] {
        if (runProgram({"systemctl", "--user", "show-environment"}) != 0) {
            g_available = false;
            logFromWorker("Reminders are off: no user service manager answers (systemctl --user)");
        } else if (!onPath("notify-send")) {
            g_available = false;
            logFromWorker("Reminders are off: notify-send is not installed");
        } else {
            g_available = true;
        }
    });
}

void UserTimerNotifications::send(const ScheduledNotification& n) {
    worker().post([n] {
        if (!g_available) return;
        auto commands = commandsFor(n);
        // Stopping a timer that is not there fails harmlessly.
        runProgram(commands[0]);
        int status = runProgram(commands[1]);
        if (status != 0)
            logFromWorker("Reminder " + std::to_string(n.id) + " not scheduled: systemd-run " +
                          (status < 0 ? "did not run" : "ended with " + std::to_string(status)));
    });
}

std::string UserTimerNotifications::unitName(int id) {
    return "ardun-reminder-" + std::to_string(id);
}

std::vector<std::vector<std::string>> UserTimerNotifications::commandsFor(
    const ScheduledNotification& n) {
    const std::string unit = unitName(n.id);
    // A timer cannot fire at the very moment it is made; a second later stands for "now".
    const long long seconds = std::max<long long>(1, n.delaySeconds);
    return {
        {"systemctl", "--user", "stop", unit + ".timer"},
        {"systemd-run", "--user", "--quiet", "--collect", "--unit=" + unit,
         "--on-active=" + std::to_string(seconds) + "s",
         std::string("--setenv=") + kTitleVariable + "=" + n.title,
         std::string("--setenv=") + kTextVariable + "=" + n.text, "--", "notify-send",
         "--app-name=Ardun", "--", std::string("${") + kTitleVariable + "}",
         std::string("${") + kTextVariable + "}"},
    };
}

void waitUntilIdle() { worker().waitUntilIdle(std::chrono::seconds(60)); }

}  // namespace ardun::notify
