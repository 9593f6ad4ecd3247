/*
 * Follows notices from Notifier to a schedule: toasts go into a bounded list and on to the
 * schedule, reminders are passed on only with a text and a future delay. InMemorySchedule records
 * what it receives, and the tests read it back through a raw pointer. DesktopSchedule is checked
 * only by the command lines it builds, which are not run here. A small model of the service
 * manager's expansion then shows that a reminder's text comes out as it went in.
 */
#include "platform/system/Notifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::DesktopSchedule;
using platform::InMemorySchedule;
using platform::Notifier;

namespace {

TEST(NotifierTest, KeepsToastsAndHandsThemToTheSchedule)
{
    auto schedule = std::make_unique<InMemorySchedule>();
    // The next line moves ownership into the Notifier, so this pointer is good only while notifier
    // lives.
    auto* memory = schedule.get();
    Notifier notifier(std::move(schedule));
    // Three more than the limit: bodies 0 to 2 fall out of the kept list, which then begins at
    // "body 3".
    for (size_t i = 0; i < Notifier::KEPT_TOASTS + 3; ++i)
        notifier.ShowToast("Title", "body " + std::to_string(i), 4s);
    auto kept = notifier.Toasts();
    ASSERT_EQ(kept.size(), Notifier::KEPT_TOASTS);
    EXPECT_EQ(kept.front().Body, "body 3"); // the oldest are dropped
    EXPECT_EQ(kept.back().Body, "body " + std::to_string(Notifier::KEPT_TOASTS + 2));
    // The limit applies to the Notifier's own list only; the schedule has received the dropped
    // toasts too.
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
    // Each refused row breaks one condition: no text, no delay, or a time already past.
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
        // Read before the call, so a delivery time counted from the clock during the call cannot
        // come out earlier than before plus the delay.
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

    // Without a schedule a reminder is refused with false, but a toast is still kept, and clearing
    // has nothing to do.
    Notifier bare;
    EXPECT_FALSE(bare.ScheduleNotification("a", 1h));
    bare.ShowToast("t", "b");
    EXPECT_EQ(bare.Toasts().size(), 1u);
    bare.ClearScheduled();
}

TEST(DesktopScheduleTest, CommandsPassTextsAsSingleArgumentsAfterTheOptions)
{
    DesktopSchedule desktop("Velmora");
    // The leading dash would be read as an option, and the rest would matter to a shell, unless
    // the text travels as one argument after "--".
    platform::ScheduledNotification n{"-rf; $(reboot) \"x\"", 7200s, {}};
    auto add = desktop.AddCommand(n, "velmora-reminder-1-1");
    ASSERT_GE(add.size(), 3u);
    EXPECT_EQ(add[0], "systemd-run");
    EXPECT_NE(std::find(add.begin(), add.end(), "--user"), add.end());
    EXPECT_NE(std::find(add.begin(), add.end(), "--on-active=7200s"), add.end());
    // Title and text are the two arguments after the "--". The text is not compared here because
    // its "$" must be written for the service manager; ScheduledTextTest covers that.
    EXPECT_EQ(add[add.size() - 3], "--");

    auto show = desktop.ShowCommand({"Error", "-x body", {}, 4s});
    EXPECT_EQ(show[0], "notify-send");
    // The expiry is given in milliseconds, 4s becoming 4000, whereas the timer delay above is in
    // seconds.
    EXPECT_NE(std::find(show.begin(), show.end(), "--expire-time=4000"), show.end());
    EXPECT_EQ(show[show.size() - 3], "--");
    EXPECT_EQ(show.back(), "-x body");

    auto clear = desktop.ClearCommand();
    // The pattern covers unit names such as velmora-reminder-1-1, so clearing needs no list of the
    // reminders made.
    EXPECT_EQ(clear.back(), "velmora-reminder-*.timer");
}

// The service manager's expansion of a unit's command arguments: "$$" is one
// "$", "${NAME}" and "$NAME" become the variable's value (empty when unset).
std::string ExpandLikeTheServiceManager(const std::string& arg, const std::map<std::string, std::string>& env)
{
    auto isName = [](char c, bool first) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
               (!first && std::isdigit(static_cast<unsigned char>(c)));
    };
    auto value = [&](const std::string& name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '$' || i + 1 == arg.size()) {
            out += arg[i];
        } else if (arg[i + 1] == '$') {
            out += '$';
            ++i;
        } else if (arg[i + 1] == '{' && arg.find('}', i) != std::string::npos) {
            // For "${X}" at 0, close is 3 and the name is the one character at 2; the loop then
            // goes on after the brace. An unclosed "${" falls through to the last branch and keeps
            // its "$".
            size_t close = arg.find('}', i);
            out += value(arg.substr(i + 2, close - i - 2));
            i = close;
        } else if (isName(arg[i + 1], true)) {
            // For "$USER:" at 0, end stops at 5 on the colon, so the name is "USER"; i becomes 4
            // and the loop's own step lands on the colon.
            size_t end = i + 1;
            while (end < arg.size() && isName(arg[end], false))
                ++end;
            out += value(arg.substr(i + 1, end - i - 1));
            i = end - 1;
        } else {
            out += '$';
        }
    }
    return out;
}

class ScheduledTextTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScheduledTextTest, ArrivesUnchangedAfterTheServiceManagersExpansion)
{
    // The variables are set so that an unescaped text visibly changes: "$HOME" would arrive as
    // "/home/player".
    const std::map<std::string, std::string> env{{"HOME", "/home/player"}, {"X", "boom"}, {"USER", "player"}};
    // The application name holds a "$" as well, since it is passed both as an option and as the
    // title.
    DesktopSchedule desktop("Velmora $USER");
    auto add = desktop.AddCommand({GetParam(), 60s, {}}, "velmora-reminder-1-1");
    // What comes before notify-send is for systemd-run itself; only the command from here on is
    // put through the expansion.
    auto command = std::find(add.begin(), add.end(), "notify-send");
    ASSERT_NE(command, add.end());
    std::vector<std::string> expanded;
    for (auto it = command; it != add.end(); ++it)
        expanded.push_back(ExpandLikeTheServiceManager(*it, env));
    EXPECT_EQ(expanded, (std::vector<std::string>{"notify-send", "--app-name=Velmora $USER", "--",
                                                  "Velmora $USER", GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(Texts, ScheduledTextTest,
                         ::testing::Values("$HOME", "$$", "${X}", "Come back, $USER: 100$ ${X}$", "ends in $",
                                           "-rf; $(reboot) \"x\"", "plain text"));

} // namespace
