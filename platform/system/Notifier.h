#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// A notice shown to the user at once.
struct Toast {
    std::string Title;
    std::string Body;
    std::chrono::system_clock::time_point ShownAt;
    std::chrono::seconds ExpiresAfter{0}; // 0: the desktop's default
};

// A reminder waiting in a schedule.
struct ScheduledNotification {
    std::string Text;
    std::chrono::seconds Delay{0};
    std::chrono::system_clock::time_point DeliverAt;
};

// Where notices and reminders go: the desktop's notification service, or a
// record kept in memory (tests).
class NotificationSchedule {
public:
    virtual ~NotificationSchedule() = default;
    virtual std::string Name() const = 0;
    virtual void Show(const Toast& toast) = 0;
    // False when the schedule could not take the reminder.
    virtual bool Add(const ScheduledNotification& notification) = 0;
    // Removes every reminder of this application not yet delivered.
    virtual void ClearAll() = 0;
};

class InMemorySchedule : public NotificationSchedule {
public:
    std::string Name() const override { return "in-memory"; }
    void Show(const Toast& toast) override;
    bool Add(const ScheduledNotification& notification) override;
    void ClearAll() override;

    std::vector<Toast> Shown() const;
    std::vector<ScheduledNotification> Pending() const;

private:
    mutable std::mutex mutex;
    std::vector<Toast> shown;
    std::vector<ScheduledNotification> pending;
};

// The desktop session's service: each reminder is a transient user timer
// (systemd-run --user) that runs notify-send; notices run notify-send at once.
class DesktopSchedule : public NotificationSchedule {
public:
    explicit DesktopSchedule(std::string appName);
    // A user session with systemd-run and notify-send on PATH.
    static bool Available();

    std::string Name() const override { return "desktop"; }
    void Show(const Toast& toast) override;
    bool Add(const ScheduledNotification& notification) override;
    void ClearAll() override;

    // The command lines used, for tests that must not run them.
    std::vector<std::string> ShowCommand(const Toast& toast) const;
    std::vector<std::string> AddCommand(const ScheduledNotification& notification,
                                        const std::string& unit) const;
    std::vector<std::string> ClearCommand() const;

private:
    std::string appName;
    std::string unitPrefix;
    std::mutex mutex;
    unsigned counter = 0;
};

// The application's notifier: every notice is kept (the latest few) and
// logged, then handed to the schedule when there is one; without one a
// reminder is only logged.
class Notifier {
public:
    static constexpr size_t KEPT_TOASTS = 32;

    // The desktop's schedule when a user session runs, otherwise none.
    static Notifier& Main();

    explicit Notifier(std::unique_ptr<NotificationSchedule> schedule = nullptr);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Any thread.
    void SetSchedule(std::unique_ptr<NotificationSchedule> schedule);
    NotificationSchedule* Schedule() const;

    void ShowToast(const std::string& title, const std::string& body,
                   std::chrono::seconds expiresAfter = std::chrono::seconds(0));
    std::vector<Toast> Toasts() const;

    // Nothing is scheduled for an empty text or a delay that is not in the
    // future; returns whether the reminder was scheduled.
    bool ScheduleNotification(const std::string& text, std::chrono::seconds delay);
    void ClearScheduled();

private:
    mutable std::mutex mutex;
    // Shared so a call in progress keeps its schedule while another replaces it.
    std::shared_ptr<NotificationSchedule> schedule;
    std::vector<Toast> toasts;
};

} // namespace platform
