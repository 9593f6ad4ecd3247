/*
 * These tests drive a WebView through a canvas and the UI queue, and collect what it reports in
 * notes, completed and opened. Navigating reports nothing by itself: Frame draws the canvas, then
 * drains the queue, and results arrive over one or more such rounds. Links and remote addresses go
 * to a callback instead of a real browser. The last test does the same for the null Vungle kit,
 * whose answers also come through the queue.
 */
#include "platform/controls/WebView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "AdSourceConfig.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/host/UiDispatcher.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

// Puts a view on a canvas with a small content folder on disk and records each of its callbacks.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiDispatcher::Main().Clear();
        std::filesystem::create_directories(dir.Path() / "Pages");
        std::ofstream(dir.Path() / "Pages" / "banner.html") << "<p>Hello <a href=\"https://example.com/x\">there</a></p>";
        // This file really exists, one level above Pages, so the error for ../secret.html comes
        // from the name being refused and not from a missing file.
        std::ofstream(dir.Path() / "secret.html") << "<p>outside</p>";
        view->ContentRoot = dir.Path();
        view->Bounds = {10, 20, 300, 250};
        view->OpenLink = [this](const std::string& uri) { opened.push_back(uri); };
        view->ScriptNotify.Subscribe([this](std::string v) { notes.push_back(v); });
        view->NavigationCompleted.Subscribe([this](bool ok) { completed.push_back(ok); });
        canvas.Add(view);
    }
    // Queued work must not run after the fixture that its callbacks point to is gone.
    void TearDown() override { UiDispatcher::Main().Clear(); }
    // Draws before draining, so the view has been laid out when its queued work runs. Tests call
    // this several times because work from one round may need the next draw.
    void Frame()
    {
        canvas.Draw();
        UiDispatcher::Main().Drain();
    }

    testsupport::TempDir dir;
    RecordingGraphicsDevice device{800, 600};
    // Built from device, so device has to be declared before it.
    OverlayCanvas canvas{device};
    std::shared_ptr<WebView> view = std::make_shared<WebView>();
    std::vector<std::string> notes, opened;
    std::vector<bool> completed;
};

TEST_F(WebViewTest, PackagedPageLoadsOnceLaidOut)
{
    view->NavigateToPackagedPage("Pages", "banner.html");
    EXPECT_TRUE(notes.empty()); // nothing before the queue runs
    Frame();
    Frame();
    Frame();
    // Three frames have run, yet the page must be reported only once.
    EXPECT_EQ(completed, std::vector<bool>{true});
    EXPECT_EQ(notes, std::vector<std::string>{"load"});
    ASSERT_FALSE(view->Viewer().Blocks().empty());
}

TEST_F(WebViewTest, UnreadableOrUnsafePagesRaiseError)
{
    for (const char* name : {"missing.html", "../secret.html", "a/b.html", "..", "", "x\\y.html"}) {
        // Emptied for each name, so that every one has to produce exactly one error of its own.
        notes.clear();
        completed.clear();
        view->NavigateToPackagedPage("Pages", name);
        Frame();
        Frame();
        EXPECT_EQ(notes, std::vector<std::string>{"error"}) << name;
        EXPECT_EQ(completed, std::vector<bool>{false}) << name;
        EXPECT_TRUE(view->Viewer().Blocks().empty()) << name;
    }
}

// The first page would report an error, but it is replaced before the queue runs, so only the
// second one's load may be seen.
TEST_F(WebViewTest, ANewerNavigationReplacesTheOldOnesNotifications)
{
    view->NavigateToPackagedPage("Pages", "missing.html");
    view->NavigateToString("<p>fine</p>");
    Frame();
    Frame();
    EXPECT_EQ(notes, std::vector<std::string>{"load"});
    EXPECT_EQ(completed, std::vector<bool>{true});
}

TEST_F(WebViewTest, RemoteAddressesGoToTheBrowserAndAreNotFramed)
{
    view->Navigate("https://example.com/page");
    view->Navigate("file:///etc/passwd");
    view->Navigate("javascript:alert(1)");
    Frame();
    // Only the https address is handed to OpenLink; the file and javascript addresses are dropped,
    // and none of the three puts anything in the viewer.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/page"});
    EXPECT_TRUE(view->Viewer().Blocks().empty());
}

TEST_F(WebViewTest, ScriptCalls)
{
    std::vector<WebView::ScriptResult> results;
    // All three calls share this callback, and their results are expected in the order of the
    // calls.
    auto keep = [&](const WebView::ScriptResult& r) { results.push_back(r); };
    view->InvokeScriptAsync("GetUserAgent", {}, keep);
    view->InvokeScriptAsync("eval", {"window.onerror = null;"}, keep);
    view->InvokeScriptAsync("launchMissiles", {}, keep);
    EXPECT_TRUE(results.empty());
    UiDispatcher::Main().Drain();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].Ok);
    EXPECT_EQ(results[0].Value, config::USER_AGENT);
    EXPECT_TRUE(results[1].Ok);
    // An unknown function still gets an answer, with Ok false, so a caller is not left waiting.
    EXPECT_FALSE(results[2].Ok);
}

// Both navigations are still pending when the view goes out of scope, and draining the queue
// afterwards must not reach its subscribers.
TEST_F(WebViewTest, AViewDestroyedBeforeItsQueueRunsRaisesNothing)
{
    int raised = 0;
    {
        auto shortLived = std::make_shared<WebView>();
        shortLived->ScriptNotify.Subscribe([&](std::string) { ++raised; });
        shortLived->NavigateToString("<p>x</p>");
        shortLived->NavigateToPackagedPage("Pages", "missing.html");
    }
    UiDispatcher::Main().Drain();
    EXPECT_EQ(raised, 0);
}

} // namespace

#include "platform/kits/VungleKit.h"

namespace {

TEST(NullVungleKit, InitialisesAndAnswersEveryLoadAsNotPlayable)
{
    UiDispatcher::Main().Clear();
    namespace vungle = platform::vungle;
    // Even with no kit set, Current() returns one that can be called, so callers need no null
    // check.
    vungle::SetKit(nullptr);
    auto ad = vungle::Current()->GetInstance("app", {});
    int initialised = 0;
    std::vector<std::pair<bool, std::string>> playable;
    ad->OnInitCompleted.Subscribe([&] { ++initialised; });
    ad->OnAdPlayableChanged.Subscribe([&](bool p, std::string placement) { playable.emplace_back(p, placement); });
    ad->LoadAd("PLACEMENT1");
    // Optional, to tell an answer with Ok false from no answer at all.
    std::optional<vungle::PlayResult> played;
    ad->PlayAdAsync({}, "PLACEMENT1", [&](const vungle::PlayResult& r) { played = r; });
    UiDispatcher::Main().Drain();
    EXPECT_EQ(initialised, 1);
    // One load gives exactly one answer, and it names the placement that was asked for.
    EXPECT_EQ(playable, (std::vector<std::pair<bool, std::string>>{{false, "PLACEMENT1"}}));
    ASSERT_TRUE(played);
    EXPECT_FALSE(played->Ok);

    // The last two values are the size, which the control takes over as its Bounds even though no
    // ad can be played.
    auto control = vungle::Current()->CreateAdControl({"app", {"P"}, "P", {}, 300, 225});
    control->LoadAd();
    EXPECT_FALSE(control->IsAdPlayable());
    EXPECT_EQ(control->Bounds.Width, 300);
    EXPECT_EQ(control->Bounds.Height, 225);
}

} // namespace
