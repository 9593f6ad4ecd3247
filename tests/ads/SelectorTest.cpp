/*
 * Checks the identity tables of ad providers, the selectors that pick the next provider, and the
 * banner controller's use of a selector while it is being replaced. A selector is asked with the
 * game's provider list and the current provider, and answers are compared by pointer, so two
 * providers with equal ids still count as different. Mediation selectors also take a group of ids
 * in priority order, which decides before the order of the game's list does. The last test goes
 * through the controller singleton and therefore resets it before and after.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ads/BackendAdProvider.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/BannerAdController.h"
#include "ads/BannerIdentityProviders.h"
#include "tests/ads/AdTestSupport.h"

namespace {

using namespace std::chrono_literals;
using adstest::Group;
using adstest::ManualClock;
using adstest::Provider;
using ads::AdProviderList;
using ads::AdProviderPtr;
using ads::BackendMediationProviderSelector;
using ads::CyclingProviderSelector;

TEST(ProviderIdentityTest, TablesHoldTheIdsThePlatformsAndKinds)
{
    using ads::Platform;
    using ads::ProviderType;
    struct Case {
        const ads::BackendAdProvider& identity;
        const char* id;
        Platform platform;
        ProviderType type;
    };
    const Case cases[] = {
        {ads::BackendBannerAdProvidersList::UWP::Drovel(), "Drovel", Platform::UWP, ProviderType::Banner},
        {ads::BackendBannerAdProvidersList::UWP::Korvane(), "Korvane", Platform::UWP, ProviderType::Banner},
        {ads::BackendBannerAdProvidersList::UWP::Lifestreet(), "Lifestreet", Platform::UWP, ProviderType::Banner},
        {ads::BackendBannerAdProvidersList::AndroidGooglePlay::Drovel(), "Drovel", Platform::AndroidGooglePlay,
         ProviderType::Banner},
        {ads::BackendBannerAdProvidersList::AndroidAmazonUnderground::Drovel(), "Drovel",
         Platform::AndroidAmazonUnderground, ProviderType::Banner},
        {ads::BackendVideoAdProvidersList::UWP::Korvane(), "Korvane", Platform::UWP, ProviderType::Video},
        {ads::BackendVideoAdProvidersList::AndroidGoogle::Dummy(), "Dummy", Platform::AndroidGooglePlay,
         ProviderType::Video},
        {ads::BackendVideoAdProvidersList::AndroidAmazonUnderground::Nop(), "Nop", Platform::AndroidAmazonUnderground,
         ProviderType::Video},
        {ads::BackendInterstitialAdProvidersList::AndroidGooglePlay::IqZone(), "IqZone", Platform::AndroidGooglePlay,
         ProviderType::Interstitial},
        {ads::BackendNativeAdProvidersList::AndroidGooglePlay::MoPub(), "MoPub", Platform::AndroidGooglePlay,
         ProviderType::Native},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.identity.ProviderId, c.id);
        EXPECT_EQ(c.identity.Platform, c.platform) << c.id;
        EXPECT_EQ(c.identity.ProviderType, c.type) << c.id;
    }
    // Both calls must give the same address, so an identity can be held by reference, as the table
    // above does.
    EXPECT_EQ(&ads::BackendBannerAdProvidersList::UWP::Korvane(), &ads::BackendBannerAdProvidersList::UWP::Korvane());
}

TEST(ProviderIdentityTest, BannerIdentityProvidersNameTheirClassAndNeverFinishATask)
{
    ads::KorvaneBannerAdProvider korvane;
    ads::DrovelMediationBannerAdProvider drovel;
    ads::LifestreetBannerAdProvider lifestreet;
    EXPECT_EQ(korvane.BackendAdProviderInfo.ProviderId, "Korvane");
    EXPECT_EQ(drovel.BackendAdProviderInfo.ProviderId, "Drovel");
    EXPECT_EQ(lifestreet.BackendAdProviderInfo.ProviderId, "Lifestreet");
    EXPECT_EQ(korvane.ToString(), "KorvaneBannerAdProvider");
    EXPECT_FALSE(lifestreet.IsLocalHtml);
    // One task goes to both providers in turn. Because korvane leaves it open, the finish seen
    // after the second LoadAd can only come from nop.
    auto task = std::make_shared<ads::QuarloTask>();
    korvane.LoadAd(task);
    EXPECT_FALSE(task->Finished());

    ads::UndergroundNopAdProvider nop;
    nop.LoadAd(task);
    EXPECT_TRUE(task->Finished());
    EXPECT_TRUE(task->Result());
}

TEST(CyclingProviderSelectorTest, CyclesByIdentity)
{
    // The stranger shares its id with a but is a separate object and is not in the list below.
    auto a = Provider("A"), b = Provider("B"), c = Provider("C"), stranger = Provider("A");
    const AdProviderList list{a, b, c};
    CyclingProviderSelector cycle;
    struct Case {
        AdProviderPtr current, expected;
    };
    // A null current and one missing from the list both give the first provider, and the last
    // wraps to the first. For the stranger, a match by id would find index 0 and answer b; the
    // expected a shows that the pointer is compared.
    const Case cases[] = {{nullptr, a}, {a, b}, {b, c}, {c, a}, {stranger, a}};
    for (const Case& k : cases)
        EXPECT_EQ(cycle.SelectNext(list, k.current), k.expected);
    EXPECT_EQ(cycle.SelectNext({}, a), nullptr);
}

// Selectors take no clock argument, yet moving this clock moves the time they see. As a fixture
// member it exists before a test body builds its selector.
class MediationSelectorTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<adstest::FakeProvider> a = Provider("A"), b = Provider("B"), c = Provider("C");
};

TEST_F(MediationSelectorTest, FollowsThePriorityOrderSkippingAndWrapping)
{
    // Group [A, B, C], game providers [C', A'] (ids in other letter case).
    auto cLower = Provider("c"), aUpper = Provider("a");
    const AdProviderList game{cLower, aUpper};
    BackendMediationProviderSelector selector(Group({"A", "B", "C"}));
    // The current provider is cLower, but the first call does not look at its position: group
    // entry "A" comes first and matches the provider "a" without regard to case.
    EXPECT_EQ(selector.SelectNext(game, cLower), aUpper) << "the first call starts from the top";
    // The position step compares exactly, so "a" counts as index 0 and the
    // search starts at 1: B has no provider, C matches.
    EXPECT_EQ(selector.SelectNext(game, aUpper), cLower);
    EXPECT_EQ(selector.SelectNext(game, cLower), cLower) << "c is not found exactly either: search from 1";

    // The list order c, a is the reverse of the group's, so the answer a on the first call shows
    // that priority decides. After a at index 0 the search passes B, which has no provider here,
    // and reaches C.
    const AdProviderList exact{c, a};
    BackendMediationProviderSelector second(Group({"A", "B", "C"}));
    EXPECT_EQ(second.SelectNext(exact, nullptr), a);
    EXPECT_EQ(second.SelectNext(exact, a), c);
    EXPECT_EQ(second.SelectNext(exact, c), a) << "from index 3 nothing; the search wraps";
}

TEST_F(MediationSelectorTest, SingleEntryAnswersItselfAndUnmatchedGroupsCycle)
{
    // A group of one keeps giving the same provider; there is no null to mark the end of a round.
    BackendMediationProviderSelector single(Group({"A"}));
    EXPECT_EQ(single.SelectNext({a}, nullptr), a);
    EXPECT_EQ(single.SelectNext({a}, a), a);

    // No id of the group matches a provider, so the selector falls back to the order of the game's
    // list. An empty list still gives null.
    BackendMediationProviderSelector unmatched(Group({"X", "Y"}));
    EXPECT_EQ(unmatched.SelectNext({a, b}, nullptr), a);
    EXPECT_EQ(unmatched.SelectNext({a, b}, a), b);
    EXPECT_EQ(unmatched.SelectNext({}, a), nullptr);
}

TEST_F(MediationSelectorTest, EntriesWithoutAnIdAreSkipped)
{
    // After the next two statements the group is [entry without meta, B, A, null entry], which
    // leaves indexes 1 and 2 usable.
    auto group = Group({std::nullopt, "B", "A"});
    (*group->providersByPriority)[0]->provider = nullptr; // no meta at all
    group->providersByPriority->push_back(nullptr);       // no entry
    BackendMediationProviderSelector selector(group);
    EXPECT_EQ(selector.SelectNext({a, b}, nullptr), b);
    EXPECT_EQ(selector.SelectNext({a, b}, b), a);
    // The search starts at index 3, passes the null entry, wraps past the entry without meta at
    // index 0 and stops at B.
    EXPECT_EQ(selector.SelectNext({a, b}, a), b);
}

TEST_F(MediationSelectorTest, WithoutAGroupWaitsThirtySecondsThenCycles)
{
    BackendMediationProviderSelector selector(nullptr);
    // This is 1 ms short of 30 s. No question was asked before it, so the answer after the next
    // millisecond shows that the wait does not start with the first question.
    clock.Advance(29999ms);
    EXPECT_EQ(selector.SelectNext({a, b}, nullptr), nullptr);
    // Exactly 30000 ms have now passed, and the limit itself counts as elapsed.
    clock.Advance(1ms);
    EXPECT_EQ(selector.SelectNext({a, b}, nullptr), a);
    EXPECT_EQ(selector.SelectNext({a, b}, a), b);
    EXPECT_EQ(selector.SelectNext({a, b}, b), a);
    EXPECT_EQ(selector.SelectNext({}, nullptr), nullptr);

    // An empty priority list cycles at once.
    BackendMediationProviderSelector empty(Group({}));
    EXPECT_EQ(empty.SelectNext({a, b}, a), b);
}

// Banner controls ask from worker threads while the game thread installs
// new selectors; every answer must come from one whole selector.
TEST_F(MediationSelectorTest, ConcurrentQuestionsWhileSelectorsAreReplaced)
{
    ads::BannerAdController::ResetForTesting();
    auto& controller = ads::BannerAdController::Instance();
    auto korvane = std::make_shared<ads::KorvaneBannerAdProvider>();
    auto drovel = std::make_shared<ads::DrovelMediationBannerAdProvider>();
    controller.RegisterMediationProvider(korvane);
    controller.RegisterMediationProvider(drovel);
    // A group is installed before the workers start, so their first questions already have a
    // priority order to follow.
    controller.OnNewAdMediationConfigRecieved(Group({"Drovel", "Korvane"}));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, answers{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            // Each worker has its own current provider, which the call reads and then overwrites
            // with its choice.
            AdProviderPtr current;
            while (!stop) {
                controller.GetNextMediationProvider(current, true);
                // After a success the choice starts from the top: always Drovel.
                if (current != drovel)
                    ++wrong;
                ++answers;
            }
        });
    // All the groups hold the same order, so Drovel is right whichever selector answers, and a
    // worker needs no knowledge of the replacement's progress.
    for (int i = 0; i < 2000; ++i)
        controller.OnNewAdMediationConfigRecieved(Group({"Drovel", "Korvane"}));
    // The replacements may finish before the workers have run much, so the test waits for 1000
    // answers. The deadline turns a stall into a failed expectation instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (answers < 1000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The workers use this function's locals by reference, and destroying a joinable std::thread
    // terminates the program, so they are stopped and joined before the counters are judged.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_GE(answers.load(), 1000);
    EXPECT_EQ(wrong.load(), 0);
    ads::BannerAdController::ResetForTesting();
}

} // namespace
