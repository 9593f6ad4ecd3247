/*
 * Drives the debug provider selector and the dialog that edits its choice, first on its own and
 * then against the ad manager. Recorded and chosen providers live in static state of the selector
 * class, so the tests, the selector and the dialog's buttons all read and change the same lists.
 * The fixture empties that state and resets the manager around each test. The dialog test takes
 * one ad from load to available, unpicks its provider and checks that zone, availability and
 * buttons follow. The last test compares the drawn dialog with a stored image.
 */
#include <gtest/gtest.h>

#include "AdTestSupport.h"
#include "ads/AdManager.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/AdZone.h"
#include "ads/DebugProviderSelector.h"
#include "ads/ProviderSelectorDialog.h"
#include "framework/SampleGame.h"
#include "platform/graphics/SdlGraphicsDevice.h"

using namespace ads;
using adstest::FakeProvider;

namespace {

// Providers whose class names carry their kind, as the dialog lists them.
class FakeVideoProvider : public FakeProvider {
public:
    explicit FakeVideoProvider(std::string id) : FakeProvider(std::move(id), ProviderType::Video) {}
    std::string ToString() const override { return "FakeVideoAdProvider " + BackendAdProviderInfo.ProviderId; }
};
// Its type is Native, yet the dialog test expects it under both the video and the native heading.
// Listing therefore depends on the text from ToString, and renaming these strings changes which
// list a fake lands in.
class FakeNativeVideoProvider : public FakeProvider {
public:
    FakeNativeVideoProvider() : FakeProvider("Both", ProviderType::Native) {}
    std::string ToString() const override { return "NativeVideoHybridProvider"; }
};
class FakeInterstitialProvider : public FakeProvider {
public:
    FakeInterstitialProvider() : FakeProvider("Inter", ProviderType::Interstitial) {}
    std::string ToString() const override { return "FakeInterstitialAdProvider"; }
};

// The lists and the manager outlive a single test, so they are cleared on both sides: before,
// against leftovers of other suites, and after, so that these fakes do not leak into the next one.
class DebugSelection : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        DebugProviderSelector::SetProviders({});
        DebugProviderSelector::SetSelectedProviders({});
        AdManager::ResetForTesting();
    }
};

TEST_F(DebugSelection, FollowsTheMediationOrderUntilProvidersAreChosen)
{
    adstest::ManualClock clock;
    auto a = adstest::Provider("A"), b = adstest::Provider("B"), c = adstest::Provider("C");
    DebugProviderSelector selector;
    selector.UpdateMediationProviderSelector(adstest::Group({"B", "A"}));
    // A plain mediation selector with the same group supplies the expected values, so the
    // comparison holds whatever order the group yields.
    BackendMediationProviderSelector backend(adstest::Group({"B", "A"}));
    AdProviderList zone{a, b};

    EXPECT_EQ(selector.SelectNext(zone, nullptr), backend.SelectNext(zone, nullptr));
    EXPECT_EQ(selector.SelectNext(zone, b), backend.SelectNext(zone, b));
    EXPECT_EQ(DebugProviderSelector::Providers(), (AdProviderList{a, b})); // recorded once each
    EXPECT_FALSE(DebugProviderSelector::IsProviderSelected());

    // Chosen providers take turns, but only those of the asking zone.
    DebugProviderSelector::SetSelectedProviders({c, a});
    EXPECT_TRUE(DebugProviderSelector::IsProviderSelected());
    // The choice is {c, a} and the zone {a, b}, so the overlap is just a. A cycle of one returns a
    // again, even when a was the previous provider.
    EXPECT_EQ(DebugProviderSelector::GetSelectedProvidersForCurrentZone(zone), AdProviderList{a});
    EXPECT_EQ(selector.SelectNext(zone, nullptr), a);
    EXPECT_EQ(selector.SelectNext(zone, a), a);
    // A chosen provider outside the zone leaves nothing to cycle through.
    DebugProviderSelector::SetSelectedProviders({c});
    // There is no falling back to the mediation order here: a choice that misses the zone yields
    // null.
    EXPECT_EQ(selector.SelectNext(zone, nullptr), nullptr);
    // Called for its side effect: asking for a zone with c in it appends c to the recorded
    // providers.
    selector.SelectNext({c}, nullptr);
    EXPECT_EQ(DebugProviderSelector::Providers(), (AdProviderList{a, b, c}));

    DebugProviderSelector::ToggleSelected(a);
    DebugProviderSelector::ToggleSelected(a);
    EXPECT_EQ(DebugProviderSelector::SelectedProviders(), AdProviderList{c}); // twice: removed again
}

// The dialog over the sample game's menu, in the recorder or the SDL back end.
struct DialogSession {
    explicit DialogSession(bool recordOnly) : session(480, 800, recordOnly)
    {
        session.RunToMenu();
        dialog = std::make_unique<ProviderSelectorDialog>(session.Game(), "fonts/buttonfont");
        session.Game().Menu.RegisterChild(*dialog);
    }
    sample::SampleSession session;
    std::unique_ptr<ProviderSelectorDialog> dialog;
};

TEST_F(DebugSelection, DialogListsByKindTogglesAndReloadsTheZones)
{
    auto video = std::make_shared<FakeVideoProvider>("V1");
    auto hybrid = std::make_shared<FakeNativeVideoProvider>();
    auto inter = std::make_shared<FakeInterstitialProvider>();
    // The interstitial sits between the other two on purpose: the video list below must skip it
    // and keep the remaining order.
    DebugProviderSelector::SetProviders({video, inter, hybrid});

    auto& manager = AdManager::Instance();
    manager.RegisterVideoAdProvider(7, video);
    manager.InitializeAdProvidersAfterRegisteringAdZones();
    AdManager::VideoAdController().SetProviderSelector(std::make_shared<DebugProviderSelector>());
    // Picked before the first update, so the zone has a chosen provider to load from when the
    // manager asks the selector.
    DebugProviderSelector::SetSelectedProviders({video});
    // The first update starts the load, which the fake holds open until Finish is called. The
    // second update runs after the load has succeeded, and the dialog then sees an available ad.
    manager.Update(adstest::Elapsed(platform::TimeSpan::FromMilliseconds(20)), false, true);
    ASSERT_EQ(video->Loads.size(), 1u);
    video->Loads[0]->Finish(true);
    manager.Update(adstest::Elapsed(platform::TimeSpan::FromMilliseconds(20)), false, true);

    DialogSession s(true);
    auto& d = *s.dialog;
    d.UpdateProvidersList();
    EXPECT_EQ(d.ListedProviders(), (AdProviderList{video, hybrid})); // "video" in both names
    EXPECT_EQ(ProviderSelectorDialog::GetVideoZoneId(), 7);
    EXPECT_TRUE(d.IsAdAvailable());
    EXPECT_EQ(d.GetButtonState(ProviderSelectorDialog::ShowAd), framework::GameButtonState::ClickableNormal);
    EXPECT_EQ(d.GetButtonState(ProviderSelectorDialog::FirstProvider + 1), framework::GameButtonState::ClickableNormal);
    // Two providers are listed, so offsets 0 and 1 have a button and offset 2 is the first one
    // past the end.
    EXPECT_EQ(d.GetButtonState(ProviderSelectorDialog::FirstProvider + 2),
              framework::GameButtonState::NonClickableInvisible);
    d.ButtonSelected(ProviderSelectorDialog::FirstProvider + 2); // invisible: nothing happens
    EXPECT_EQ(DebugProviderSelector::SelectedProviders(), AdProviderList{video});

    d.ButtonSelected(ProviderSelectorDialog::NativeAds);
    EXPECT_EQ(d.ListedProviders(), AdProviderList{hybrid});
    d.ButtonSelected(ProviderSelectorDialog::InterstitialAds);
    EXPECT_EQ(d.ListedProviders(), AdProviderList{inter});
    // Back to the video list, so that offset 0 means the loaded provider again.
    d.ButtonSelected(ProviderSelectorDialog::VideoAds);

    // Unpicking the loaded provider reloads the zones: its ad is dropped.
    d.ButtonSelected(ProviderSelectorDialog::FirstProvider + 0);
    EXPECT_FALSE(DebugProviderSelector::IsProviderSelected());
    EXPECT_EQ(AdManager::VideoAdController().Zones()[0].second->CurrentProvider(), nullptr);
    // With no current provider left in the zone, the lookup that gave 7 above now gives -1.
    EXPECT_EQ(ProviderSelectorDialog::GetVideoZoneId(), -1);
    EXPECT_FALSE(d.IsAdAvailable());
    EXPECT_EQ(d.GetButtonState(ProviderSelectorDialog::ShowAd), framework::GameButtonState::NonClickableGrey);

    // The buttons' places.
    framework::DrawMode portrait(960, 1600);
    // Both places are centred across the 960 wide mode (480). The second is measured upwards: 1600
    // - 1410 leaves 190 to the bottom edge.
    EXPECT_EQ(ProviderSelectorDialog::GetButtonPositionFromTop(portrait, 3), platform::Vector2(480, 430));
    EXPECT_EQ(ProviderSelectorDialog::GetButtonPositionFromBottom(portrait, 1), platform::Vector2(480, 1410));
}

TEST_F(DebugSelection, DialogWithOnePickMatchesGolden)
{
    auto first = std::make_shared<FakeVideoProvider>("One");
    auto second = std::make_shared<FakeVideoProvider>("Two");
    auto third = std::make_shared<FakeVideoProvider>("Three");
    DebugProviderSelector::SetProviders({first, second, third});
    // Picking the middle one of three puts unpicked rows both above and below the picked row in
    // the image.
    DebugProviderSelector::SetSelectedProviders({second});
    DialogSession s(false);
    s.dialog->ChildPopInNoFade();
    s.session.Frames(3);
    // The image is read from the SDL device, so the session is made with recordOnly off and the
    // pointer is checked before it is dereferenced.
    ASSERT_NE(s.session.Host().Sdl(), nullptr);
    testsupport::ExpectMatchesGolden(*s.session.Host().Sdl(), "provider_selector_dialog", 6);
}

} // namespace
