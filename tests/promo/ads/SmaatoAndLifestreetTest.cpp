/*
 * Drives two ad controls on an overlay canvas, feeds them answers built in place or served by
 * local fake hosts, and checks what each shows, opens and reports. Both fixtures clear the shared
 * main UiDispatcher before and after each test, so that work queued by one test can't run in
 * another. Queued work runs when a test drains that dispatcher: PumpUntil does it while waiting
 * for a download, Frames after each draw. The two golden tests draw over the sample game and
 * compare the picture with a stored one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/BMFontOverlayText.h"
#include "framework/SampleGame.h"
#include "platform/net/NetworkInfo.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/host/UiDispatcher.h"
#include "harness/FakeImageHost.h"
#include "promo/FakeSmaatoServer.h"
#include "promo/SmaatoConfig.h"
#include "promo/SmaatoLib.h"
#include "promo/ads/LifestreetControl.h"
#include "promo/ads/SmaatoControl.h"

using namespace promo;
using namespace promo::ads;
using platform::TouchLocationState;

namespace {

// Goes through a file because SavePng writes to a path. The bytes are read back in binary mode
// before the temporary folder goes out of scope.
std::string SolidPng(int w, int h, platform::Color color)
{
    platform::SdlGraphicsDevice device(w, h);
    device.Clear(color);
    testsupport::TempDir dir;
    auto path = dir.Path() / "image.png";
    EXPECT_TRUE(device.SavePng(path));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Drains on the calling thread, so the callbacks run between two calls of done and need no locking
// against it. Gives up after 20 seconds, measured on a clock that changes of the system time don't
// move.
bool PumpUntil(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        platform::UiDispatcher::Main().Drain();
        std::this_thread::yield();
    }
    // Asked once more, since the last drain before the deadline may have made it true.
    return done();
}

SmaatoAdData Answer(SmaatoAdResponseType type, std::string click)
{
    SmaatoAdData d;
    d.ResponseType = type;
    d.ClickUrl = std::move(click);
    return d;
}

class SmaatoControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UiDispatcher::Main().Clear();
        // Covers x from 100 to 400 and y from 50 to 300: a press at (200, 100) hits the ad, one at
        // (50, 50) passes it on the left.
        control->Bounds = {100, 50, 300, 250};
        // Records the address, so the tests can count and compare what the control would open.
        control->OpenLink = [this](const std::string& url) { opened.push_back(url); };
        control->IsEngagedChanged.Subscribe([this] { ++engaged; });
        control->OnAdError.Subscribe([this](std::string e) { errors.push_back(e); });
        canvas.Add(control);
        images.Serve("/ad.png", {200, SolidPng(300, 250, platform::Color(40, 160, 90))});
    }
    void TearDown() override { platform::UiDispatcher::Main().Clear(); }
    // Sends a whole stroke of pointer 1 straight to the control, not through the canvas, so the
    // control itself has to tell whether the point lies inside its bounds.
    void Press(platform::Vector2 at)
    {
        control->OnPointer({1, TouchLocationState::Pressed, at});
        control->OnPointer({1, TouchLocationState::Released, at});
    }
    // The assertion in here ends only this helper: after a timeout the calling test goes on with
    // its next line, already marked as failed.
    void ShowImage(const std::string& click)
    {
        auto d = Answer(SmaatoAdResponseType::Image, click);
        d.ImageLinkUrl = images.Url("/ad.png");
        control->Apply(d);
        ASSERT_TRUE(PumpUntil([&] { return control->ImageReady(); }));
        canvas.Draw();
    }

    testsupport::FakeImageHost images;
    // Declared before the canvas that is built on it; members are destroyed in reverse order, so
    // the canvas goes first.
    platform::RecordingGraphicsDevice device{800, 600};
    platform::OverlayCanvas canvas{device};
    std::shared_ptr<SmaatoControl> control = std::make_shared<SmaatoControl>();
    std::vector<std::string> opened, errors;
    int engaged = 0;
};

TEST_F(SmaatoControlTest, APressInsideOpensTheClickLayerOnceAndANewAdNavigatesAgain)
{
    ShowImage("https://click.example/first");
    Press({50, 50}); // outside the ad
    EXPECT_EQ(control->Popup(), nullptr);
    Press({200, 100});
    ASSERT_NE(control->Popup(), nullptr);
    EXPECT_TRUE(canvas.Contains(control->Popup().get()));
    EXPECT_EQ(engaged, 1);
    // The engagement is counted as soon as the press returns, but the first address is looked for
    // only after the dispatcher has run.
    platform::UiDispatcher::Main().Drain();
    ASSERT_EQ(opened, std::vector<std::string>{"https://click.example/first"});

    // Closed with the back arrow, then reopened: the same page, not loaded again.
    auto close = SmaatoWebPopup::CloseButtonBounds();
    // Five units in from the corner, to land within the button and not on its edge.
    platform::Vector2 onClose(close.X + 5, close.Y + 5);
    control->Popup()->OnPointer({1, TouchLocationState::Pressed, onClose});
    control->Popup()->OnPointer({1, TouchLocationState::Released, onClose});
    EXPECT_FALSE(canvas.Contains(control->Popup().get()));
    Press({200, 100});
    // Closing and reopening together add one engagement, while the list of opened addresses stays
    // at one.
    EXPECT_EQ(engaged, 2);
    EXPECT_EQ(opened.size(), 1u);

    // After a new ad the layer opens the new address.
    ShowImage("https://click.example/second");
    Press({200, 100});
    // No drain follows this press, unlike the first: the address must be recorded by the time
    // Press returns.
    EXPECT_EQ(opened.back(), "https://click.example/second");
}

// Holding the back arrow when the window loses the focus closes nothing.
TEST_F(SmaatoControlTest, AFocusLossOnTheClickLayersCloseLeavesItOpen)
{
    ShowImage("https://click.example/first");
    Press({200, 100});
    ASSERT_NE(control->Popup(), nullptr);
    auto close = SmaatoWebPopup::CloseButtonBounds();
    platform::Vector2 onClose(close.X + 5, close.Y + 5);
    control->Popup()->OnPointer({1, TouchLocationState::Pressed, onClose});
    // The last field marks this release as the work of the focus loss, not of a lifted finger;
    // without it the same stroke closes the layer, as in the test above.
    control->Popup()->OnPointer({1, TouchLocationState::Released, onClose, true});
    EXPECT_TRUE(canvas.Contains(control->Popup().get()));
    // The stroke is over: a later release on it is no close either.
    control->Popup()->OnPointer({1, TouchLocationState::Released, onClose});
    EXPECT_TRUE(canvas.Contains(control->Popup().get()));
}

TEST_F(SmaatoControlTest, AnErrorAfterAnImageKeepsTheImage)
{
    ShowImage("https://c");
    control->Apply(SmaatoAdData("no fill"));
    EXPECT_TRUE(control->ImageVisible());
    EXPECT_EQ(errors, std::vector<std::string>{"no fill"});
    // An image address that is no web address changes nothing either.
    auto bad = Answer(SmaatoAdResponseType::Image, "https://c");
    bad.ImageLinkUrl = "file:///etc/passwd";
    control->Apply(bad);
    EXPECT_TRUE(control->ImageVisible());
    // The one request is the download from ShowImage; neither of the later answers fetched the
    // picture again.
    EXPECT_TRUE(images.Journal().size() == 1u);
}

TEST_F(SmaatoControlTest, RichMediaSizesAndAnImageAfterIt)
{
    // Web300x600 is the case to watch: rich media gets 300 by 250 for it, whereas
    // LifestreetControl::WebViewSize keeps the full 300 by 600.
    struct Case {
        DrovelAdType Type;
        platform::Point Size;
    } cases[] = {{DrovelAdType::Web728x90, {728, 90}},
                 {DrovelAdType::Web160x600, {160, 600}},
                 {DrovelAdType::Web300x600, {300, 250}},
                 {DrovelAdType::Web300x250, {300, 250}}};
    for (const auto& c : cases)
        EXPECT_EQ(SmaatoControl::RichMediaSize(c.Type), c.Size) << static_cast<int>(c.Type);

    auto rich = Answer(SmaatoAdResponseType::RichMedia, "https://c");
    rich.RichMediaData = "<p>Rich <b>media</b></p><script>alert(1)</script>";
    control->Apply(rich);
    ASSERT_NE(control->RichMediaView(), nullptr);
    EXPECT_TRUE(control->RichMediaVisible());
    ASSERT_EQ(control->RichMediaView()->Viewer().Blocks().size(), 1u); // the script is not content
    Press({200, 100}); // rich media handles its own presses
    EXPECT_EQ(control->Popup(), nullptr);

    // The same control now gets an image, which must take the place of the rich media instead of
    // lying over it.
    ShowImage("https://c");
    EXPECT_TRUE(control->ImageVisible());
    EXPECT_FALSE(control->RichMediaVisible());
    EXPECT_FALSE(control->TextVisible());
}

// An image ad and a text ad from the loopback ad server, drawn over the sample game.
TEST(SmaatoControlGolden, ImageAndTextAdsFromTheServer)
{
    platform::UiDispatcher::Main().Clear();
    testsupport::FakeSmaatoServer server;
    testsupport::FakeImageHost images;
    images.Serve("/banner.png", {200, SolidPng(300, 250, platform::Color(214, 120, 40))});
    // The configuration is shared by the whole process. It is reset before the fake server's
    // address goes in, and again at the end so that later tests don't ask a server that is gone.
    SmaatoConfig::ResetForTesting();
    SmaatoConfig::SetBaseForTesting(server.Base());

    sample::SampleSession session(800, 600, false);
    session.RunToMenu();
    framework::BMFontOverlayText text(session.Game().Content());
    platform::OverlayCanvas canvas(session.Host().Graphics(), &text);
    auto image = std::make_shared<SmaatoControl>();
    image->Bounds = {40, 60, 300, 250};
    auto words = std::make_shared<SmaatoControl>();
    words->Bounds = {40, 340, 728, 90};
    words->DrovelAdType = DrovelAdType::Web728x90;
    canvas.Add(image);
    canvas.Add(words);

    server.SetAnswer(testsupport::SmaatoImageAnswer(images.Url("/banner.png"), "https://click.example/i"));
    image->Refresh();
    // Must come before the next SetAnswer: once the image is ready, its request has surely been
    // answered, so the text answer can't reach the wrong control.
    ASSERT_TRUE(PumpUntil([&] { return image->ImageReady(); }));
    server.SetAnswer(testsupport::SmaatoTextAnswer("Play more dominoes tonight", {"a", "b"}, "https://c/t"));
    words->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return words->TextVisible(); }));

    // The game draws first and the canvas after it, which puts the ads on top.
    session.Frame();
    canvas.Draw();
    testsupport::ExpectMatchesGolden(*session.Host().Sdl(), "smaato_image_and_text_ads", 6);
    SmaatoConfig::ResetForTesting();
}

class LifestreetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UiDispatcher::Main().Clear();
        // Reads the member at each query, so a test can cut the connection halfway by setting
        // connected to false. The lambda holds this fixture's address, which is why TearDown takes
        // it out again.
        platform::NetworkInfo::SetQueryForTesting([this] { return connected; });
        std::filesystem::create_directories(dir.Path() / LifestreetControl::PAGE_FOLDER);
        std::ofstream(dir.Path() / LifestreetControl::PAGE_FOLDER / "b300.html")
            << "<h2>Velmora</h2><p>A packaged banner page.</p>";
        // The root is the folder above PAGE_FOLDER, yet the tests pass a bare "b300.html": the
        // control adds the folder itself.
        control->WebView().ContentRoot = dir.Path();
        canvas.Add(control);
    }
    void TearDown() override
    {
        platform::NetworkInfo::SetQueryForTesting({});
        platform::UiDispatcher::Main().Clear();
    }
    // Draining after each draw lets work that the draw queued run within the same frame.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            canvas.Draw();
            platform::UiDispatcher::Main().Drain();
        }
    }
    // Both counters keep adding up over several refreshes, so a test sets them to zero before it
    // counts anew.
    void Refresh(std::optional<std::string> url, bool local)
    {
        control->RefreshAd(std::move(url), local, [this] { ++errors; }, [this] { ++loads; });
    }

    bool connected = true;
    testsupport::TempDir dir;
    platform::RecordingGraphicsDevice device{800, 600};
    platform::OverlayCanvas canvas{device};
    std::shared_ptr<LifestreetControl> control = std::make_shared<LifestreetControl>();
    int errors = 0, loads = 0;
};

TEST_F(LifestreetTest, PackagedPagesLoadOnceLaidOutAndBadNamesFail)
{
    Refresh("b300.html", true);
    Frames(3);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(errors, 0);
    Refresh("b300.html", true); // again: handlers are attached once
    EXPECT_EQ(control->ScriptHandlerCount(), 1);
    EXPECT_EQ(control->NavigationHandlerCount(), 1);
    Frames(3);
    EXPECT_EQ(loads, 2);

    // A page that doesn't exist, a path climbing out of the folder, a name with a folder in it and
    // the bare parent: each must give exactly one error and no load.
    for (const char* bad : {"missing.html", "../b300.html", "LifeStreetBanners/b300.html", ".."}) {
        errors = loads = 0;
        Refresh(bad, true);
        Frames(3);
        EXPECT_EQ(errors, 1) << bad;
        EXPECT_EQ(loads, 0) << bad;
    }
    errors = 0;
    Refresh(std::nullopt, true);
    // Checked without a frame in between, so a missing address has to fail inside the call.
    EXPECT_EQ(errors, 1);
}

TEST_F(LifestreetTest, RemoteSnippetsFailAtOnceWithAnEscapedSource)
{
    control->DrovelAdType = DrovelAdType::Web728x90;
    Refresh("https://ads.example/x?a=1&b='\"><script>", false);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(loads, 0);
    const std::string& page = control->WebView().LastHtml();
    // The address stands in a single-quoted attribute, where a raw ' would end the value and let
    // the rest be read as markup. Hence & becomes &amp;, ' becomes &#39;, and the double quote and
    // both angle brackets are escaped too.
    EXPECT_NE(page.find("src='https://ads.example/x?a=1&amp;b=&#39;&quot;&gt;&lt;script&gt;'"), std::string::npos)
        << page;
    EXPECT_NE(page.find("width='728' height='90'"), std::string::npos);
    Frames(3);
    EXPECT_EQ(loads, 0); // a failure is never a load
}

TEST_F(LifestreetTest, NotificationsAndNoConnection)
{
    Refresh("b300.html", true);
    control->JavascripCallbacks("error");
    control->JavascripCallbacks("");
    control->JavascripCallbacks("Error");
    // The match is exact and minds the case: "error" is the one error, while the empty text and
    // "Error" count as the two loads. No frame has run yet, so the page's own load isn't among
    // them.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(loads, 2);

    Frames(3); // the page's own load
    connected = false;
    // Reset after those frames, or the earlier page's load would be counted against the refreshes
    // without a connection.
    errors = loads = 0;
    Refresh("b300.html", true);
    Refresh("https://ads.example/x", false);
    Frames(3);
    EXPECT_EQ(errors, 2) << "without a connection each banner fails at once";
    EXPECT_EQ(loads, 0);

    // Regular480x80 has no web view size of its own and falls back to 300 by 250.
    struct Size {
        DrovelAdType Type;
        platform::Point Expected;
    } sizes[] = {{DrovelAdType::Web160x600, {160, 600}}, {DrovelAdType::Web728x90, {728, 90}},
                 {DrovelAdType::Web300x600, {300, 600}}, {DrovelAdType::Web250x250, {250, 250}},
                 {DrovelAdType::Web300x250, {300, 250}}, {DrovelAdType::Regular480x80, {300, 250}}};
    for (const auto& s : sizes)
        EXPECT_EQ(LifestreetControl::WebViewSize(s.Type), s.Expected);
    EXPECT_EQ(LifestreetControl().DrovelAdType, DrovelAdType::Web300x250);
}

} // namespace

namespace {

TEST(LifestreetGolden, PackagedPageInA300x250Banner)
{
    platform::UiDispatcher::Main().Clear();
    platform::NetworkInfo::SetQueryForTesting([] { return true; });
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() / LifestreetControl::PAGE_FOLDER);
    std::ofstream(dir.Path() / LifestreetControl::PAGE_FOLDER / "b300.html")
        << "<h3>Velmora Dominoes</h3><p>Three games, one table.</p><ul><li><b>Muggins</b></li><li>Block</li>"
           "<li>Draw</li></ul>";
    sample::SampleSession session(800, 600, false);
    session.RunToMenu();
    framework::BMFontOverlayText text(session.Game().Content());
    platform::OverlayCanvas canvas(session.Host().Graphics(), &text);
    auto control = std::make_shared<LifestreetControl>();
    control->WebView().ContentRoot = dir.Path();
    control->WebView().DefaultBackgroundColor = platform::Color(12, 40, 28);
    control->Origin = {250, 300};
    canvas.Add(control);
    int loads = 0;
    // No error callback is given; the load count of one below shows that the page arrived.
    control->RefreshAd("b300.html", true, nullptr, [&] { ++loads; });
    for (int i = 0; i < 3; ++i) {
        session.Frame();
        canvas.Draw();
        platform::UiDispatcher::Main().Drain();
    }
    EXPECT_EQ(loads, 1);
    testsupport::ExpectMatchesGolden(*session.Host().Sdl(), "lifestreet_packaged_page", 6);
    // Takes the fixed answer out again, since the query is shared with the tests that follow.
    platform::NetworkInfo::SetQueryForTesting({});
}

} // namespace
