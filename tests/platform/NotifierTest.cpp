/*
 * Checks what a Notifier keeps and passes on, and which command lines DesktopSchedule builds. In
 * the Notifier tests an InMemorySchedule is moved into the Notifier, and a raw pointer taken
 * before the move reads back what arrived; it is valid only while that Notifier lives. The desktop
 * test just inspects argument lists and starts no process itself.
 */
#include "platform/Notifier.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::DesktopSchedule;
using platform::InMemorySchedule;
using platform::Notifier;

namespace {

TEST(NotifierTest, KeepsToastsAndHandsThemToTheSchedule)
{
    auto schedule = std::make_unique<InMemorySchedule>();
    auto* memory = schedule.get();
    Notifier notifier(std::move(schedule));
    // Three more toasts than are kept: bodies 0, 1 and 2 fall out, so "body 3" is the oldest left
    // and "body KEPT_TOASTS + 2" the newest.
    for (size_t i = 0; i < Notifier::KEPT_TOASTS + 3; ++i)
        notifier.ShowToast("Title", "body " + std::to_string(i), 4s);
    auto kept = notifier.Toasts();
    ASSERT_EQ(kept.size(), Notifier::KEPT_TOASTS);
    EXPECT_EQ(kept.front().Body, "body 3"); // the oldest are dropped
    EXPECT_EQ(kept.back().Body, "body " + std::to_string(Notifier::KEPT_TOASTS + 2));
    // The limit binds only the Notifier's own list; the schedule receives the dropped toasts too.
    ASSERT_EQ(memory->Shown().size(), Notifier::KEPT_TOASTS + 3);
    EXPECT_EQ(memory->Shown()[0].ExpiresAfter, 4s);
}

TEST(NotifierTest, SchedulesOnlyTextsWithAFutureDelay)
{
    struct Case {
        const char* text;
        std::chrono::seconds delay;
        bool scheduled;
    };
    // Only the first row has both a text and a delay above zero; each other row breaks one of the
    // two conditions.
    const Case cases[] = {
        {"Come back", 3600s, true},
        {"", 3600s, false},
        {"Come back", 0s, false},
        {"Come back", -7200s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.delay.count()));
        auto schedule = std::make_unique<InMemorySchedule>();
        auto* memory = schedule.get();
        Notifier notifier(std::move(schedule));
        // Read before the call, so a delivery time counted from the later call cannot lie before
        // this plus the delay.
        auto before = std::chrono::system_clock::now();
        EXPECT_EQ(notifier.ScheduleNotification(c.text, c.delay), c.scheduled);
        ASSERT_EQ(memory->Pending().size(), c.scheduled ? 1u : 0u);
        if (c.scheduled) {
            EXPECT_EQ(memory->Pending()[0].Text, c.text);
            EXPECT_GE(memory->Pending()[0].DeliverAt, before + c.delay);
        }
    }
}

TEST(NotifierTest, ClearRemovesEveryPendingReminderAndNoScheduleOnlyLogs)
{
    auto schedule = std::make_unique<InMemorySchedule>();
    auto* memory = schedule.get();
    Notifier notifier(std::move(schedule));
    notifier.ScheduleNotification("a", 1h);
    notifier.ScheduleNotification("b", 2h);
    notifier.ClearScheduled();
    EXPECT_TRUE(memory->Pending().empty());

    // With no schedule a reminder is refused, a toast is still kept, and clearing has to return
    // quietly.
    Notifier bare;
    EXPECT_FALSE(bare.ScheduleNotification("a", 1h));
    bare.ShowToast("t", "b");
    EXPECT_EQ(bare.Toasts().size(), 1u);
    bare.ClearScheduled();
}

TEST(DesktopScheduleTest, CommandsPassTextsAsSingleArgumentsAfterTheOptions)
{
    DesktopSchedule desktop("Velmora");
    platform::ScheduledNotification n{"-rf; $(reboot) \"x\"", 7200s, {}};
    auto add = desktop.AddCommand(n, "velmora-reminder-1-1");
    ASSERT_GE(add.size(), 3u);
    EXPECT_EQ(add[0], "systemd-run");
    EXPECT_NE(std::find(add.begin(), add.end(), "--user"), add.end());
    EXPECT_NE(std::find(add.begin(), add.end(), "--on-active=7200s"), add.end());
    EXPECT_EQ(add.back(), n.Text);
    // Two arguments follow the "--", the text last, so its leading dash is not read as an option.
    EXPECT_EQ(add[add.size() - 3], "--");

    auto show = desktop.ShowCommand({"Error", "-x body", {}, 4s});
    EXPECT_EQ(show[0], "notify-send");
    // The 4 seconds are passed in milliseconds.
    EXPECT_NE(std::find(show.begin(), show.end(), "--expire-time=4000"), show.end());
    EXPECT_EQ(show[show.size() - 3], "--");
    EXPECT_EQ(show.back(), "-x body");

    auto clear = desktop.ClearCommand();
    EXPECT_EQ(clear.back(), "velmora-reminder-*.timer");
}

} // namespace
