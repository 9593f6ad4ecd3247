#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Notifier;
}

namespace framework::services {

// Reminders for the time after the player leaves: entering the background
// schedules one per configured delay, each with a text drawn from the list
// without repeats until all were used; returning removes what is still
// scheduled. The lists are the caller's own, so later changes are seen at the
// next scheduling.
class Notifications {
public:
    // Draws an index below bound (bound > 0).
    using Random = std::function<int(int bound)>;

    Notifications(std::shared_ptr<const std::vector<std::string>> texts,
                  std::shared_ptr<const std::vector<int32_t>> hours);
    // With the notifier and random source given (tests).
    Notifications(std::shared_ptr<const std::vector<std::string>> texts,
                  std::shared_ptr<const std::vector<int32_t>> hours, platform::Notifier& notifier,
                  Random random);

    void OnEnteredBackground() { ScheduleNotifications(); }
    void OnLeavingBackground() { ClearScheduledNotifications(); }
    void ScheduleNotifications();
    void ClearScheduledNotifications();
    // Nothing for an empty text or a delay of zero hours or less.
    void CreateNotificationWithTextAndOffset(const std::string& notificationText, int32_t hourDelay);

private:
    std::shared_ptr<const std::vector<std::string>> notificationTexts;
    std::shared_ptr<const std::vector<int32_t>> notificationHours;
    platform::Notifier& notifier;
    Random random;
};

} // namespace framework::services
