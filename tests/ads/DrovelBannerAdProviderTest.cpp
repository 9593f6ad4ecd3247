/*
 * Checks how a banner provider picks a placement, builds a control for it and puts it on an
 * overlay canvas. UpdateBanner hands its work to an executor, which the fixture replaces with a
 * queue, so a test can look at the state between the request and the run. Hooks stand in for
 * session readiness, control creation and the fit test; the factory records what it was asked to
 * build. A test sets which types fit, calls UpdateBanner, drains the queue with RunUi and then
 * inspects the records and the canvas. The last test drops the external fit function and exercises
 * the built-in geometry.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "ads/DrovelBannerAdProvider.h"
#include "framework/SampleGame.h"
#include "platform/controls/OverlayCanvas.h"
#include "tests/ads/AdTestSupport.h"

namespace {

using ads::DrovelBannerAdProvider;
using platform::Rectangle;
using platform::Vector2;
using promo::DrovelAdType;
using Placement = DrovelBannerAdProvider::AdPlacement;

// The unit id is built from the width, so width 300 gives "unit300", which lets a test tell which
// placement reached the factory. The default rectangle is empty and fits nothing under the
// built-in location methods.
Placement MakePlacement(int w, int h, DrovelAdType type, Rectangle rect = {}, bool alternative = false)
{
    Placement p;
    p.korvaneAdUnitId = "unit" + std::to_string(w);
    p.controlWidth = w;
    p.controlHeight = h;
    p.drovelType = type;
    p.displayRect = rect;
    p.useAlternativeAdLocationMethod = alternative;
    return p;
}

// One successful call of the control factory, with the rounded position it received.
struct Made {
    Placement placement;
    int left, top;
};

// The provider holds a raw pointer to the canvas and hooks that capture the fixture. Members are
// destroyed in reverse order, so the canvas must stay declared before the provider.
class DrovelBannerAdProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.RunToMenu();
        canvas = std::make_unique<platform::OverlayCanvas>(session.Host().Graphics());
        provider = std::make_shared<DrovelBannerAdProvider>(
            "drovelkey", typeid(sample::SampleBoardScreen), canvas.get(),
            [this](std::function<void()> job) { queue.push_back(std::move(job)); });
        provider->IsSessionReady = [this] { return sessionReady; };
        provider->CreateControl = [this](DrovelBannerAdProvider&, const Placement& p, int left, int top) {
            // Throws before the call is recorded, so a failed attempt leaves no entry in made.
            if (factoryThrows)
                throw std::runtime_error("control failed");
            made.push_back({p, left, top});
            auto control = std::make_shared<platform::OverlayRectangle>();
            control->Bounds = {left, top, p.controlWidth, p.controlHeight};
            return control;
        };
        // Registration order is what the tests rely on: it sets both the priority and the reported
        // index, here 0 for 300x250, 1 for 160x600, 2 for 728x90 and 3 for 250x250.
        for (auto [w, h, t] : {std::tuple{300, 250, DrovelAdType::Web300x250},
                               {160, 600, DrovelAdType::Web160x600},
                               {728, 90, DrovelAdType::Web728x90},
                               {250, 250, DrovelAdType::Web250x250}})
            provider->RegisterLandscapeAdPlacement(MakePlacement(w, h, t));
        // Which placements fit is set per test.
        provider->SetExternalAdLocationFunction([this](DrovelAdType type, Rectangle, bool) {
            return fits.count(type) ? std::optional<Vector2>(fits.at(type)) : std::nullopt;
        });
    }
    // Each job is moved out and popped before it runs, so a job may queue another without
    // disturbing the loop, and the new one runs in the same call.
    void RunUi()
    {
        while (!queue.empty()) {
            auto job = std::move(queue.front());
            queue.pop_front();
            job();
        }
    }
    framework::QuarloGameComponent& board() { return session.Game().Board; }

    sample::SampleSession session;
    std::unique_ptr<platform::OverlayCanvas> canvas;
    std::shared_ptr<DrovelBannerAdProvider> provider;
    std::deque<std::function<void()>> queue;
    std::vector<Made> made;
    std::map<DrovelAdType, Vector2> fits;
    bool sessionReady = true;
    bool factoryThrows = false;
};

TEST_F(DrovelBannerAdProviderTest, NothingIsPlacedBeforeTheSessionIsReady)
{
    sessionReady = false;
    fits[DrovelAdType::Web300x250] = {0, 250};
    provider->UpdateBanner(board());
    // An update without a ready session queues nothing, and it does not block the later one
    // either.
    EXPECT_TRUE(queue.empty());
    sessionReady = true;
    provider->UpdateBanner(board());
    RunUi();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(canvas->Count(), 1u);
}

TEST_F(DrovelBannerAdProviderTest, TheFirstPlacementThatFitsIsChosenAndReported)
{
    std::vector<int> reported;
    provider->ReportBackPlacementFunction = [&](int i) { reported.push_back(i); };
    // All four types fit, so the winner is decided by registration order alone.
    for (auto t : {DrovelAdType::Web300x250, DrovelAdType::Web160x600, DrovelAdType::Web728x90,
                   DrovelAdType::Web250x250})
        fits[t] = {1, 2};
    provider->UpdateBanner(board());
    RunUi();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].placement.drovelType, DrovelAdType::Web300x250);
    EXPECT_EQ(made[0].placement.korvaneAdUnitId, "unit300");

    provider->RemoveBanner();
    RunUi();
    EXPECT_EQ(canvas->Count(), 0u);
    // Now just the third registered placement fits, which gives the reported index 2 after the
    // earlier 0.
    fits = {{DrovelAdType::Web728x90, {148, 676}}};
    provider->UpdateBanner(board());
    RunUi();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].placement.drovelType, DrovelAdType::Web728x90);
    EXPECT_EQ(reported, (std::vector<int>{0, 2}));
}

TEST_F(DrovelBannerAdProviderTest, PositionsRoundHalvesToEven)
{
    // Ties go to the even neighbour: 10.5 becomes 10 but 11.5 becomes 12. Rounding halves up would
    // give 11 for the first, and truncating would give 11 for the second. The last pair mixes a
    // plain round down with 675.5, whose even neighbour is 676.
    const std::pair<Vector2, std::pair<int, int>> cases[] = {
        {{10.5f, 20.5f}, {10, 20}}, {{11.5f, 21.5f}, {12, 22}}, {{0.49f, 675.5f}, {0, 676}}};
    for (const auto& [at, expected] : cases) {
        fits = {{DrovelAdType::Web300x250, at}};
        // A standing control makes UpdateBanner do nothing, so the previous one has to be gone
        // before the next position can be tested. On the first pass there is nothing to remove.
        provider->RemoveBanner();
        RunUi();
        provider->UpdateBanner(board());
        RunUi();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back().left, expected.first) << at.X;
        EXPECT_EQ(made.back().top, expected.second) << at.Y;
    }
}

TEST_F(DrovelBannerAdProviderTest, OneSetUpAtATimeAndNoneWhileWaiting)
{
    fits[DrovelAdType::Web300x250] = {0, 0};
    provider->SetWaitWithRefresh(true);
    provider->UpdateBanner(board());
    EXPECT_TRUE(queue.empty());
    provider->SetWaitWithRefresh(false);
    provider->UpdateBanner(board());
    provider->UpdateBanner(board()); // the first is still queued
    // The request in flight blocks the second one before the control exists; after RunUi the
    // control itself does the blocking.
    EXPECT_EQ(queue.size(), 1u);
    RunUi();
    provider->UpdateBanner(board()); // a control exists
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(DrovelBannerAdProviderTest, WithoutAFittingPlacementEveryUpdateTriesAgain)
{
    for (int i = 0; i < 3; ++i) {
        provider->UpdateBanner(board());
        // One job per round shows that a run without a fit releases the in-flight flag, so the
        // provider is not stuck after its first failure.
        EXPECT_EQ(queue.size(), 1u);
        RunUi();
    }
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(canvas->Count(), 0u);
    EXPECT_FALSE(provider->IsExecutingBannerShow());
}

TEST_F(DrovelBannerAdProviderTest, ASetUpRemovesTheOldControlEvenWhenNothingFits)
{
    fits[DrovelAdType::Web300x250] = {0, 0};
    // Called directly, past the queue and the checks in UpdateBanner, so a second set-up can run
    // while a control is standing.
    provider->SetupAdvertising_UiThread(board());
    ASSERT_EQ(canvas->Count(), 1u);
    fits.clear();
    provider->SetupAdvertising_UiThread(board());
    EXPECT_EQ(canvas->Count(), 0u);
    EXPECT_EQ(provider->AdControl(), nullptr);
    provider->RemoveBanner(); // nothing to remove
    EXPECT_NO_THROW(RunUi());
}

TEST_F(DrovelBannerAdProviderTest, AThrowingFactoryClearsTheInFlightFlag)
{
    fits[DrovelAdType::Web300x250] = {0, 0};
    factoryThrows = true;
    provider->UpdateBanner(board());
    // The flag is raised when the job is queued, not when it starts.
    EXPECT_TRUE(provider->IsExecutingBannerShow());
    // The exception must end inside the provider's job: RunUi has no handler, and on a real UI
    // thread it would escape into the executor.
    EXPECT_NO_THROW(RunUi());
    EXPECT_FALSE(provider->IsExecutingBannerShow());
    EXPECT_EQ(provider->AdControl(), nullptr);
    factoryThrows = false;
    provider->UpdateBanner(board());
    RunUi();
    EXPECT_EQ(made.size(), 1u) << "the next update retries";
}

TEST_F(DrovelBannerAdProviderTest, PortraitModesUseThePortraitList)
{
    fits[DrovelAdType::Web300x250] = {0, 0};
    // 480x800 is taller than wide. The fit map still accepts 300x250 and the landscape list
    // contains it, so an empty result can only come from the portrait list being consulted.
    board().DrawMode = std::make_shared<framework::DrawMode>(480, 800);
    provider->UpdateBanner(board());
    RunUi();
    EXPECT_TRUE(made.empty());
    provider->RegisterPortraitAdPlacement(MakePlacement(300, 250, DrovelAdType::Web300x250));
    provider->UpdateBanner(board());
    RunUi();
    EXPECT_EQ(made.size(), 1u);
}

// The built-in location methods, with the worked example: rect (100, 50,
// 300, 250), control 300x250, translation (20, 0), scale 1.5.
TEST_F(DrovelBannerAdProviderTest, BuiltInLocationsFollowTheWorkedExamples)
{
    auto mode = std::make_shared<framework::DrawMode>(1366, 768);
    // Scale and translation are set by hand, so the expected numbers do not depend on how a mode
    // is fitted to a window.
    mode->Scale = {1.5f, 1.5f};
    mode->Translate = {20, 0};
    board().DrawMode = mode;
    const Placement p = MakePlacement(300, 250, DrovelAdType::Web300x250, {100, 50, 300, 250});

    provider->DpiScale = [] { return 1.25f; }; // 120 DPI
    auto alternative = provider->GetAdLocationAlternative(board(), p);
    ASSERT_TRUE(alternative);
    EXPECT_EQ(alternative->X, 119);
    EXPECT_EQ(alternative->Y, 60);

    provider->DpiScale = [] { return 1.5f; };
    auto plain = provider->GetAdLocation(board(), p);
    // The 300x250 rectangle at scale 1.5 covers 450x375 pixels, and the control at DPI scale 1.5
    // needs the same 450x375. Equality counts as a fit.
    ASSERT_TRUE(plain) << "450 >= 450 and 375 >= 375 fit exactly";
    EXPECT_EQ(plain->X, 100);
    EXPECT_EQ(plain->Y, 50);

    // At 1.51 the control needs 453x377.5 pixels against 450x375, so both methods refuse.
    provider->DpiScale = [] { return 1.51f; };
    EXPECT_FALSE(provider->GetAdLocation(board(), p));
    EXPECT_FALSE(provider->GetAdLocationAlternative(board(), p));
    provider->DpiScale = [] { return 0.0f; };
    EXPECT_FALSE(provider->GetAdLocation(board(), p)) << "no scale yet: no placement";

    // Without an external function the provider uses them itself.
    provider->SetExternalAdLocationFunction(nullptr);
    provider->DpiScale = [] { return 1.5f; };
    provider->RegisterLandscapeAdPlacement(p); // index 4; the others have empty rectangles
    // The first four placements have 0x0 rectangles and are passed over, including the other
    // 300x250 one at index 0. The result matches the plain method's position from above.
    provider->UpdateBanner(board());
    RunUi();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].left, 100);
    EXPECT_EQ(made[0].top, 50);
}

} // namespace
