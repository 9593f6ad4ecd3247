/*
 * Turns the list of delays into scheduled reminders, taking a text for each delay from a shrinking
 * copy of the text list and passing both to the notifier. The shorter constructor leaves the
 * random source empty, and ScheduleNotifications then makes its own generator. Scheduling does not
 * clear first, so two calls without ClearScheduledNotifications between them hand over two sets.
 */
#include "framework/services/Notifications.h"

#include "platform/system/Notifier.h"

#include <algorithm>
#include <random>

namespace framework::services {

Notifications::Notifications(std::shared_ptr<const std::vector<std::string>> texts,
                             std::shared_ptr<const std::vector<int32_t>> hours)
    : Notifications(std::move(texts), std::move(hours), platform::Notifier::Main(), nullptr)
{
}

Notifications::Notifications(std::shared_ptr<const std::vector<std::string>> texts,
                             std::shared_ptr<const std::vector<int32_t>> hours, platform::Notifier& notifier,
                             Random random)
    : notificationTexts(std::move(texts)), notificationHours(std::move(hours)), notifier(notifier),
      random(std::move(random))
{
}

void Notifications::ScheduleNotifications()
{
    if (!notificationHours || !notificationTexts || notificationTexts->empty())
        return;
    Random draw = random;
    if (!draw) {
        // Seeded once per call and held by shared pointer, so that copies of the function object
        // continue one sequence.
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        draw = [engine](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(*engine); };
    }
    std::vector<std::string> pool = *notificationTexts;
    for (int32_t hours : *notificationHours) {
        std::string chosen;
        if (pool.size() > 1) {
            // Below count - 1: the last text waits until the others were used.
            chosen = pool[std::clamp(draw(int(pool.size()) - 1), 0, int(pool.size()) - 2)];
        } else {
            chosen = pool.front();
            // Refilled before the erase below, so the text just used is left out of the new pool:
            // with A, B, C and C used last, the new pool is A and B.
            pool = *notificationTexts;
        }
        pool.erase(std::find(pool.begin(), pool.end(), chosen));
        if (pool.empty())
            pool = *notificationTexts; // a list of one text
        CreateNotificationWithTextAndOffset(chosen, hours);
    }
}

void Notifications::ClearScheduledNotifications()
{
    notifier.ClearScheduled();
}

void Notifications::CreateNotificationWithTextAndOffset(const std::string& notificationText,
                                                        int32_t hourDelay)
{
    notifier.ScheduleNotification(notificationText, std::chrono::hours(hourDelay));
}

} // namespace framework::services
