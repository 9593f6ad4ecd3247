/*
 * Tests the analytics facade through a back end that records each delivery as a string. Events
 * logged through members such as Screen, Dialog and Custom become messages that wait in a queue
 * until OnAnalyticsInitialized has been called and a further message arrives, and then go out in
 * order. Other tests cover the tracking of the current screen or dialog name, the message shapes
 * that map to an overload, and the static functions for sampling and parameter names.
 */
#include "framework/services/QuarloAnalytics.h"

#include "platform/host/Game.h"
#include "platform/host/GameHost.h"

#include <gtest/gtest.h>

using framework::services::QuarloAnalytics;

namespace {

// A back end that writes down every delivery.
class RecordingAnalytics : public QuarloAnalytics {
public:
    // Strings are joined by "/" and a number follows "#", so each overload leaves a distinct form:
    // ("a", "b", 2) is stored as "a/b#2".
    std::vector<std::string> Delivered;

    void LogEventScreenView(const std::string& s) override { Delivered.push_back("screen:" + s); }
    void LogEvent(const std::string& a) override { Delivered.push_back(a); }
    void LogEvent(const std::string& a, const std::string& b) override { Delivered.push_back(a + "/" + b); }
    void LogEvent(const std::string& a, const std::string& b, const std::string& c) override
    {
        Delivered.push_back(a + "/" + b + "/" + c);
    }
    void LogEvent(const std::string& a, int32_t n) override
    {
        Delivered.push_back(a + "#" + std::to_string(n));
    }
    void LogEvent(const std::string& a, const std::string& b, int32_t n) override
    {
        Delivered.push_back(a + "/" + b + "#" + std::to_string(n));
    }
    void LogEvent(const std::string& a, const std::string& b, const std::string& c, int32_t n) override
    {
        Delivered.push_back(a + "/" + b + "/" + c + "#" + std::to_string(n));
    }
    void FlushAsync() override {}
};

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink is static but the lambda captures this fixture, so TearDown must replace it
        // before the fixture is destroyed.
        QuarloAnalytics::DebugSink = [this](const std::string& line) { debugLines.push_back(line); };
    }
    void TearDown() override
    {
        QuarloAnalytics::DebugSink = [](const std::string&) {};
    }

    // Declared before game, which is built from host.Services(); members are constructed in this
    // order and destroyed in reverse.
    platform::HeadlessGameHost host{64, 64, true};
    platform::Game game{host.Services()};
    RecordingAnalytics analytics;
    std::vector<std::string> debugLines;
};

TEST_F(AnalyticsTest, MessagesWaitUntilTheBackEndIsReadyThenGoOutInOrder)
{
    analytics.AdDrovel.SessionStarted();
    analytics.Custom.LogCustomEvent("cat", "act", 5);
    EXPECT_TRUE(analytics.Delivered.empty());
    EXPECT_EQ(analytics.WaitingMessageCount(), 2u);

    analytics.OnAnalyticsInitialized();
    EXPECT_TRUE(analytics.Delivered.empty()); // delivery starts with the next message
    // This third message triggers the delivery of the two waiting ones and then goes out itself.
    // Its two arguments arrive joined as "App__7".
    analytics.GridPromos.LargeAdclick("App", "7");
    EXPECT_EQ(analytics.Delivered, (std::vector<std::string>{"Drovel/SessionStarted", "cat/act#5",
                                                             "CrossPromoGrid/LargeAdclick/App__7"}));
    EXPECT_EQ(analytics.WaitingMessageCount(), 0u);
}

TEST_F(AnalyticsTest, QueueIsEmptiedWhenItGrowsPastOneHundred)
{
    for (int i = 0; i < 100; ++i)
        analytics.AppCore.OnActivated();
    EXPECT_EQ(analytics.WaitingMessageCount(), 100u);
    // The 101st message crosses the limit and the whole queue is dropped, this message included,
    // so the count falls to 0 and not back to 100.
    analytics.AppCore.OnActivated();
    EXPECT_EQ(analytics.WaitingMessageCount(), 0u);
}

TEST_F(AnalyticsTest, BackEndMayQueueWhileBeingDelivered)
{
    // A back end that logs from inside a delivery must not deadlock on the queue's lock.
    class Reentrant : public RecordingAnalytics {
    public:
        void LogEventScreenView(const std::string& s) override
        {
            RecordingAnalytics::LogEventScreenView(s);
            if (s == "Menu")
                Custom.LogCustomEvent("again");
        }
    } reentrant;
    // Without this the Menu message would stay queued, and the nested call under test would never
    // run.
    reentrant.OnAnalyticsInitialized();
    reentrant.Screen.LogScreenChangeEvent("Menu");
    EXPECT_EQ(reentrant.Delivered, (std::vector<std::string>{"screen:Menu", "again"}));
}

// For p1 to p3 and n, nullopt means the argument is absent, which differs from an empty string.
struct ShapeCase {
    std::optional<std::string> p1, p2, p3;
    std::optional<int32_t> n;
    std::vector<std::string> expected;
};

TEST_F(AnalyticsTest, SimpleMessagesDeliverOnlyTheShapesOfTheOverloads)
{
    // The strings must be filled from p1 without a gap; "a" and "c" with p2 missing deliver
    // nothing, with or without a number. Empty strings count as present, so three of them give
    // "//".
    const std::vector<ShapeCase> cases = {
        {"a", std::nullopt, std::nullopt, std::nullopt, {"a"}},
        {"a", "b", std::nullopt, std::nullopt, {"a/b"}},
        {"a", "b", "c", std::nullopt, {"a/b/c"}},
        {"a", std::nullopt, std::nullopt, 1, {"a#1"}},
        {"a", "b", std::nullopt, 2, {"a/b#2"}},
        {"a", "b", "c", 3, {"a/b/c#3"}},
        {"", "", "", std::nullopt, {"//"}},
        {"a", std::nullopt, "c", std::nullopt, {}},
        {"a", std::nullopt, "c", 4, {}},
        {std::nullopt, "b", std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        RecordingAnalytics backEnd;
        // Execute is called directly on the back end, past the queue, so no initialization is
        // needed. A fresh recorder per row keeps deliveries apart.
        framework::services::AnalyticsMessageSimple(c.p1, c.p2, c.p3, c.n).Execute(backEnd);
        EXPECT_EQ(backEnd.Delivered, c.expected);
    }
}

TEST_F(AnalyticsTest, HiddenComponentsLogNothing)
{
    platform::DrawableGameComponent dialog(game);
    dialog.SetVisible(false);
    // A hidden component must stop the call before both the queue and the debug line, so the two
    // are checked together.
    analytics.Review.ReviewGameDialogImpression(dialog);
    analytics.Screen.OnScreenVisibilityChanged(dialog, "Menu");
    EXPECT_EQ(analytics.WaitingMessageCount(), 0u);
    EXPECT_TRUE(debugLines.empty());

    dialog.SetVisible(true);
    analytics.Review.ReviewGameDialogImpression(dialog);
    // The back end was never initialized here, so the message stays countable in the queue.
    EXPECT_EQ(analytics.WaitingMessageCount(), 1u);
    EXPECT_EQ(debugLines.size(), 1u);
}

TEST_F(AnalyticsTest, DialogRestoresTheScreenItOpenedOverOnly)
{
    analytics.OnAnalyticsInitialized();
    platform::DrawableGameComponent dialog(game);
    analytics.Screen.LogScreenChangeEvent("Menu");
    // The dialog hasn't been hidden yet, so this call counts as opening it: "Rate" becomes the
    // current name, and "Menu" is what closing goes back to.
    analytics.Dialog.OnDialogVisibilityChanged(dialog, "Rate");
    EXPECT_EQ(analytics.LastSetScreenOrDialogName, "Rate");
    dialog.SetVisible(false);
    analytics.Dialog.OnDialogVisibilityChanged(dialog, "Rate");
    EXPECT_EQ(analytics.LastSetScreenOrDialogName, "Menu");
    EXPECT_EQ(analytics.Delivered, (std::vector<std::string>{"screen:Menu", "screen:Rate", "screen:Menu"}));

    dialog.SetVisible(true);
    analytics.Dialog.OnDialogVisibilityChanged(dialog, "Rate");
    // The screen changes while the dialog is open, so the current name is no longer "Rate".
    // Closing the dialog must then leave "Board" alone and not bring "Menu" back.
    analytics.Screen.LogScreenChangeEvent("Board");
    dialog.SetVisible(false);
    // Cleared just before the closing call, so the empty list below speaks for that call alone.
    analytics.Delivered.clear();
    analytics.Dialog.OnDialogVisibilityChanged(dialog, "Rate");
    EXPECT_TRUE(analytics.Delivered.empty());
    EXPECT_EQ(analytics.LastSetScreenOrDialogName, "Board");
}

TEST_F(AnalyticsTest, ScreenViewDangerousLeavesBookkeepingAlone)
{
    // The event is queued like others, but both tracked names keep their starting values, "None"
    // and the empty string.
    analytics.LogEventScreenView_DangerousDoNotUse("X");
    EXPECT_EQ(analytics.Screen.LastVisibleScreen, "None");
    EXPECT_EQ(analytics.LastSetScreenOrDialogName, "");
    EXPECT_EQ(analytics.WaitingMessageCount(), 1u);
}

TEST(QuarloAnalyticsStatics, SamplingPercentZeroEnablesNothingAndHundredEverything)
{
    // Repeated because one round could pass by luck if the decision is drawn at random: an error
    // hitting one draw in a hundred would show up within 200 rounds about 87% of the time.
    for (int i = 0; i < 200; ++i) {
        QuarloAnalytics::SetAnalyticsEnabledBasedOnPercent(0);
        ASSERT_FALSE(QuarloAnalytics::AreAnalyticsEnabled());
        // The setting is static and outlasts the test; ending each round on 100 leaves analytics
        // enabled.
        QuarloAnalytics::SetAnalyticsEnabledBasedOnPercent(100);
        ASSERT_TRUE(QuarloAnalytics::AreAnalyticsEnabled());
    }
}

TEST(QuarloAnalyticsStatics, ValidateParamName)
{
    struct Case {
        std::optional<std::string> param;
        const char* message; // nullptr: accepted
    };
    // The first row has 40 characters and passes, while the similar one with 41 fails. An empty
    // name is accepted but a missing one is not. "ga_$$" also holds invalid characters yet reports
    // its prefix, so the prefix check has to come before the character check.
    const std::vector<Case> cases = {
        {"a234567890123456789012345678901234567890", nullptr},
        {"", nullptr},
        {"Level_2", nullptr},
        {std::nullopt, "Analytics event param value is null!"},
        {"a2345678901234567890123456789012345678901", "Analytics event param value to long, can be max: 40"},
        {"firebase_x", "Analytics event param value: cannot start with _firebase"},
        {"google_x", "Analytics event param value: cannot start with google_"},
        {"ga_$$", "Analytics event param value: cannot start with ga_"},
        {"1abc", "Analytics event param name: first character must be a letter!"},
        {"ab-c", "Analytics event param value: Invalid character!"},
    };
    for (const auto& c : cases) {
        if (!c.message) {
            EXPECT_NO_THROW(QuarloAnalytics::ValidateParamName(c.param));
            continue;
        }
        // Caught by hand because the text of the exception is compared too, letter for letter.
        // Reaching ADD_FAILURE means the name was accepted.
        try {
            QuarloAnalytics::ValidateParamName(c.param);
            ADD_FAILURE() << "accepted " << c.param.value_or("(none)");
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(QuarloAnalyticsStatics, InstanceIsOneFacade)
{
    // Compares addresses, so two equal but separate objects would fail.
    EXPECT_EQ(&QuarloAnalytics::Instance(), &QuarloAnalytics::Instance());
}

} // namespace
