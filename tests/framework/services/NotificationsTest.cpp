/*
 * Checks which texts get scheduled, and after how many hours, when the app enters the background,
 * and that returning clears them. An in-memory schedule stands behind the notifier, and a scripted
 * random source replaces chance, so texts, delays and the requested bounds can be compared
 * exactly.
 */
#include "framework/services/Notifications.h"
#include "platform/system/Notifier.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using framework::services::Notifications;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::vector<int32_t> hours;
    std::vector<int> draws; // answers of the random source, in order
    std::vector<std::pair<std::string, int>> scheduled;
    std::vector<int> bounds; // the bounds the source is asked for
};

TEST(NotificationsTest, TextsAndDelays)
{
    // With two texts the only draw has bound 1, so A goes first and B follows without a draw. A
    // skipped delay still uses up a text: for hours 0, -3 and 5 the source is asked with bounds 2
    // and 1, and C is left for hour 5.
    const Case cases[] = {
        {"no delays", {"A", "B"}, {}, {}, {}, {}},
        {"one text, three delays", {"A"}, {1, 2, 3}, {}, {{"A", 1}, {"A", 2}, {"A", 3}}, {}},
        {"two texts: the last waits", {"A", "B"}, {4, 8}, {0}, {{"A", 4}, {"B", 8}}, {1}},
        {"three texts, four delays",
         {"A", "B", "C"},
         {1, 2, 3, 4},
         {1, 0, 0},
         {{"B", 1}, {"A", 2}, {"C", 3}, {"A", 4}},
         {2, 1, 1}},
        {"no texts: nothing", {}, {1, 2}, {}, {}, {}},
        {"delays not in the future are skipped", {"A", "B", "C"}, {0, -3, 5}, {0, 0}, {{"C", 5}}, {2, 1}},
        {"empty text is skipped", {"", "B"}, {1, 2}, {0}, {{"B", 2}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto schedule = std::make_unique<platform::InMemorySchedule>();
        // Taken before the move, because the notifier owns the schedule afterwards; the pointer
        // must not be used once the notifier is gone.
        auto* memory = schedule.get();
        platform::Notifier notifier(std::move(schedule));
        std::vector<int> bounds;
        size_t next = 0;
        auto random = [&](int bound) {
            bounds.push_back(bound);
            // Answers 0 once the script runs out, so a surplus draw shows up as a difference in
            // bounds, not as a read past the end.
            return next < c.draws.size() ? c.draws[next++] : 0;
        };
        Notifications n(std::make_shared<std::vector<std::string>>(c.texts),
                        std::make_shared<std::vector<int32_t>>(c.hours), notifier, random);
        n.OnEnteredBackground();
        std::vector<std::pair<std::string, int>> got;
        for (const auto& p : memory->Pending())
            got.emplace_back(p.Text, int(std::chrono::duration_cast<std::chrono::hours>(p.Delay).count()));
        EXPECT_EQ(got, c.scheduled);
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST(NotificationsTest, SeesTheCallersListsAndClearsOnReturn)
{
    auto schedule = std::make_unique<platform::InMemorySchedule>();
    auto* memory = schedule.get();
    platform::Notifier notifier(std::move(schedule));
    auto texts = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"A"});
    auto hours = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{24});
    Notifications n(texts, hours, notifier, [](int) { return 0; });
    (*texts)[0] = "changed";
    // Both lists change after construction, so a copy taken by the constructor would fail the
    // checks below.
    hours->push_back(48);
    n.OnEnteredBackground();
    ASSERT_EQ(memory->Pending().size(), 2u);
    EXPECT_EQ(memory->Pending()[1].Text, "changed");
    EXPECT_EQ(memory->Pending()[1].Delay, 48h);
    n.OnLeavingBackground();
    EXPECT_TRUE(memory->Pending().empty());
}

} // namespace
