// The game's set-up of advertising: what the A/B test chooses, what the kit
// and the banner provider are given, and the board's hook.
#include <gtest/gtest.h>

#include "ads/AdManager.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/BannerAdController.h"
#include "ads/DrovelBannerAdProvider.h"
#include "game/ui/VelmoraSession.h"
#include "platform/kits/KorvaneKit.h"
#include "promo/ABTest.h"
#include "promo/DrovelLib.h"

namespace {

using game::ui::VelmoraGame;
using velmoratest::VelmoraSession;

// One A/B test string with the values it must lead to. Entries in the string are parted by "_/_"
// and a name is parted from its value by "_._".
struct AbCase {
    const char* Name;
    std::optional<std::string> TestString; // none: no A/B test at all
    std::optional<std::string> Key; // none: the built-in key
    std::array<std::string, 4> Units; // 300x250, 160x600, 728x90, 250x250: placement order
    bool ForceDisableMinimize;
};

// Runs each case against a scripted kit that records its initialisations, so the test can count
// them and read the parameters passed.
class AdvertisingSetUp : public ::testing::TestWithParam<AbCase> {
protected:
    void SetUp() override
    {
        // The set-up state outlives a single test, and set-up happens once only, so without this
        // reset a later case would find the values chosen by an earlier one.
        VelmoraGame::ResetPromotionStateForTesting();
        promo::DrovelLib::ResetForTesting(promo::DrovelLib::DefaultOptions());
        kit = std::make_shared<platform::ScriptedKorvaneKit>();
        platform::Korvane::SetInstance(kit);
    }
    void TearDown() override
    {
        VelmoraGame::ResetPromotionStateForTesting();
        platform::Korvane::SetInstance(nullptr);
    }
    // Gives null unless exactly one banner provider is registered and it has the expected type.
    // The controller keeps ownership, so the pointer must not be deleted.
    static ads::DrovelBannerAdProvider* Provider()
    {
        const auto& providers = ads::BannerAdController::Instance().GetBannerAdProviders();
        return providers.size() == 1 ? dynamic_cast<ads::DrovelBannerAdProvider*>(providers[0].get()) : nullptr;
    }
    std::shared_ptr<platform::ScriptedKorvaneKit> kit;
};

TEST_P(AdvertisingSetUp, TheTestChoosesTheKeyAndUnitsOnce)
{
    const AbCase& c = GetParam();
    VelmoraSession s; // no frames: the client does not start
    // Stays null when the case has no test string, which is how the game is told that no A/B test
    // exists.
    std::shared_ptr<promo::TestOption> test;
    if (c.TestString) {
        test = std::make_shared<promo::TestOption>();
        test->name = c.TestString;
    }
    s.Game().OnDrovelAdTestLoaded(test);
    ASSERT_TRUE(VelmoraGame::IsAdvertisingInitialized());
    ASSERT_TRUE(ads::AdManager::Instance().IsInitialized());

    // The count is asserted before the first entry is read, as a missing initialisation would make
    // the index invalid.
    ASSERT_EQ(kit->Initializations.size(), 1u);
    EXPECT_EQ(kit->Initializations[0].AppKey, c.Key.value_or(VelmoraGame::KORVANE_APP_KEY));
    EXPECT_EQ(kit->Initializations[0].PellomarInitializationParameters.PrivacySettingsPublisherCountryCode, "US");
    EXPECT_EQ(kit->StatusSubscriberCount(), 1);
    EXPECT_EQ(platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK.load(), c.ForceDisableMinimize);

    auto* provider = Provider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->DrovelKey(), VelmoraGame::DROVEL_APP_KEY);
    EXPECT_EQ(provider->ComponentType(), std::type_index(typeid(game::ui::GameModelUI)));
    const auto placements = provider->GetLandscapePlacements();
    ASSERT_EQ(placements.size(), 4u);
    EXPECT_TRUE(provider->GetPortraitPlacements().empty());
    // Same order as Units in the case, so index i names the same placement in the sizes, the units
    // and the provider's list.
    const std::array<std::tuple<int, int, promo::DrovelAdType>, 4> sizes{
        {{300, 250, promo::DrovelAdType::Web300x250},
         {160, 600, promo::DrovelAdType::Web160x600},
         {728, 90, promo::DrovelAdType::Web728x90},
         {250, 250, promo::DrovelAdType::Web250x250}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(placements[i].controlWidth, std::get<0>(sizes[i])) << i;
        EXPECT_EQ(placements[i].controlHeight, std::get<1>(sizes[i])) << i;
        EXPECT_EQ(placements[i].drovelType, std::get<2>(sizes[i])) << i;
        EXPECT_EQ(placements[i].korvaneAdUnitId, c.Units[i]) << i;
        EXPECT_TRUE(placements[i].adUnitId.empty());
        EXPECT_FALSE(placements[i].useAlternativeAdLocationMethod);
    }
    // Two mediation identities are expected although only one banner provider is registered, and
    // their order is checked as well.
    const auto identities = ads::BannerAdController::Instance().GetMediationProviders();
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0]->BackendAdProviderInfo.ProviderId, "Korvane");
    EXPECT_EQ(identities[1]->BackendAdProviderInfo.ProviderId, "Drovel");

    // A second test (a later session) sets up nothing again.
    auto later = std::make_shared<promo::TestOption>();
    // Names a different key and a different 300x250 unit, so a repeated set-up would show up as a
    // second initialisation or as unit "x" in the first placement.
    later->name = "KorKey_._other_/_Ad300_._x";
    s.Game().OnDrovelAdTestLoaded(later);
    EXPECT_EQ(kit->Initializations.size(), 1u);
    EXPECT_EQ(ads::BannerAdController::Instance().GetBannerAdProviders().size(), 1u);
    EXPECT_EQ(Provider()->GetLandscapePlacements()[0].korvaneAdUnitId, c.Units[0]);
}

// Units expected wherever the test string names none, in placement order.
const std::array<std::string, 4> DEFAULT_UNITS{"banner_300x250", "banner_160x600", "banner_728x90",
                                               "banner_250x250"};

// In AllUnits the string lists Ad250 before Ad728, yet the expected order is a, b, d, c, because
// units are matched by name and not by position. A value of one space counts as not given. The
// case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Tests, AdvertisingSetUp,
    ::testing::Values(
        AbCase{"NoTest", std::nullopt, std::nullopt, DEFAULT_UNITS, false},
        AbCase{"KeyAndOneUnit", "KorKey_._kor9_/_Ad160_._u160", "kor9",
               {"banner_300x250", "u160", "banner_728x90", "banner_250x250"}, false},
        AbCase{"AllUnits", "Ad300_._a_/_Ad160_._b_/_Ad250_._c_/_Ad728_._d", std::nullopt,
               {"a", "b", "d", "c"}, false},
        AbCase{"EmptyValuesKeepDefaults", "KorKey_._ _/_Ad300_._ ", std::nullopt, DEFAULT_UNITS,
               false},
        AbCase{"UseMinZeroTurnsTheCheckOff", "UseMin_._0", std::nullopt, DEFAULT_UNITS, true},
        AbCase{"UseMinTrueKeepsIt", "UseMin_._true", std::nullopt, DEFAULT_UNITS, false},
        AbCase{"UseMinOneKeepsIt", "UseMin_._1", std::nullopt, DEFAULT_UNITS, false},
        AbCase{"UnreadableStringKeepsDefaults", "", std::nullopt, DEFAULT_UNITS, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Follows the board's hook from before set-up to after it, to show that it reads the game's
// current flag and not a copy taken when the session started.
TEST(BoardAdvertisingHook, TheGameConnectsBothBoardsToItsFlag)
{
    // The flag must start out false, or the first check of the hook would fail because of an
    // earlier test.
    VelmoraGame::ResetPromotionStateForTesting();
    platform::Korvane::SetInstance(nullptr);
    {
        VelmoraSession s;
        // Checks that a hook is attached at all before the next line calls it; calling an empty
        // one would throw.
        ASSERT_TRUE(s.Board().IsAdvertisingInitialized);
        EXPECT_FALSE(s.Board().IsAdvertisingInitialized());
        s.Game().SetUpAdvertising("k", "a", "b", "c", "d");
        EXPECT_TRUE(s.Board().IsAdvertisingInitialized());
        // The board registered as the banner screen when it initialised.
        EXPECT_EQ(ads::BannerAdController::Instance().Component, &s.Board());
    }
    // Runs after the inner scope has ended the session, so the state is cleared with no game still
    // using it and the next test starts with advertising not set up.
    VelmoraGame::ResetPromotionStateForTesting();
}

} // namespace
