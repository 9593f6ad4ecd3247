/*
 * Passes notices and reminders from the application to a replaceable schedule, which either
 * records them in memory or runs desktop helper programs. Notifier logs a notice and keeps it in a
 * short history, then takes a shared reference to the schedule under its lock and calls it after
 * unlocking. The desktop schedule builds an argument list for each action and hands it to
 * RunProgram. Adding and clearing reminders wait for the helper to end, while showing a notice
 * does not.
 */
#include "platform/system/Notifier.h"

#include "platform/system/Log.h"
#include "platform/system/Process.h"

#include "BuildConfig.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

void InMemorySchedule::Show(const Toast& toast)
{
    std::lock_guard lock(mutex);
    shown.push_back(toast);
}

bool InMemorySchedule::Add(const ScheduledNotification& notification)
{
    std::lock_guard lock(mutex);
    pending.push_back(notification);
    return true;
}

// Drops only the waiting reminders; the record of shown notices stays.
void InMemorySchedule::ClearAll()
{
    std::lock_guard lock(mutex);
    pending.clear();
}

// Returns a copy made under the lock, so the caller can walk through it while other threads add
// more.
std::vector<Toast> InMemorySchedule::Shown() const
{
    std::lock_guard lock(mutex);
    return shown;
}

std::vector<ScheduledNotification> InMemorySchedule::Pending() const
{
    std::lock_guard lock(mutex);
    return pending;
}

// Add names its units with unitPrefix and ClearCommand matches on it, so both must go on using the
// same one.
DesktopSchedule::DesktopSchedule(std::string appName)
    : appName(std::move(appName)), unitPrefix("velmora-reminder")
{
}

bool DesktopSchedule::Available()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // One of the two variables, set and not empty, is enough to count as a session; an empty value
    // is treated like a missing one.
    if ((!runtime || !*runtime) && (!bus || !*bus))
        return false;
    return ProgramOnPath("systemd-run") && ProgramOnPath("notify-send");
}

std::vector<std::string> DesktopSchedule::ShowCommand(const Toast& toast) const
{
    std::vector<std::string> cmd{"notify-send", "--app-name=" + appName};
    // The option takes milliseconds: 5 s becomes 5000. With zero it is left out, so the desktop
    // decides.
    if (toast.ExpiresAfter.count() > 0)
        cmd.push_back("--expire-time=" + std::to_string(toast.ExpiresAfter.count() * 1000));
    // "--" keeps a text that starts with '-' from being read as an option.
    cmd.insert(cmd.end(), {"--", toast.Title, toast.Body});
    return cmd;
}

namespace {

// systemd expands "$NAME", "${NAME}" and "$$" in a unit's command line, and
// "$$" stands for one "$": doubling every "$" lets any text arrive as written.
std::string UnitCommandArgument(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '$')
            out += '$';
    }
    return out;
}

} // namespace

// Only the arguments that carry outside text are escaped, since they end up in the unit's command
// line: "costs $5" is passed as "costs $$5". ShowCommand runs notify-send directly and needs no
// such doubling.
std::vector<std::string> DesktopSchedule::AddCommand(const ScheduledNotification& notification,
                                                     const std::string& unit) const
{
    return {"systemd-run",
            "--user",
            "--quiet",
            "--collect",
            "--unit=" + unit,
            "--on-active=" + std::to_string(notification.Delay.count()) + "s",
            "--timer-property=AccuracySec=1min",
            "notify-send",
            UnitCommandArgument("--app-name=" + appName),
            "--",
            UnitCommandArgument(appName),
            UnitCommandArgument(notification.Text)};
}

std::vector<std::string> DesktopSchedule::ClearCommand() const
{
    // No shell is involved, so systemctl itself expands the "*". The pattern leaves out the
    // process id, so it also covers timers set by earlier runs.
    return {"systemctl", "--user", "--quiet", "stop", unitPrefix + "-*.timer"};
}

void DesktopSchedule::Show(const Toast& toast)
{
    RunProgram(ShowCommand(toast), false);
}

bool DesktopSchedule::Add(const ScheduledNotification& notification)
{
    std::string unit;
    {
        // The lock covers only the counter, not the slow helper run. Process id and counter keep
        // names apart, as in "velmora-reminder-4321-1" and then "-2"; systemd-run refuses a unit
        // name already in use.
        std::lock_guard lock(mutex);
        unit = unitPrefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
    auto result = RunProgram(AddCommand(notification, unit), true);
    if (!result.Started || result.ExitCode != 0) {
        // Error is filled when the helper never started; otherwise the exit code is the only
        // detail there is.
        Log::Write("notifications: the user timer could not be created: " +
                   (result.Error.empty() ? "exit code " + std::to_string(result.ExitCode) : result.Error));
        return false;
    }
    return true;
}

void DesktopSchedule::ClearAll()
{
    RunProgram(ClearCommand(), true);
}

Notifier& Notifier::Main()
{
    // Built once, on the first call, even if several threads arrive together. The session is
    // checked only then; a later change needs SetSchedule.
    static Notifier notifier(
        DesktopSchedule::Available() ? std::make_unique<DesktopSchedule>(config::GAME_NAME) : nullptr);
    return notifier;
}

Notifier::Notifier(std::unique_ptr<NotificationSchedule> schedule) : schedule(std::move(schedule)) {}

void Notifier::SetSchedule(std::unique_ptr<NotificationSchedule> newSchedule)
{
    std::lock_guard lock(mutex);
    // A call still holding the old schedule keeps it alive until it returns. Otherwise it is
    // destroyed here, under the lock, so its destructor must not call back into this notifier.
    schedule = std::move(newSchedule);
}

NotificationSchedule* Notifier::Schedule() const
{
    std::lock_guard lock(mutex);
    // The pointer does not extend the schedule's life: it must not be used after SetSchedule has
    // replaced it. It is null when there is no schedule.
    return schedule.get();
}

void Notifier::ShowToast(const std::string& title, const std::string& body, std::chrono::seconds expiresAfter)
{
    Toast toast{title, body, std::chrono::system_clock::now(), expiresAfter};
    Log::Write("notice: " + title + ": " + body);
    std::shared_ptr<NotificationSchedule> target;
    {
        std::lock_guard lock(mutex);
        toasts.push_back(toast);
        // One notice comes in per call, so removing one is enough: the 33rd pushes out the oldest.
        if (toasts.size() > KEPT_TOASTS)
            toasts.erase(toasts.begin());
        // Copying the reference lets Show run without the lock, so a slow schedule does not hold
        // up other threads.
        target = schedule;
    }
    if (target)
        target->Show(toast);
}

std::vector<Toast> Notifier::Toasts() const
{
    std::lock_guard lock(mutex);
    return toasts;
}

bool Notifier::ScheduleNotification(const std::string& text, std::chrono::seconds delay)
{
    if (text.empty() || delay.count() <= 0) {
        Log::Write("notifications: not scheduled (empty text or a delay not in the future)");
        return false;
    }
    // DeliverAt is a wall-clock time for the record; the desktop timer is set from Delay alone.
    ScheduledNotification n{text, delay, std::chrono::system_clock::now() + delay};
    std::shared_ptr<NotificationSchedule> target;
    {
        std::lock_guard lock(mutex);
        target = schedule;
    }
    if (!target) {
        Log::Write("notifications: no notification service; reminder in " + std::to_string(delay.count()) +
                   " s not scheduled: " + text);
        return false;
    }
    return target->Add(n);
}

void Notifier::ClearScheduled()
{
    std::shared_ptr<NotificationSchedule> target;
    {
        std::lock_guard lock(mutex);
        target = schedule;
    }
    // Without a schedule there is nothing to clear. The kept notices are not touched.
    if (target)
        target->ClearAll();
}

} // namespace platform
