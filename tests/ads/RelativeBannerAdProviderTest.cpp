/*
 * Runs the relative banner provider on the sample game's board, from registered placements to a
 * control on the overlay canvas. The executor calls each job at once, so the effects of
 * UpdateBanner and RemoveBanner can be checked right after the call. One test follows a banner
 * through refusal, placement, repeated update, removal and waiting; another looks the provider up
 * through the banner controller. The last one draws the banner together with the debug rectangles
 * and compares the picture with a stored image.
 */
#include "ads/RelativeBannerAdProvider.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "ads/AdManager.h"
#include "ads/BannerAdController.h"
#include "framework/GraphicsUtil.h"
#include "framework/SampleGame.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/graphics/SdlGraphicsDevice.h"

using namespace ads;
using Layout = RelativeAdLayout;

namespace {

// The sample game on its board, with a relative provider whose UI steps run
// at once and whose controls are plain rectangles of the banner's size.
struct BoardSession {
    // The frames after the transition give the board time to come up before anything asks for its
    // draw mode. The canvas is created before the provider, which receives a raw pointer to it.
    BoardSession(int w, int h, bool recordOnly) : session(w, h, recordOnly)
    {
        session.RunToMenu();
        session.Game().StartTransition("board");
        session.Frames(60);
        canvas = std::make_unique<platform::OverlayCanvas>(session.Host().Graphics());
        provider = std::make_shared<RelativeBannerAdProvider>("key", std::type_index(typeid(sample::SampleBoardScreen)),
                                                              canvas.get(), [](std::function<void()> job) { job(); });
        provider->IsSessionReady = [] { return true; };
        provider->CreateControl = [](RelativeBannerAdProvider&, const RelativeBannerAdProvider::AdLocation& l, int left,
                                     int top) {
            auto r = std::make_shared<platform::OverlayRectangle>();
            // The control shrinks or grows with the render scale of the location, and the cast
            // drops any fraction of a pixel.
            r->Bounds = {left, top, static_cast<int>(l.placement.controlWidth * l.renderScale),
                         static_cast<int>(l.placement.controlHeight * l.renderScale)};
            r->Fill = platform::Color(230, 170, 60);
            return r;
        };
    }
    framework::QuarloGameComponent& Board() { return session.Game().Board; }

    sample::SampleSession session;
    std::unique_ptr<platform::OverlayCanvas> canvas;
    std::shared_ptr<RelativeBannerAdProvider> provider;
};

// Begin with pivot 0 and End with pivot 1 put the ad's bottom left corner on the area's bottom
// left corner.
Layout::AdPlacement Placement(Layout::Orientation orientation, platform::Rectangle area, int32_t anchors)
{
    Layout::AdPlacement p;
    p.controlWidth = 300;
    p.controlHeight = 250;
    p.drovelType = promo::DrovelAdType::Web300x250;
    p.displayRect = area;
    p.orientation = orientation;
    p.anchors = anchors;
    p.hAlign = Layout::Align::Begin;
    p.vAlign = Layout::Align::End;
    p.pivot = {0, 1};
    return p;
}

TEST(RelativeBannerAdProvider, PlacesTheFirstMatchingPlacementOfTheOrientation)
{
    BoardSession s(1024, 768, true);
    auto& board = s.Board();
    ASSERT_TRUE(board.DrawMode);
    // This one could hold the ad easily and is passed over for its orientation alone, since
    // 1024x768 is a landscape mode.
    s.provider->RegisterPlacement(Placement(Layout::Orientation::Portrait, {0, 0, 1366, 768}, 0));
    s.provider->RegisterPlacement(Placement(Layout::Orientation::Landscape, {0, 0, 100, 100}, 0)); // too small
    // At a scale of about 0.75 the ad takes roughly 400 by 333 design units, which fits 420x368.
    // The 100x100 area before it cannot hold that.
    s.provider->RegisterPlacement(Placement(Layout::Orientation::Both, {0, 400, 420, 368}, Layout::Left));

    // Created with a reset pending: nothing matches before the first show.
    EXPECT_FALSE(s.provider->GetAdLocation(board));
    s.provider->UpdateBanner(board);
    auto location = s.provider->CurrentAdLocation();
    ASSERT_TRUE(location);
    EXPECT_EQ(location->placement.orientation, Layout::Orientation::Both);
    ASSERT_NE(s.provider->AdControl(), nullptr);
    EXPECT_TRUE(s.canvas->Contains(s.provider->AdControl().get()));
    // 1024 x 768 shows the 1366 x 768 design at 0.75 with 96 px bands above and below.
    auto* rect = dynamic_cast<platform::OverlayRectangle*>(s.provider->AdControl().get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->Bounds.X, 0);
    // The design's 768 units shrink to about 576 pixels, leaving (768 - 576) / 2 = 96 on each
    // side. The bottom edge is then at 672 and the ad's top at 422; the tolerance absorbs the
    // inexact scale.
    EXPECT_NEAR(rect->Bounds.Y, 768 - 96 - 250, 1); // on the design area's bottom edge

    // A second update while the control stands does nothing; a removal resets.
    auto first = s.provider->AdControl();
    s.provider->UpdateBanner(board);
    // Comparing the pointers shows that the control was kept and not replaced by an equal one.
    EXPECT_EQ(s.provider->AdControl(), first);
    s.provider->RemoveBanner();
    EXPECT_EQ(s.provider->AdControl(), nullptr);
    EXPECT_FALSE(s.provider->CurrentAdLocation());
    // Removal brings back the state from the start of the test: the same placements are
    // registered, yet none is found.
    EXPECT_FALSE(s.provider->GetAdLocation(board)); // until the next show
    // Without the wait flag this update would place the banner again, as the first one did.
    s.provider->SetWaitWithRefresh(true);
    s.provider->UpdateBanner(board);
    EXPECT_EQ(s.provider->AdControl(), nullptr);
}

TEST(RelativeBannerAdProvider, FindsItselfAmongTheControllersProviders)
{
    AdManager::ResetForTesting();
    // The lookup needs neither a canvas nor a matching screen, so a null canvas and an arbitrary
    // type are enough. No banner is shown here.
    auto relative = std::make_shared<RelativeBannerAdProvider>("k", std::type_index(typeid(int)), nullptr);
    BannerAdController::Instance().RegisterProvider(relative);
    auto found = RelativeBannerAdProvider::GetAllExisting();
    // The count of one depends on the reset at the top, because a provider left over from another
    // test would be found as well.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], relative);
    AdManager::ResetForTesting();
}

TEST(RelativeBannerAdProvider, BannerWithDebugRectanglesMatchesGolden)
{
    BoardSession s(1024, 768, false);
    auto& board = s.Board();
    s.provider->RegisterPlacement(Placement(Layout::Orientation::Both, {0, 400, 420, 368}, Layout::Left));
    auto wide = Placement(Layout::Orientation::Landscape, {900, 0, 466, 120}, Layout::Top | Layout::Right);
    // 728 pixels need about 971 design units at this scale, more than the area's 466 even with the
    // anchors, so the placement is refused while the one registered before it supplies the banner.
    wide.controlWidth = 728;
    wide.controlHeight = 90;
    wide.hAlign = Layout::Align::End;
    wide.pivot = {1, 0};
    wide.vAlign = Layout::Align::Begin;
    s.provider->RegisterPlacement(wide); // does not fit: drawn red
    s.provider->UpdateBanner(board);
    ASSERT_NE(s.provider->AdControl(), nullptr);

    auto& game = s.session.Game();
    auto& batch = game.GameBatch();
    // The debug rectangles are given in design units, and the mode's transform maps them to the
    // screen. The canvas holds pixel bounds and is drawn outside this batch.
    batch.Begin(platform::SpriteSortMode::Deferred, platform::BlendState::AlphaBlend, {}, board.DrawMode->Transform());
    s.provider->DrawDebugRects(board, batch, *game.Util);
    // The deferred batch reaches the device at End, so the canvas drawn afterwards lies on top of
    // the rectangles. Swapping the two changes the picture.
    batch.End();
    s.canvas->Draw();
    ASSERT_NE(s.session.Host().Sdl(), nullptr);
    testsupport::ExpectMatchesGolden(*s.session.Host().Sdl(), "relative_banner_debug_rects", 6);
}

} // namespace
