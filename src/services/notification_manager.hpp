// Schedules the game's reminder notifications when its object awakes: each reminder fires
// its delay in hours after this start of the game, and every start pushes all of them
// forward again (the identifiers are the same each run, so the new ones replace the
// pending ones). Reminders fire only if the game has not been started again in between.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/types_fwd.hpp"
#include "services/notification.hpp"

namespace ardun {

class NotificationManager : public Component {
  public:
    std::string _gameName = "Test";
    std::vector<Notification> _notifications;

    static void describe(TypeBuilder<NotificationManager>& t);

    void Awake() override;
    // Re-creates the channel and schedules every reminder, numbered from 1.
    void Notifcations();
    // Schedules one notification `time` hours from now under `notificationID`.
    void SendNotification(const std::string& channel, int notificationID, const std::string& title,
                          const std::string& text, int time);
};

}  // namespace ardun
