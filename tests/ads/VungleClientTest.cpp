/*
 * Drives the video and banner ad client against a scripted kit, whose events the tests raise by
 * hand to walk through initialising, loading, playing and ending. The kit keeps the instances and
 * controls it hands out, so a test can inspect calls and raise events on them later. Work posted
 * to the main UiDispatcher is run by draining it, which is why many steps end with a drain. Banner
 * tests use two separate clocks: canvas time triggers the load ticks, while wall-clock time sets
 * the gap before a show is allowed.
 */
#include "ads/VungleClient.h"

#include <gtest/gtest.h>

#include "ads/AdManager.h"
#include "ads/AdZone.h"
#include "ads/QuarloTask.h"
#include "platform/host/AppFocusUtils.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/host/UiDispatcher.h"
#include "platform/system/WallClock.h"
#include "promo/ads/DrovelAdControl.h"

using namespace ads;
namespace vungle = platform::vungle;
using platform::TimeSpan;

namespace {

// A kit whose events the test raises by hand.
struct ScriptedInstance : vungle::IAdInstance {
    std::vector<std::string> Loads;
    // The callbacks are kept uncalled, so a test chooses when a play reports and with what result.
    std::vector<std::function<void(const vungle::PlayResult&)>> Plays;
    void LoadAd(const std::string& placement) override { Loads.push_back(placement); }
    void PlayAdAsync(const vungle::AdConfig& config, const std::string&,
                     std::function<void(const vungle::PlayResult&)> done) override
    {
        // Checked inside the fake, so every video play in these tests verifies the orientation it
        // was given.
        EXPECT_EQ(config.Orientation, vungle::DisplayOrientations::AutoRotate);
        Plays.push_back(std::move(done));
    }
};

struct ScriptedControl : vungle::IAdControl {
    bool Playable = false;
    int LoadCount = 0;
    int PlayCount = 0;
    void LoadAd() override { ++LoadCount; }
    bool IsAdPlayable() const override { return Playable; }
    // The callback is dropped, so a banner's play reports no end of its own; in these tests it
    // stops through HideAd or through the window's deactivation.
    void PlayAd(std::function<void(const vungle::PlayResult&)>) override { ++PlayCount; }
    void Draw(platform::OverlayCanvas&, platform::SpriteBatch&) override {}
};

struct ScriptedKit : vungle::Kit {
    std::vector<std::shared_ptr<ScriptedInstance>> Instances;
    std::vector<std::shared_ptr<ScriptedControl>> Controls;
    std::vector<vungle::AdControlSettings> ControlSettings;
    // Copied into a control when it is created; a later change does not reach controls already
    // made.
    bool ControlsPlayable = true;
    std::shared_ptr<vungle::IAdInstance> GetInstance(const std::string&, const vungle::SdkConfig&) override
    {
        // A new instance is made per call, so the size of Instances tells how often the client has
        // asked for one.
        Instances.push_back(std::make_shared<ScriptedInstance>());
        return Instances.back();
    }
    std::shared_ptr<vungle::IAdControl> CreateAdControl(const vungle::AdControlSettings& settings) override
    {
        ControlSettings.push_back(settings);
        Controls.push_back(std::make_shared<ScriptedControl>());
        Controls.back()->Playable = ControlsPlayable;
        return Controls.back();
    }
};

// Replaces the process-wide time source for as long as it lives. The installed function holds this
// object's address, so the destructor must remove it before the object goes.
class ManualWallClock {
public:
    ManualWallClock()
    {
        platform::WallClock::SetForTesting([this] { return now.load(); });
    }
    ~ManualWallClock() { platform::WallClock::SetForTesting(nullptr); }
    void Advance(std::chrono::seconds s) { now = now.load() + s; }

private:
    // Initialised before the constructor's body installs the function that reads it. Being atomic,
    // it can be read from another thread while the test moves it.
    std::atomic<platform::WallClock::TimePoint> now{platform::WallClock::TimePoint(std::chrono::hours(400000))};
};

// The kit, the dispatcher, the ad manager and the window state are shared by the whole process, so
// each test has to put them back for the next one.
class VungleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UiDispatcher::Main().Clear();
        vungle::SetKit(kit);
        // Starting from this state makes the later switch to (false, false) a real change.
        platform::AppFocusUtils::SetWindowState(true, false);
    }
    void TearDown() override
    {
        vungle::SetKit(nullptr);
        // Callbacks still queued may refer to locals of the test that has just ended, so they are
        // cleared and not drained.
        platform::UiDispatcher::Main().Clear();
        AdManager::ResetForTesting();
        platform::AppFocusUtils::SetWindowState(true, false);
    }
    std::shared_ptr<ScriptedKit> kit = std::make_shared<ScriptedKit>();
};

std::shared_ptr<LoadAdTask> Load() { return std::make_shared<LoadAdTask>(); }

TEST_F(VungleTest, LoadsWaitForTheKitAndTheLastPendingTaskWins)
{
    auto client = VungleClient::Create("app");
    auto provider = client->CreateVideoAdProvider("P1");
    EXPECT_EQ(provider->ToString(), "Vungle P1");
    auto first = Load(), second = Load();
    provider->LoadAd(first);
    provider->LoadAd(second); // replaces the pending one
    client->Initialize();     // again: nothing
    // The first LoadAd has already initialised the client, so the second load and the explicit
    // Initialize add no further instance.
    ASSERT_EQ(kit->Instances.size(), 1u);
    auto& kitAd = *kit->Instances[0];
    EXPECT_TRUE(kitAd.Loads.empty()); // not before the kit has initialised

    kitAd.OnInitCompleted.Raise();
    // Two LoadAd calls lead to one kit load, because a single pending task is held until the kit
    // is ready.
    EXPECT_EQ(kitAd.Loads, std::vector<std::string>{"P1"});
    kitAd.OnAdPlayableChanged.Raise(true, "other"); // another placement: ignored
    EXPECT_FALSE(second->Finished());
    kitAd.OnAdPlayableChanged.Raise(true, "P1");
    EXPECT_TRUE(second->Finished());
    EXPECT_TRUE(second->Result());
    // The replaced task is left open. That differs from replacing a whole provider, which ends its
    // pending task with false.
    EXPECT_FALSE(first->Finished());
    // A playable event without a pending load only reports.
    kitAd.OnAdPlayableChanged.Raise(false, "P1");

    // Once initialised, a load starts at once.
    auto third = Load();
    provider->LoadAd(third);
    // The count rises from 1 to 2 without another init event.
    EXPECT_EQ(kitAd.Loads.size(), 2u);
}

TEST_F(VungleTest, AReplacedProviderEndsItsTasksAndGetsNoEvents)
{
    auto client = VungleClient::Create("app");
    auto old = client->CreateVideoAdProvider("P");
    auto task = Load();
    old->LoadAd(task);
    // A second provider for the same placement takes over from the first, whose waiting task ends
    // with false at once, before the kit has even initialised.
    auto fresh = client->CreateVideoAdProvider("P");
    EXPECT_TRUE(task->Finished());
    EXPECT_FALSE(task->Result());
    auto freshTask = Load();
    fresh->LoadAd(freshTask);
    kit->Instances[0]->OnInitCompleted.Raise();
    kit->Instances[0]->OnAdPlayableChanged.Raise(true, "P");
    EXPECT_TRUE(freshTask->Result());
}

TEST_F(VungleTest, ShowsEndWithTheKitsEndOrWithFalseWhenPlayFails)
{
    auto client = VungleClient::Create("app");
    auto provider = client->CreateVideoAdProvider("P");
    // No load comes first in this test, so the client must be initialised explicitly for an
    // instance to exist.
    client->Initialize();
    auto& kitAd = *kit->Instances[0];
    kitAd.OnInitCompleted.Raise();

    // The optional keeps "not finished yet" apart from "finished with false".
    std::optional<bool> finished;
    auto show = std::make_shared<ShowAdTask>([&](bool r) { finished = r; }, nullptr);
    provider->ShowAd(show);
    ASSERT_EQ(kitAd.Plays.size(), 1u);
    kitAd.Plays[0]({true, "done", ""}); // the result is ignored: the end event decides
    EXPECT_FALSE(finished);
    kitAd.OnAdEnd.Raise(true, "P");
    EXPECT_EQ(finished, true);

    finished.reset();
    auto failing = std::make_shared<ShowAdTask>([&](bool r) { finished = r; }, nullptr);
    provider->ShowAd(failing);
    // No end event is raised for this second show, so the false can only come from the play
    // result.
    kitAd.Plays[1]({false, "", "kit failure"});
    EXPECT_EQ(finished, false);
}

// The banner provider on a canvas whose clock the test moves.
class VungleBannerTest : public VungleTest {
protected:
    // Moves canvas time first and then drains, so that work posted by a timer has run before the
    // test looks at the outcome. The wall clock stays where it is.
    void Tick(double seconds)
    {
        canvas.Advance(TimeSpan::FromMilliseconds(seconds * 1000));
        platform::UiDispatcher::Main().Drain();
    }
    // Declared before the canvas, which is built on it; members are constructed in this order and
    // destroyed in reverse.
    platform::RecordingGraphicsDevice device{800, 600};
    platform::OverlayCanvas canvas{device};
    ManualWallClock clock;
};

TEST_F(VungleBannerTest, TimerIntervalIsHalfTheIntervalAndAtLeastASecond)
{
    auto client = VungleClient::Create("app");
    // The half is cut to whole seconds: 31 gives 15, not 15.5. Intervals 0 and 1 would give 0 and
    // are raised to 1, while 2 gives 1 directly.
    for (auto [interval, expected] : std::vector<std::pair<int, double>>{{30, 15}, {31, 15}, {0, 1}, {1, 1}, {2, 1}}) {
        auto provider = std::dynamic_pointer_cast<VungleClient::VungleBannerAdProvider>(
            client->CreateBannerAdProvider("B", interval, [] { return true; }, canvas));
        EXPECT_DOUBLE_EQ(provider->TimerInterval().TotalSeconds(), expected) << interval;
    }
}

TEST_F(VungleBannerTest, LoadsOnTicksAndRefusesToShowWithinTheInterval)
{
    auto client = VungleClient::Create("app");
    bool shouldLoad = true;
    auto provider = std::dynamic_pointer_cast<VungleClient::VungleBannerAdProvider>(
        client->CreateBannerAdProvider("B", 30, [&] { return shouldLoad; }, canvas));
    // A banner provider loads on its own timer and refuses a load task from outside.
    EXPECT_THROW(provider->LoadAd(Load()), std::logic_error);

    // An interval of 30 gives a tick every 15 s. Here 14.9 s is too early, and the next step
    // reaches 15.1 s.
    Tick(14.9);
    EXPECT_TRUE(kit->Instances.empty());
    Tick(0.2); // the first tick initialises the client
    ASSERT_EQ(kit->Instances.size(), 1u);
    kit->Instances[0]->OnInitCompleted.Raise();
    Tick(15); // then a control is made and loads
    ASSERT_EQ(kit->Controls.size(), 1u);
    EXPECT_EQ(kit->ControlSettings[0].Width, 300);
    EXPECT_EQ(kit->ControlSettings[0].Height, 225);
    EXPECT_FALSE(kit->ControlSettings[0].Config.SoundEnabled);
    EXPECT_EQ(kit->Controls[0]->LoadCount, 1);
    Tick(15);
    // The existing control loads again; a new one is not made until the old one has been hidden.
    EXPECT_EQ(kit->Controls[0]->LoadCount, 2);
    shouldLoad = false;
    Tick(15);
    EXPECT_EQ(kit->Controls[0]->LoadCount, 2);

    promo::ads::DrovelAdControl::ResetForTesting();
    auto banner = std::make_shared<promo::ads::DrovelAdControl>(nullptr);
    banner->Left = 100;
    banner->Top = 50;
    banner->Width = 300;
    banner->Height = 250;
    int continued = 0;
    // The ticks above moved canvas time only, so as the wall clock sees it the provider has just
    // been constructed.
    clock.Advance(std::chrono::seconds(29)); // 29 s after construction: too early
    provider->ShowAd(*banner, [&] { ++continued; });
    platform::UiDispatcher::Main().Drain();
    // A refused show calls the continuation, so the caller can move on, and puts nothing on the
    // banner.
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(banner->MainCanvasChildren().empty());

    // Now exactly 30 s have passed, which is enough. A show that starts does not call the
    // continuation, so the count stays at 1.
    clock.Advance(std::chrono::seconds(1));
    provider->ShowAd(*banner, [&] { ++continued; });
    platform::UiDispatcher::Main().Drain();
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(provider->Playing());
    ASSERT_EQ(banner->MainCanvasChildren().size(), 1u);
    EXPECT_EQ(kit->Controls[0]->PlayCount, 1);
    // The position and size come from the banner, so the height is 250 here and not the 225 of the
    // control's settings.
    EXPECT_EQ(kit->Controls[0]->Bounds, (platform::Rectangle{100, 50, 300, 250}));

    provider->HideAd();
    platform::UiDispatcher::Main().Drain();
    EXPECT_FALSE(provider->Playing());
    EXPECT_TRUE(banner->MainCanvasChildren().empty());
    shouldLoad = true;
    Tick(15); // a fresh control after the hide
    ASSERT_EQ(kit->Controls.size(), 2u);
    // The gap is measured anew from the hide. Counted from construction it would be long over and
    // this show would be accepted.
    clock.Advance(std::chrono::seconds(29));
    provider->ShowAd(*banner, [&] { ++continued; });
    platform::UiDispatcher::Main().Drain();
    EXPECT_EQ(continued, 2); // 29 s after the hide: refused again
}

TEST_F(VungleBannerTest, DeactivationWhilePlayingHidesAndMovesOn)
{
    auto client = VungleClient::Create("app");
    auto provider = std::dynamic_pointer_cast<VungleClient::VungleBannerAdProvider>(
        client->CreateBannerAdProvider("B", 0, [] { return true; }, canvas));
    Tick(1);
    kit->Instances[0]->OnInitCompleted.Raise();
    Tick(1);
    promo::ads::DrovelAdControl::ResetForTesting();
    auto banner = std::make_shared<promo::ads::DrovelAdControl>(nullptr);
    int continued = 0;

    platform::AppFocusUtils::SetWindowState(false, false); // nothing plays: nothing happens
    platform::UiDispatcher::Main().Drain();
    platform::AppFocusUtils::SetWindowState(true, false);
    EXPECT_EQ(continued, 0);

    provider->ShowAd(*banner, [&] { ++continued; });
    platform::UiDispatcher::Main().Drain();
    ASSERT_TRUE(provider->Playing());
    platform::AppFocusUtils::SetWindowState(false, false);
    EXPECT_EQ(continued, 1); // at once, before the hide has run
    platform::UiDispatcher::Main().Drain();
    EXPECT_FALSE(provider->Playing());
    EXPECT_TRUE(banner->MainCanvasChildren().empty());
}

TEST_F(VungleTest, WithTheNullKitAVideoZoneFailsEachLoadAndWaits15Seconds)
{
    // Takes the place of the scripted kit from SetUp, so the client must be created after this
    // line.
    vungle::SetKit(nullptr);
    auto client = VungleClient::Create("app");
    auto provider = client->CreateVideoAdProvider("P");
    auto& manager = AdManager::Instance();
    manager.RegisterVideoAdProvider(3, provider);
    manager.InitializeAdProvidersAfterRegisteringAdZones();
    AdManager::VideoAdController().SetProviderSelector(std::make_shared<CyclingProviderSelector>());
    auto& zone = *AdManager::VideoAdController().Zones()[0].second;
    // One game frame: the manager updates and then the posted work runs, so an answer posted
    // during a frame is there for the next update.
    auto frame = [&](double ms) {
        auto t = TimeSpan::FromMilliseconds(ms);
        manager.Update(platform::GameTime{t, t}, false, true);
        platform::UiDispatcher::Main().Drain();
    };
    frame(20);
    ASSERT_TRUE(zone.IsLoading());
    frame(20); // the null kit initialises, then answers "not playable"
    frame(20);
    frame(20);
    EXPECT_FALSE(zone.IsLoading());
    EXPECT_FALSE(zone.AdAvailable());
    // These frames add up to 14 s. The 1100 ms frame after them brings the wait to 15.1 s, just
    // past its end.
    for (int i = 0; i < 14; ++i)
        frame(1000);
    EXPECT_FALSE(zone.IsLoading()); // still waiting
    frame(1100); // the 15 s run out in this frame
    // The frame that uses up the wait does not start a load itself; that happens in the next
    // update.
    EXPECT_FALSE(zone.IsLoading());
    frame(20); // and the zone tries again
    EXPECT_TRUE(zone.IsLoading());
}

} // namespace
