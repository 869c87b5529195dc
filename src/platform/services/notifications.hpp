// Local notifications: channels and notifications scheduled hours ahead under an
// identifier, where scheduling again under a pending identifier replaces it.
//
// On a Linux desktop a scheduled notification is a per-user timer of the user's service
// manager (systemd-run --user, one fixed unit name per identifier) that runs notify-send
// with the title and text when it fires. Every program is started with an argument vector,
// never through a shell, and the title and text travel as values of the timer's environment
// that notify-send receives as its two plain arguments after "--": whatever they hold, they
// are never read as options, variables or a command. Where no user service manager answers,
// or notify-send is missing, one log line says reminders are off and nothing is scheduled.
//
// The programs run on a worker thread of their own, in the order the calls were made, so
// the game never waits for them; what they report reaches the log on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ardun::notify {

enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };

struct Channel {
    std::string id;
    std::string name;
    std::string description;
    Importance importance = Importance::Default;
    bool canBypassDnd = false;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    std::vector<long> vibrationPattern;
    int lockScreenVisibility = 0;  // 0: private
};

struct ScheduledNotification {
    std::string channel;
    int id = 0;
    std::string title;
    std::string text;
    long long delaySeconds = 0;  // from now
};

class NotificationService {
  public:
    virtual ~NotificationService() = default;
    virtual void deleteChannel(const std::string& id) = 0;
    virtual void registerChannel(const Channel& channel) = 0;
    virtual void send(const ScheduledNotification& n) = 0;
};

// The service in use (the desktop's user timers until replaced).
NotificationService& service();
// Replaces the service; null brings back the desktop's.
void setService(std::unique_ptr<NotificationService> s);

// The desktop service on systemd-run --user and notify-send.
class UserTimerNotifications final : public NotificationService {
  public:
    void deleteChannel(const std::string& id) override;
    void registerChannel(const Channel& channel) override;
    void send(const ScheduledNotification& n) override;

    // The timer's unit name for an identifier: scheduling under it again replaces it.
    static std::string unitName(int id);
    // The argument vectors one send runs, in order (a stop of any pending timer under the
    // same name, then the new timer).
    static std::vector<std::vector<std::string>> commandsFor(const ScheduledNotification& n);
};

// Schedules nothing: headless runs (tests, benchmarks, the demo) leave the desktop alone.
class QuietNotifications final : public NotificationService {
  public:
    void deleteChannel(const std::string&) override {}
    void registerChannel(const Channel&) override {}
    void send(const ScheduledNotification&) override {}
};

// Waits (bounded) until every program started so far has ended; tests and tools.
void waitUntilIdle();

}  // namespace ardun::notify
