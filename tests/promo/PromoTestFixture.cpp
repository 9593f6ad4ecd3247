/*
 * Runs the promotion client in a test as a game would, against a fake service and with a clock,
 * folders and notices the test controls. SetUp installs these process-wide hooks before it resets
 * the client, and TearDown stops the service and waits for background work before it removes the
 * hooks. Start registers callbacks that record under eventsLock; tests drive them with PumpUntil
 * and read copies. AdAnswers is a separate collector that lets a test wait for answers from other
 * threads.
 */
#include "promo/PromoTestFixture.h"

#include <cstdlib>
#include <thread>

#include "platform/system/WallClock.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelTasks.h"
#include "promo/Mediation.h"

namespace testsupport {

using namespace promo;
using namespace std::chrono_literals;

void PromoClientTest::SetUp()
{
    // Work left over from an earlier case would otherwise run into the client state created here.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(WAIT_DEADLINE));
    setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir.Path() / "cache").c_str(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    // These variables take precedence over LANG, so a developer's own settings would change the
    // language the client sees.
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    platform::WallClock::SetForTesting(
        [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(clockSeconds.load())); });
    // The client's own time-outs: a loaded machine may take seconds to serve
    // thousands of records. A test of a time-out sets its short one itself.
    DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
    auto schedule = std::make_unique<platform::InMemorySchedule>();
    // The notifier owns the schedule; this plain pointer is valid until TearDown replaces it.
    toasts = schedule.get();
    platform::Notifier::Main().SetSchedule(std::move(schedule));
    fake = std::make_unique<FakePromoService>();
    Reset(fake->BaseUrl());
}

void PromoClientTest::TearDown()
{
    if (fake) // none when SetUp failed
        fake->Stop();
    // Comes before the hooks are removed, since tasks still running may use them. The clock hook
    // captures this fixture and must not outlive it.
    EXPECT_TRUE(DrovelTasks::WaitForIdle(WAIT_DEADLINE));
    platform::Notifier::Main().SetSchedule(nullptr);
    Mediation::Helpers::SetDrawForTesting({});
    platform::WallClock::SetForTesting({});
    DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
}

// Clears the client and the recorded callbacks but not the folders, clock or notices, so a case
// can call it to imitate the next run of the game.
void PromoClientTest::Reset(const std::string& base)
{
    DrovelLib::Options options;
    options.ProductionBase = base;
    options.ScreenSource = [] { return std::string("1920x1080-150"); };
    DrovelLib::ResetForTesting(options);
    std::lock_guard guard(eventsLock);
    events.clear();
    lastConfig.reset();
    lastTest.reset();
}

void PromoClientTest::Start(bool withAbTag, bool withAbCallback, bool withBanners)
{
    auto builder = DrovelInitializer::PrepareForInitialization();
    // A null config is recorded as "mediation:0", and a missing or unnamed test as "abtest:none",
    // so a callback without a result still counts as an event.
    builder.SetApplicationKeyUWPServerProduction(KEY)
        .SetHandlerNewSessionStarted([this] {
            std::lock_guard guard(eventsLock);
            events.push_back("session");
        })
        .SetHandlerMediationLoaded([this](std::shared_ptr<const Mediation::AdMediationConfig> c) {
            std::lock_guard guard(eventsLock);
            auto groups = c ? c->GetAdGroupsForAdType(Mediation::AdType::BannerAd) : nullptr;
            events.push_back("mediation:" + std::to_string(groups ? groups->GetGroupCount() : 0));
            lastConfig = c;
        })
        .SetLoadAdsPromoGrid()
        .SetLoadAdsPopup()
        .SetSupportedOrientations(3);
    if (withBanners)
        builder.SetLoadAdsBanner();
    if (withAbCallback)
        builder.SetHandlerAbTestLoadedLoaded([this](std::shared_ptr<const TestOption> t) {
            std::lock_guard guard(eventsLock);
            events.push_back("abtest:" + (t && t->name ? *t->name : std::string("none")));
            lastTest = t;
        });
    if (withAbTag)
        builder.EnableABTests("velmora_dynamic_minimization");
    builder.FinishInitialization();
}

// The deadline uses the steady clock, so AdvanceClock cannot shorten it. The condition is checked
// after each Update; a zero time-out returns false without checking it.
bool PromoClientTest::PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        DrovelLib::Update(0.016);
        if (pred())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Counts from the last Reset, so a second start without one needs the sum of both.
bool PromoClientTest::PumpUntilDelivered(size_t count)
{
    return PumpUntil([&] { return Events().size() >= count; });
}

void PromoClientTest::AdvanceClock(std::chrono::seconds by)
{
    clockSeconds += by.count();
}

std::vector<std::string> PromoClientTest::Events()
{
    std::lock_guard guard(eventsLock);
    return events;
}

std::shared_ptr<const Mediation::AdMediationConfig> PromoClientTest::LastConfig()
{
    std::lock_guard guard(eventsLock);
    return lastConfig;
}

std::shared_ptr<const TestOption> PromoClientTest::LastTest()
{
    std::lock_guard guard(eventsLock);
    return lastTest;
}

// The callback holds a plain pointer to this object, which must therefore outlive the requests it
// is given to.
AdReceiver AdAnswers::Receiver(int tag)
{
    return [this, tag](const std::shared_ptr<AdData>& data, bool success) {
        std::lock_guard guard(lock);
        answers.push_back({tag, success, data});
        changed.notify_all();
    };
}

// Answers that came before the call count too, so one arriving early is not missed.
bool AdAnswers::WaitFor(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock guard(lock);
    return changed.wait_for(guard, timeout, [&] { return answers.size() >= count; });
}

std::vector<AdAnswers::Answer> AdAnswers::All()
{
    std::lock_guard guard(lock);
    return answers;
}

} // namespace testsupport
