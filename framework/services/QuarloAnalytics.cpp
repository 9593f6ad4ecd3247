/*
 * Turns application happenings into messages, holds them until the back end is ready and then
 * replays them as LogEvent or LogEventScreenView calls. A family method writes a debug line where
 * it has one and calls Queue or QueueScreen, which wrap the values in a message object for the
 * enqueuer. Delivery happens inside the call that queues a message, on the caller's thread, and
 * not when readiness is reported. The screen and dialog families also share the last visible
 * screen, so that closing a dialog can report the screen beneath it again.
 */
#include "framework/services/QuarloAnalytics.h"

#include "framework/services/QuarloAnalyticsUWP.h"
#include "platform/host/Game.h"

#include <atomic>
#include <random>
#include <stdexcept>

namespace framework::services {

namespace {
// Atomic, so one thread may read the setting while another changes it. It starts as true and keeps
// that value until a percentage is drawn.
std::atomic<bool> areAnalyticsEnabled{true};

// Compares fixed ASCII ranges, so the answer does not depend on the C locale as that of
// std::isalpha does.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool StartsWith(const std::string& s, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}
} // namespace

std::function<void(const std::string&)> QuarloAnalytics::DebugSink = [](const std::string&) {};

// --- messages ---------------------------------------------------------------

AnalyticsMessageSimple::AnalyticsMessageSimple(std::optional<std::string> param1,
                                               std::optional<std::string> param2,
                                               std::optional<std::string> param3,
                                               std::optional<int32_t> numeric)
    : _param1(std::move(param1)), _param2(std::move(param2)), _param3(std::move(param3)), _numeric(numeric)
{
}

// Picks the overload from which values are present, not from their content: an empty string counts
// as present. For example, "IAP" and "coins" without a number reach the overload with two strings,
// while "IAP" and 5 reach the one with a string and a number.
void AnalyticsMessageSimple::Execute(QuarloAnalytics& backEnd)
{
    // Only the shapes of the LogEvent overloads are delivered: param1 always,
    // then param2, then param3, with or without the number.
    if (!_param1)
        return;
    const bool two = _param2.has_value();
    const bool three = _param3.has_value();
    // A third value without a second fits no overload, so the message is dropped without an error.
    if (three && !two)
        return;
    if (_numeric) {
        if (three)
            backEnd.LogEvent(*_param1, *_param2, *_param3, *_numeric);
        else if (two)
            backEnd.LogEvent(*_param1, *_param2, *_numeric);
        else
            backEnd.LogEvent(*_param1, *_numeric);
    } else {
        if (three)
            backEnd.LogEvent(*_param1, *_param2, *_param3);
        else if (two)
            backEnd.LogEvent(*_param1, *_param2);
        else
            backEnd.LogEvent(*_param1);
    }
}

AnalyticsMessageScreen::AnalyticsMessageScreen(std::string screenName) : _screenName(std::move(screenName)) {}

void AnalyticsMessageScreen::Execute(QuarloAnalytics& backEnd)
{
    backEnd.LogEventScreenView(_screenName);
}

// --- queue ------------------------------------------------------------------

QuarloAnalyticsMessageEnqueuer::QuarloAnalyticsMessageEnqueuer(QuarloAnalytics& backEnd) : backEnd(backEnd) {}

// Stores the message first and then tries to deliver, so a ready back end gets it within this
// call, after those already waiting. The size check comes last because a successful delivery has
// emptied the queue by then, which leaves the limit to act on messages that are still held. A null
// message is ignored and does not trigger delivery of the others.
void QuarloAnalyticsMessageEnqueuer::AddNewAnalyticsMessageAndTryExecuting(
    std::unique_ptr<AnalyticsMessageBase> message)
{
    if (!message)
        return;
    {
        std::lock_guard lock(_lock);
        _enquedMessages.push_back(std::move(message));
    }
    TryExecutingEnqueuedMessages();
    ForceClearMessageQueueIfToManyEnququedMessages();
}

// Only sets the flag; calling it again changes nothing. Delivery is left to the next message
// added, so nothing is sent from the thread that reports readiness.
void QuarloAnalyticsMessageEnqueuer::MarkInitialized()
{
    std::lock_guard lock(_lock);
    _wasAnalyticsInitialized = true;
}

size_t QuarloAnalyticsMessageEnqueuer::WaitingCount() const
{
    std::lock_guard lock(_lock);
    return _enquedMessages.size();
}

// Must be called without _lock held, because it takes the lock itself and std::mutex is not
// recursive.
void QuarloAnalyticsMessageEnqueuer::TryExecutingEnqueuedMessages()
{
    std::vector<std::unique_ptr<AnalyticsMessageBase>> batch;
    {
        std::lock_guard lock(_lock);
        if (!_wasAnalyticsInitialized)
            return;
        // The swap takes every waiting message in one step and leaves the queue empty. Anything
        // queued during delivery goes into the emptied vector and is not part of this batch.
        batch.swap(_enquedMessages);
    }
    for (auto& m : batch) {
        // The try block sits inside the loop, so one failing message does not stop those after it.
        // The failed message has already left the queue and is not tried again.
        try {
            m->Execute(backEnd);
        } catch (...) {
            // Analytics never raise errors to their callers.
        }
    }
}

// Bounds the memory used while the back end is not ready. Exactly 100 messages may wait; the 101st
// makes the size exceed the limit and the whole queue is dropped, the newest message included, so
// counting starts again from zero.
void QuarloAnalyticsMessageEnqueuer::ForceClearMessageQueueIfToManyEnququedMessages()
{
    std::lock_guard lock(_lock);
    if (_enquedMessages.size() > MAX_WAITING)
        _enquedMessages.clear();
}

// --- facade -----------------------------------------------------------------

QuarloAnalytics::QuarloAnalytics() = default;

QuarloAnalytics& QuarloAnalytics::Instance()
{
    // A local static is built on the first call, and the language guarantees that threads arriving
    // together wait for that one construction.
    static QuarloAnalyticsUWP instance;
    return instance;
}

void QuarloAnalytics::OnAnalyticsInitialized()
{
    queue.MarkInitialized();
}

size_t QuarloAnalytics::WaitingMessageCount() const
{
    return queue.WaitingCount();
}

void QuarloAnalytics::Debug(const std::string& line)
{
    // An empty std::function would throw when called, so a sink that was cleared simply discards
    // the line.
    if (DebugSink)
        DebugSink(line);
}

void QuarloAnalytics::Queue(std::optional<std::string> p1, std::optional<std::string> p2,
                            std::optional<std::string> p3, std::optional<int32_t> numeric)
{
    // The strings are moved into the message, which therefore owns its values for as long as it
    // waits.
    queue.AddNewAnalyticsMessageAndTryExecuting(
        std::make_unique<AnalyticsMessageSimple>(std::move(p1), std::move(p2), std::move(p3), numeric));
}

void QuarloAnalytics::QueueScreen(const std::string& screenName)
{
    queue.AddNewAnalyticsMessageAndTryExecuting(std::make_unique<AnalyticsMessageScreen>(screenName));
}

// Queues the screen view without touching LastVisibleScreen or LastSetScreenOrDialogName, so a
// dialog that closes later still restores the screen recorded by the Screen family.
void QuarloAnalytics::LogEventScreenView_DangerousDoNotUse(const std::string& screenName)
{
    Debug("Analytics::LogEventScreenView_DV: Screen Visible:" + screenName);
    QueueScreen(screenName);
}

// Draws afresh on each call, so a second call may reverse the first.
void QuarloAnalytics::SetAnalyticsEnabledBasedOnPercent(int32_t percent)
{
    std::mt19937 rng(std::random_device{}());
    int drawn = std::uniform_int_distribution<int>(0, 99)(rng);
    // The draw is one of 0 to 99. With 30, the values 0 to 29 enable analytics, which is 30 in
    // 100; 100 or more always enables and zero or less never does.
    bool enabled = drawn < percent;
    areAnalyticsEnabled = enabled;
    if (DebugSink)
        DebugSink("SetAnalyticsEnabledBasedOnPercent: Release build percent: " + std::to_string(percent) +
                  ", is enabled based on random: " + (enabled ? "True" : "False"));
}

bool QuarloAnalytics::AreAnalyticsEnabled()
{
    return areAnalyticsEnabled;
}

// Checks in a fixed order and throws at the first rule broken, so a name that breaks several rules
// reports only the first. An empty string passes, since only a missing value is refused. For
// example, "level_3" passes, while "3_level" fails on its first character and "level-3" on the
// hyphen.
void QuarloAnalytics::ValidateParamName(const std::optional<std::string>& param)
{
    constexpr size_t LIMIT = 40;
    if (!param)
        throw std::invalid_argument("Analytics event param value is null!");
    const std::string& p = *param;
    // The size is counted in bytes: 40 pass and 41 throw.
    if (p.size() > LIMIT)
        throw std::invalid_argument("Analytics event param value to long, can be max: " +
                                    std::to_string(LIMIT));
    // The prefix tests are case-sensitive, so "Firebase_x" is not stopped here.
    if (StartsWith(p, "firebase_"))
        throw std::invalid_argument("Analytics event param value: cannot start with _firebase");
    if (StartsWith(p, "google_"))
        throw std::invalid_argument("Analytics event param value: cannot start with google_");
    if (StartsWith(p, "ga_"))
        throw std::invalid_argument("Analytics event param value: cannot start with ga_");
    if (!p.empty() && !IsAsciiLetter(p[0]))
        throw std::invalid_argument("Analytics event param name: first character must be a letter!");
    // Bytes of non-ASCII UTF-8 characters match none of the permitted ranges, so accented letters
    // are refused too.
    for (char c : p)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_')
            throw std::invalid_argument("Analytics event param value: Invalid character!");
}

// --- families ---------------------------------------------------------------

void QuarloAnalytics::ScreenEvents::OnScreenVisibilityChanged(const Component& screen,
                                                              const std::string& niceScreenName)
{
    if (screen.Visible())
        LogScreenChangeEvent(niceScreenName);
}

void QuarloAnalytics::ScreenEvents::LogScreenChangeEvent(const std::string& niceScreenName)
{
    owner.Debug("Analytics: Screen Visible: " + niceScreenName);
    // The dialog family reads this value to know which screen lies beneath a dialog, so it must be
    // set whenever a screen is reported.
    LastVisibleScreen = niceScreenName;
    owner.LastSetScreenOrDialogName = niceScreenName;
    owner.QueueScreen(niceScreenName);
}

// Opening remembers the current screen and reports the dialog; closing reports that screen again.
// If "Help" opens over "Menu", the queue gets "Help" and then "Menu". If the screen changes to
// "Game" while "Help" is open, the saved "Menu" no longer matches and closing adds nothing, so
// "Game" stays the last one reported.
void QuarloAnalytics::DialogEvents::OnDialogVisibilityChanged(const Component& dialog,
                                                              const std::string& niceScreenName)
{
    if (dialog.Visible()) {
        owner.Debug("Analytics: Dialog Visible: " + niceScreenName);
        owner.LastSetScreenOrDialogName = niceScreenName;
        LastVisibleScreenActiveWhenDialogShown = owner.Screen.LastVisibleScreen;
        owner.QueueScreen(niceScreenName);
        return;
    }
    // Restore the screen only when the dialog closes over the screen it opened on.
    if (LastVisibleScreenActiveWhenDialogShown != owner.Screen.LastVisibleScreen)
        return;
    owner.Debug("Analytics: Dialog restore screen state: " + niceScreenName +
                ", restored: " + LastVisibleScreenActiveWhenDialogShown);
    owner.LastSetScreenOrDialogName = LastVisibleScreenActiveWhenDialogShown;
    owner.QueueScreen(LastVisibleScreenActiveWhenDialogShown);
}

void QuarloAnalytics::AppCoreEvents::OnActivated()
{
    owner.Queue("AppCore", "OnActivated");
}
void QuarloAnalytics::AppCoreEvents::OnDeactivated()
{
    owner.Queue("AppCore", "OnDeactivated");
}

void QuarloAnalytics::CrossPromotionPopupsEvents::Impressions(const std::string& app,
                                                              const std::string& popupId)
{
    owner.Debug("Analytics::Popups.Impressions: " + app + "__" + popupId);
    // Both identifiers share the third value, joined by two underscores: "app1" and "p7" become
    // "app1__p7".
    owner.Queue("CrossPromoPopup", "Impression", app + "__" + popupId);
}

void QuarloAnalytics::CrossPromotionPopupsEvents::Click(const std::string& app, const std::string& popupId)
{
    owner.Debug("Analytics::Popups.Click: " + app + "__" + popupId);
    owner.Queue("CrossPromoPopup", "Click", app + "__" + popupId);
}

void QuarloAnalytics::CrossPromotionGridEvents::SmallGridButtonClick(const std::string& app,
                                                                     const std::string& promoId)
{
    owner.Debug("Analytics::GridPromos.SmallGridButtonClick: " + app + "__" + promoId);
    owner.Queue(categoryLargeAd, "SmallGridButtonClick", app + "__" + promoId);
}

void QuarloAnalytics::CrossPromotionGridEvents::LargeAdImpression(const std::string& app,
                                                                  const std::string& promoId)
{
    owner.Debug("Analytics::GridPromos.LargeAdImpression: " + app + "__" + promoId);
    owner.Queue(categoryLargeAd, "LargeAdImpression", app + "__" + promoId);
}

void QuarloAnalytics::CrossPromotionGridEvents::LargeAdclick(const std::string& app,
                                                             const std::string& promoId)
{
    owner.Debug("Analytics::GridPromos.LargeAdclick: " + app + "__" + promoId);
    owner.Queue(categoryLargeAd, "LargeAdclick", app + "__" + promoId);
}

void QuarloAnalytics::CrossPromotionGridEvents::ZVQHomepageClick()
{
    owner.Debug("Analytics::GridPromos.ZVQHomepageClick");
    owner.Queue(categoryLargeAd, "ZVQHomepageClick");
}

void QuarloAnalytics::DrovelEvents::SessionStarted()
{
    owner.Queue("Drovel", "SessionStarted");
}
void QuarloAnalytics::DrovelEvents::MediationLoaded()
{
    owner.Queue("Drovel", "MediationLoaded");
}

void QuarloAnalytics::CustomEvents::LogCustomEvent(const std::string& c)
{
    owner.Queue(c);
}
void QuarloAnalytics::CustomEvents::LogCustomEvent(const std::string& c, const std::string& p2)
{
    owner.Queue(c, p2);
}
void QuarloAnalytics::CustomEvents::LogCustomEvent(const std::string& c, const std::string& p2,
                                                   const std::string& p3)
{
    owner.Queue(c, p2, p3);
}
void QuarloAnalytics::CustomEvents::LogCustomEvent(const std::string& c, int32_t n)
{
    // The gaps are filled explicitly because the number is the fourth parameter of Queue. The
    // message then holds one string and a number.
    owner.Queue(c, std::nullopt, std::nullopt, n);
}
void QuarloAnalytics::CustomEvents::LogCustomEvent(const std::string& c, const std::string& p2, int32_t n)
{
    // The empty third value selects the overload with two strings and a number.
    owner.Queue(c, p2, std::nullopt, n);
}
void QuarloAnalytics::CustomEvents::LogCustomEvent(const std::string& c, const std::string& p2,
                                                   const std::string& p3, int32_t n)
{
    owner.Queue(c, p2, p3, n);
}

// Suited to a visibility handler: a call made while the dialog is hidden is ignored, so closing it
// does not count as an impression.
void QuarloAnalytics::ReviewEvents::ReviewGameDialogImpression(const Component& dialog)
{
    if (!dialog.Visible())
        return;
    owner.Debug("Analytics::Review.Impression");
    owner.Queue("Review", "Impression");
}

void QuarloAnalytics::ReviewEvents::ReviewGameDialogClicked()
{
    owner.Debug("Analytics::Review.Click");
    owner.Queue("Review", "Click");
}

// The common path of the ad families. The category goes into the message, while debugName appears
// only in the debug line: a video "intro" with "done" is queued as "VideoAd", "intro", "done" and
// traced as "Analytics::OnVideoEvent: intro -> done".
void QuarloAnalytics::AdEvents::Log(const std::string& name, const std::string& eventDescription)
{
    owner.Debug(std::string("Analytics::") + debugName + ": " + name + " -> " + eventDescription);
    owner.Queue(category, name, eventDescription);
}

void QuarloAnalytics::IAPEvents::OnIAPConsumed(const std::string& iapName)
{
    owner.Debug("Analytics::OnIAPConsumed: " + iapName);
    // The purchase name takes the second place and there is no third, so this reaches the overload
    // with two strings.
    owner.Queue("IAP", iapName);
}

} // namespace framework::services
