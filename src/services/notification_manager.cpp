/*
 * Sets up one notification channel when its object awakes and schedules every reminder in the list
 * on it. The channel is deleted and registered again before the first send, since each
 * notification refers to it by identifier.
 */
#include "services/notification_manager.hpp"

#include "platform/core/types.hpp"
#include "platform/services/notifications.hpp"

namespace ardun {

namespace {
constexpr const char* kChannel = "channel_id";
}  // namespace

void NotificationManager::Awake() { Notifcations(); }

void NotificationManager::Notifcations() {
    notify::Channel channel;
    channel.id = kChannel;
    channel.name = "Default Channel";
    channel.description = "Generic notifications";
    channel.importance = notify::Importance::High;
    notify::service().deleteChannel(kChannel);
    notify::service().registerChannel(channel);
    // The position in the list gives the identifier, so index 0 becomes 1, and reordering the list
    // changes which reminder has which number.
    for (size_t i = 0; i < _notifications.size(); ++i)
        SendNotification(kChannel, static_cast<int>(i) + 1, _gameName, _notifications[i].Message,
                         _notifications[i].Delay);
}

void NotificationManager::SendNotification(const std::string& channel, int notificationID,
                                           const std::string& title, const std::string& text,
                                           int time) {
    notify::ScheduledNotification n;
    n.channel = channel;
    n.id = notificationID;
    n.title = title;
    n.text = text;
    // Widened before multiplying: 24 hours give 86400 s, while an int product would overflow from
    // 596524 hours on.
    n.delaySeconds = static_cast<long long>(time) * 3600;
    notify::service().send(n);
}

void NotificationManager::describe(TypeBuilder<NotificationManager>& t) {
    t.field("_gameName", &NotificationManager::_gameName)
        .field("_notifications", &NotificationManager::_notifications)
        .method("Notifcations", &NotificationManager::Notifcations);
}

}  // namespace ardun
