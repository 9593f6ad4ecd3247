/*
 * Drives the ad manager and its zones from outside with fake providers whose loads the tests
 * finish by hand. Two clocks matter. Game time, passed to Update, runs the load time-out and the
 * retry wait, while the manual wall clock runs the 30-second wait of a selector without a group. A
 * finished load changes a zone only in a following update, so most tests repeat the same steps:
 * tick, finish the load, tick again, look.
 */
#include <gtest/gtest.h>

#include "ads/AdManager.h"
#include "ads/AdZone.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/BannerAdController.h"
#include "tests/ads/AdTestSupport.h"

namespace {

using namespace std::chrono_literals;
using adstest::Elapsed;
using adstest::FakeProvider;
using adstest::Group;
using ads::AdManager;
using platform::TimeSpan;
namespace M = promo::Mediation;

// One step of game time. It leaves the wall clock alone, so however many frames run, a selector's
// 30-second wait does not get shorter.
const auto FRAME = Elapsed(TimeSpan::FromMilliseconds(100));

// Null when the controller holds another kind of selector, so callers assert on it first. The
// pointer is borrowed and goes stale once the controller gets a new selector.
const ads::BackendMediationProviderSelector* Selector(const ads::ZoneAdController& c)
{
    return dynamic_cast<const ads::BackendMediationProviderSelector*>(c.GetProviderSelector().get());
}

// The manager is one shared instance, so it is reset on both sides of a test. The clock is a
// member and therefore outlives TearDown: both resets still run on the manual time.
class AdManagerTest : public ::testing::Test {
protected:
    void SetUp() override { AdManager::ResetForTesting(); }
    void TearDown() override { AdManager::ResetForTesting(); }
    AdManager& manager() { return AdManager::Instance(); }
    adstest::ManualClock clock;
};

TEST_F(AdManagerTest, NothingIsTickedBeforeInitialisation)
{
    auto video = std::make_shared<FakeProvider>("Vungle", ads::ProviderType::Video);
    manager().RegisterVideoAdProvider(1, video);
    int dummy = 0;
    // Any address that is not null will do, because the update has to stop before the banner
    // controller looks at its component. With null here the missing LastUpdate would prove nothing
    // about the manager.
    ads::BannerAdController::Instance().Component = reinterpret_cast<framework::QuarloGameComponent*>(&dummy);
    manager().Update(FRAME, true, true);
    EXPECT_FALSE(ads::BannerAdController::Instance().LastUpdate().has_value());
    EXPECT_TRUE(video->Loads.empty());
    // Taken back before initialisation, since from then on an update may reach the component, and
    // this address holds no real one.
    ads::BannerAdController::Instance().Component = nullptr;

    manager().InitializeAdProvidersAfterRegisteringAdZones();
    EXPECT_TRUE(manager().IsInitialized());
    // Every controller has a group-less selector: the video zone waits 30 s.
    manager().Update(FRAME, true, true);
    EXPECT_TRUE(video->Loads.empty());
    // Moves the wall clock only. The update before it and the one after carry the same 100 ms of
    // game time, so the load can come only from the selector's wait having ended.
    clock.Advance(30s);
    manager().Update(FRAME, true, true);
    EXPECT_EQ(video->Loads.size(), 1u);
}

// Only banners have a group in this configuration. The test follows one loaded interstitial
// through the hand-over and then looks at the selector each of the four controllers was left with.
TEST_F(AdManagerTest, EachAdTypeGetsAGroupOfItsOwnAndTheZonesReload)
{
    manager().InitializeAdProvidersAfterRegisteringAdZones();
    auto banners = std::make_shared<M::AdMediationGroups>(M::GroupList{Group({"Drovel", "Korvane"})});
    M::AdMediationConfig config(M::GroupsByAdType{{M::AdType::BannerAd, banners}});
    // A loaded interstitial is dropped by the hand-over.
    auto inter = std::make_shared<FakeProvider>("AdDeals", ads::ProviderType::Interstitial);
    manager().RegisterInterstitialAdProvider(3, inter);
    clock.Advance(30s);
    manager().Update(FRAME, true, true);
    ASSERT_EQ(inter->Loads.size(), 1u);
    inter->Loads[0]->Finish(true);
    // The zone notices the finished load in this update; before it the ad does not count as
    // available.
    manager().Update(FRAME, true, true);
    ASSERT_TRUE(AdManager::InterstitialAdController().IsInterstitialAvailable(3));

    manager().OnNewAdMediationConfigRecieved(config);
    EXPECT_FALSE(AdManager::InterstitialAdController().IsInterstitialAvailable(3));
    const auto* bannerSelector = dynamic_cast<const ads::BackendMediationProviderSelector*>(
        AdManager::BannerAdController().GetProviderSelector().get());
    ASSERT_NE(bannerSelector, nullptr);
    EXPECT_NE(bannerSelector->Group(), nullptr);
    // These three types have no entry in the configuration, yet they get new selectors too. The
    // clock stands 30 s past the initialisation, so a selector left over from then would fail the
    // CreationTime check.
    for (const ads::ZoneAdController* c :
         {static_cast<const ads::ZoneAdController*>(&AdManager::VideoAdController()),
          static_cast<const ads::ZoneAdController*>(&AdManager::InterstitialAdController()),
          static_cast<const ads::ZoneAdController*>(&AdManager::NativeAdController())}) {
        ASSERT_NE(Selector(*c), nullptr);
        EXPECT_EQ(Selector(*c)->Group(), nullptr);
        EXPECT_EQ(Selector(*c)->CreationTime(), clock.Now()) << "a fresh 30-second wait";
    }

    // Initialising again puts group-less selectors back everywhere.
    manager().InitializeAdProvidersAfterRegisteringAdZones();
    // Fetched again because initialising replaced the selector, and the earlier raw pointer must
    // not be used any more.
    bannerSelector = dynamic_cast<const ads::BackendMediationProviderSelector*>(
        AdManager::BannerAdController().GetProviderSelector().get());
    EXPECT_EQ(bannerSelector->Group(), nullptr);

    // A configuration without groups gives none to all four.
    M::AdMediationConfig empty;
    manager().OnNewAdMediationConfigRecieved(empty);
    bannerSelector = dynamic_cast<const ads::BackendMediationProviderSelector*>(
        AdManager::BannerAdController().GetProviderSelector().get());
    EXPECT_EQ(bannerSelector->Group(), nullptr);
}

// Seven read-only properties: the instance, the initialised flag, the four
// controllers and ShowingAnyAd.
TEST_F(AdManagerTest, PropertyCountCheckThrowsOnlyOnAMismatch)
{
    EXPECT_NO_THROW(manager().DebugAssertCountProperties(7));
    // Both neighbours of 7, zero and a negative count: the check is for equality, not for a
    // minimum. An exception of another type would pass the handler below and fail the test.
    for (int32_t wrong : {0, 6, 8, -7}) {
        try {
            manager().DebugAssertCountProperties(wrong);
            ADD_FAILURE() << wrong << " properties passed";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(),
                         "DebugAssertCheckAssetCount: you have to change the function ShowingAnyAd if you "
                         "added a new ad type!");
        }
    }
}

class AdZoneTest : public AdManagerTest {
protected:
    void SetUp() override
    {
        AdManagerTest::SetUp();
        // Has to come before the clock moves. The selectors are created here and count their 30 s
        // from this moment, so advancing first would leave the whole wait still ahead.
        manager().InitializeAdProvidersAfterRegisteringAdZones();
        clock.Advance(30s); // past the group-less wait: the selector cycles
    }
    ads::VideoAdController& video() { return AdManager::VideoAdController(); }
    // Needs a registered provider first, since without a zone there is no front element to return.
    ads::AdZone& zone() { return *video().Zones().front().second; }
    // Moves game time only and gives both permissions, so a zone that does not load is held back
    // by its own state.
    void Tick(TimeSpan t = TimeSpan::FromMilliseconds(100)) { manager().Update(Elapsed(t), true, true); }
    // Updates until 15 s of game time have passed since the failure (the
    // wait runs out in one update, the load follows in the next).
    void WaitOutRetry()
    {
        Tick(TimeSpan::FromSeconds(15));
        Tick();
    }
};

// Follows the retry wait to its exact edge, then fails the second provider as well to show that
// the order wraps round to the first.
TEST_F(AdZoneTest, FailedLoadsWaitFifteenSecondsAndMoveOn)
{
    auto a = std::make_shared<FakeProvider>("A", ads::ProviderType::Video);
    auto b = std::make_shared<FakeProvider>("B", ads::ProviderType::Video);
    video().RegisterVideoAdProvider(1, a);
    video().RegisterVideoAdProvider(1, b);
    Tick();
    ASSERT_EQ(a->Loads.size(), 1u);
    a->Loads[0]->Finish(false);
    Tick(); // sees the failure
    // The update that saw the failure does not count towards the wait: 14.9 s here leave 0.1 s,
    // which the next step uses up exactly. Had its 100 ms counted, b would load one step too
    // early.
    Tick(TimeSpan::FromMilliseconds(14900));
    EXPECT_TRUE(b->Loads.empty()) << "still waiting";
    Tick(TimeSpan::FromMilliseconds(100)); // the wait runs out here
    EXPECT_TRUE(b->Loads.empty()) << "the load follows one update later";
    Tick();
    ASSERT_EQ(b->Loads.size(), 1u);
    b->Loads[0]->Finish(false);
    Tick();
    WaitOutRetry();
    EXPECT_EQ(a->Loads.size(), 2u);
}

// The limit itself is still in time: 60 s leave the load running and one millisecond more ends it.
// The tick that started the load is not counted, or 60.1 s would already have been too long.
TEST_F(AdZoneTest, ALoadWithoutAnswerTimesOutAfterSixtySeconds)
{
    auto a = std::make_shared<FakeProvider>("A", ads::ProviderType::Video);
    video().RegisterVideoAdProvider(1, a);
    Tick();
    ASSERT_EQ(a->Loads.size(), 1u);
    Tick(TimeSpan::FromSeconds(60));
    EXPECT_TRUE(zone().IsLoading());
    Tick(TimeSpan::FromMilliseconds(1));
    EXPECT_FALSE(zone().IsLoading());
    EXPECT_EQ(zone().PreviousProvider(), a);
    // The time-out is handled like a failed answer, and the wait starts in full in the same
    // update.
    EXPECT_EQ(zone().Delay(), TimeSpan::FromSeconds(15));
}

// After a failure the zone looks at the next provider in registration order. If it has the same id
// as the failed one, it loads directly; otherwise the selector decides. The loads therefore run b,
// a1, a2, b.
TEST_F(AdZoneTest, AFailedVendorsNextProviderLoadsWithoutTheSelector)
{
    auto a1 = std::make_shared<FakeProvider>("Vungle", ads::ProviderType::Video);
    auto a2 = std::make_shared<FakeProvider>("Vungle", ads::ProviderType::Video);
    auto b = std::make_shared<FakeProvider>("B", ads::ProviderType::Video);
    for (auto& p : {a1, a2, b})
        video().RegisterVideoAdProvider(1, p);
    // The selector would answer b after a1; the same vendor goes first.
    video().SetProviderSelector(std::make_shared<ads::BackendMediationProviderSelector>(Group({"B", "Vungle"})));
    video().ReloadZones();
    Tick();
    ASSERT_EQ(b->Loads.size(), 1u) << "the group puts B first";
    b->Loads[0]->Finish(false);
    Tick();
    WaitOutRetry();
    ASSERT_EQ(a1->Loads.size(), 1u) << "after B the group names Vungle";
    a1->Loads[0]->Finish(false);
    Tick();
    WaitOutRetry();
    ASSERT_EQ(a2->Loads.size(), 1u);
    a2->Loads[0]->Finish(false);
    Tick();
    WaitOutRetry();
    EXPECT_EQ(b->Loads.size(), 2u) << "b follows a2 by order, but a different vendor: the selector chose";
}

// Reloads the zone in each of its states: while loading, while waiting after a failure and with an
// ad ready.
TEST_F(AdZoneTest, InvalidationDropsLoadsWaitsAndReadyAds)
{
    auto a = std::make_shared<FakeProvider>("A", ads::ProviderType::Video);
    auto b = std::make_shared<FakeProvider>("B", ads::ProviderType::Video);
    video().RegisterVideoAdProvider(1, a);
    video().RegisterVideoAdProvider(1, b);
    Tick();
    video().ReloadZones();
    // The provider answers a task the zone has already let go. A late success must not make an ad
    // available, nor may it start a retry wait.
    a->Loads[0]->Finish(true);
    Tick();
    EXPECT_FALSE(video().IsVideoAvailable(1)) << "the load's result is dropped";
    EXPECT_EQ(zone().Delay(), TimeSpan::Zero());
    Tick();
    ASSERT_EQ(a->Loads.size(), 2u) << "loads anew from the first";
    a->Loads[1]->Finish(false);
    Tick();
    EXPECT_GT(zone().Delay(), TimeSpan::Zero());
    // Without this call b would be next, after 15 s. Clearing both the wait and the previous
    // provider makes the following tick load a again.
    video().ReloadZones();
    EXPECT_EQ(zone().Delay(), TimeSpan::Zero());
    EXPECT_EQ(zone().PreviousProvider(), nullptr);
    Tick();
    ASSERT_EQ(a->Loads.size(), 3u);
    a->Loads[2]->Finish(true);
    Tick();
    EXPECT_TRUE(video().IsVideoAvailable(1));
    manager().ReloadZones();
    EXPECT_FALSE(video().IsVideoAvailable(1));
}

TEST_F(AdZoneTest, AShowRunsOnceWithEventsAndHoldsTheZonesMeanwhile)
{
    auto a = std::make_shared<FakeProvider>("A", ads::ProviderType::Video);
    video().RegisterVideoAdProvider(1, a);
    std::vector<std::string> log;
    // Each entry records the Showing flag as the handler sees it. The plain "start" and "end"
    // expected below mean that the flag is not yet set at the start event and already cleared at
    // the end event.
    video().SubscribeStart([&](ads::ZoneAdController& c) { log.push_back(c.Showing() ? "start:showing" : "start"); });
    video().SubscribeEnd([&](ads::ZoneAdController& c) { log.push_back(c.Showing() ? "end:showing" : "end"); });

    video().PlayVideo(1, [&](bool) { log.push_back("finish"); }, [&](bool) { log.push_back("close"); });
    EXPECT_TRUE(log.empty()) << "nothing loaded: no event, no task";
    EXPECT_FALSE(video().ShowingVideoAd());

    Tick();
    a->Loads[0]->Finish(true);
    Tick();
    ASSERT_TRUE(video().IsVideoAvailable(1));
    // The fake finishes the task inside ShowAd, so "finish" is logged before PlayVideo returns.
    // The close callback and the end event still wait for the next update, and until then the show
    // counts as running.
    a->FinishShowAtOnce = true;
    video().PlayVideo(1, [&](bool) { log.push_back("finish"); },
                      [&](bool r) { log.push_back(std::string("close:") + (r ? "true" : "false")); });
    EXPECT_EQ(log, (std::vector<std::string>{"start", "finish"}));
    EXPECT_TRUE(manager().ShowingAnyAd());
    EXPECT_FALSE(video().IsVideoAvailable(1));
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "finish", "close:true", "end"}));
    EXPECT_FALSE(manager().ShowingAnyAd());
}

TEST_F(AdZoneTest, NativeZonesLoadWithoutPermissionOthersNeedIt)
{
    auto n = std::make_shared<FakeProvider>("Microsoft", ads::ProviderType::Native);
    auto v = std::make_shared<FakeProvider>("Vungle", ads::ProviderType::Video);
    manager().RegisterNativeAdProvider(1, n);
    manager().RegisterVideoAdProvider(1, v);
    manager().Update(FRAME, false, false);
    EXPECT_EQ(n->Loads.size(), 1u);
    EXPECT_TRUE(v->Loads.empty());
    // Gives permission to the video zones that exist at this moment. Zone 1 loads in the next
    // update although both flags are false, while zone 2, registered afterwards, stays idle.
    manager().StartLoadingVideo();
    auto late = std::make_shared<FakeProvider>("Late", ads::ProviderType::Video);
    manager().RegisterVideoAdProvider(2, late);
    manager().Update(FRAME, false, false);
    EXPECT_EQ(v->Loads.size(), 1u);
    EXPECT_TRUE(late->Loads.empty()) << "registered after StartLoadingVideo";
}

} // namespace
