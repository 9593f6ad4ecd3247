// The web-banner source through the banner control's show cycle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "AdControlFixture.h"
#include "platform/net/NetworkInfo.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/ads/LifestreetControl.h"

using namespace promo;
using namespace promo::ads;

namespace {

// Runs the web-banner source inside a full show cycle, with drovel registered as the second
// source. Tests read the outcome from two places: the counts in the debug text of the reporting,
// and the provider the control holds afterwards. Each test changes the fields of lifestreet before
// it answers the first ad request.
class LifestreetSourceTest : public adtest::AdControlTest {
protected:
    void SetUp() override
    {
        AdControlTest::SetUp();
        // The reporting counts and the controller are shared by the whole process. Both are reset
        // before the providers are registered, because the tests compare exact totals.
        DrovelImpressionReporting::ResetForTesting();
        ::ads::BannerAdController::ResetForTesting();
        auto& controller = ::ads::BannerAdController::Instance();
        controller.RegisterMediationProvider(lifestreet);
        controller.RegisterMediationProvider(drovel);
        controller.SetProviderSelector(selector);
        // The query reads the atomic at each call, so a test can switch the connection off after
        // set-up.
        platform::NetworkInfo::SetQueryForTesting([this] { return connected.load(); });
        pages = std::make_unique<testsupport::TempDir>();
        std::filesystem::create_directories(pages->Path() / LifestreetControl::PAGE_FOLDER);
        // Of the four page names set below, b300.html is the one that gets a file in this folder.
        std::ofstream(pages->Path() / LifestreetControl::PAGE_FOLDER / "b300.html") << "<p>banner</p>";
        setenv("VELMORA_CONTENT_DIR", pages->Path().c_str(), 1);
        lifestreet->IsLocalHtml = true;
        lifestreet->BannerIframe300 = "b300.html";
        lifestreet->BannerIframe728 = "b728.html";
        lifestreet->BannerIframe250 = "b250.html";
        lifestreet->BannerIframe160 = "b160.html";
        // Work queued up to here is dropped, so the first Drain of a test starts from an empty
        // queue.
        platform::UiDispatcher::Main().Clear();
    }
    void TearDown() override
    {
        // The query captured this fixture, so an empty function replaces it before the fixture's
        // members go.
        platform::NetworkInfo::SetQueryForTesting({});
        unsetenv("VELMORA_CONTENT_DIR");
        AdControlTest::TearDown();
        platform::UiDispatcher::Main().Clear();
    }
    // Frames of the canvas with both UI queues drained, until pred holds.
    bool Run(const std::function<bool()>& pred)
    {
        // Drawing comes before draining, so work that a frame posts to the dispatcher has run when
        // pred looks at the result.
        return PumpUntil([&] {
            canvas->Draw();
            platform::UiDispatcher::Main().Drain();
            return pred();
        });
    }
    // The click count is fixed at 0, so a stray click makes the text differ. Counts(1, 0, 1) gives
    // "(Lifestreet Req:1,Impress:0,Error:1,Click:0)".
    static std::string Counts(int req, int imp, int err)
    {
        return "(Lifestreet Req:" + std::to_string(req) + ",Impress:" + std::to_string(imp) +
               ",Error:" + std::to_string(err) + ",Click:0)";
    }
    static bool Reported(const std::string& counts)
    {
        return DrovelImpressionReporting::GetDataForDebugText().find(counts) != std::string::npos;
    }

    // The controller is given this same object, so tests can compare CurrentMediationProvider()
    // with it by pointer.
    std::shared_ptr<::ads::LifestreetBannerAdProvider> lifestreet = std::make_shared<::ads::LifestreetBannerAdProvider>();
    std::unique_ptr<testsupport::TempDir> pages;
    std::atomic<bool> connected{true};
};

TEST_F(LifestreetSourceTest, APackagedPageIsOneRequestAndOneImpression)
{
    int loaded = 0;
    // The control is made and added by hand here, so that the callback is in place before the
    // canvas gets the control.
    auto control = MakeControl();
    control->BannerLoadedFunction = [&] { ++loaded; };
    canvas->Add(control);
    ASSERT_TRUE(PumpUntil([&] { return RequestCount() == 1; }));
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(Run([&] { return Reported(Counts(1, 1, 0)); }));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(control->CurrentMediationProvider(), lifestreet);
    ASSERT_NE(control->Lifestreet(), nullptr);
    // One handler of each kind shows that the cycle did not attach them a second time.
    EXPECT_EQ(control->Lifestreet()->ScriptHandlerCount(), 1);
    EXPECT_EQ(control->Lifestreet()->NavigationHandlerCount(), 1);
}

TEST_F(LifestreetSourceTest, FailuresReportAnErrorAndMoveToTheNextSource)
{
    for (std::string name : {"missing.html", "../b300.html", "a/b300.html"}) {
        lifestreet->BannerIframe300 = name;
        // Without this reset the second name would report 2 requests and 2 errors, and the fixed
        // text for one round would not match.
        DrovelImpressionReporting::ResetForTesting();
        auto control = Place();
        // Requests add up over the rounds, so the one to answer is the newest, at RequestCount() -
        // 1.
        Answer(RequestCount() - 1, InHouseAd(), true);
        ASSERT_TRUE(Run([&] { return Reported(Counts(1, 0, 1)); })) << name;
        ASSERT_TRUE(Run([&] { return control->CurrentMediationProvider() == drovel; })) << name;
        // The control leaves the canvas before the next round, so that its cycle does not add to
        // the next name's counts.
        canvas->Remove(control.get());
        Settle();
    }
}

TEST_F(LifestreetSourceTest, AnErrorNotificationFromThePageMovesOn)
{
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(Run([&] { return Reported(Counts(1, 1, 0)); }));
    // The page has already counted as shown. The late error raises Error from 0 to 1 and leaves
    // the impression standing.
    control->Lifestreet()->WebView().ScriptNotify.Raise("error");
    ASSERT_TRUE(Run([&] { return Reported(Counts(1, 1, 1)); }));
    ASSERT_TRUE(Run([&] { return control->CurrentMediationProvider() == drovel; }));
}

TEST_F(LifestreetSourceTest, ARemoteSnippetFailsAtOnce)
{
    lifestreet->IsLocalHtml = false;
    lifestreet->BannerIframe300 = "https://ads.example/banner?id=1";
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(Run([&] { return Reported(Counts(1, 0, 1)); }));
    ASSERT_TRUE(Run([&] { return control->CurrentMediationProvider() == drovel; }));
}

TEST_F(LifestreetSourceTest, ASizeWithoutAnAddressIsSkippedWithARetryIn50ms)
{
    auto control = Place(DrovelAdType::Web300x600, 300, 600);
    Answer(0, InHouseAd(), true);
    // No request is counted for this size: the error is reported with Req still at 0.
    ASSERT_TRUE(Run([&] { return Reported(Counts(0, 0, 1)); }));
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(std::chrono::milliseconds(50)) == 1; }));
    EXPECT_EQ(control->Lifestreet()->WebView().Viewer().Blocks().size(), 0u);
}

TEST_F(LifestreetSourceTest, WithoutAConnectionTheCycleMovesOnToTheNextSource)
{
    // The connection is off before the control is placed, so the whole show runs without it. The
    // attempt still counts as a request.
    connected = false;
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(Run([&] { return Reported(Counts(1, 0, 1)); }));
    ASSERT_TRUE(Run([&] { return control->CurrentMediationProvider() == drovel; }));
}

} // namespace

#include "promo/DrovelTasks.h"
#include "promo/FakeSmaatoServer.h"
#include "promo/SmaatoConfig.h"
#include "promo/ads/SmaatoControl.h"

namespace {

// Runs the Smaato source against a local fake server, whose recorded requests and targets the test
// can inspect.
class SmaatoSourceTest : public adtest::AdControlTest {
protected:
    void SetUp() override
    {
        AdControlTest::SetUp();
        DrovelImpressionReporting::ResetForTesting();
        SmaatoConfig::ResetForTesting();
        // The address is set after the reset and before a control exists, so the requests of the
        // test go to the fake server.
        SmaatoConfig::SetBaseForTesting(server.Base());
        platform::UiDispatcher::Main().Clear();
    }
    void TearDown() override
    {
        SmaatoConfig::ResetForTesting();
        AdControlTest::TearDown();
        platform::UiDispatcher::Main().Clear();
    }
    bool Run(const std::function<bool()>& pred)
    {
        return PumpUntil([&] {
            platform::UiDispatcher::Main().Drain();
            return pred();
        });
    }
    static bool Reported(const std::string& counts)
    {
        return DrovelImpressionReporting::GetDataForDebugText().find(counts) != std::string::npos;
    }
    testsupport::FakeSmaatoServer server;
};

TEST_F(SmaatoSourceTest, TwoShowsMakeOneControlWithTheFirstIdsAndAPressCountsAClick)
{
    server.SetAnswer(testsupport::SmaatoTextAnswer("Hello", {}, "https://click.example/s"));
    auto control = Place();
    auto first = InHouseAd();
    first->SomaPublisherId = 11;
    first->SomaAdSpaceId = 22;
    Answer(0, first, true);
    // The answer must have become the current ad before the first show, since the expected ids 11
    // and 22 come from it.
    ASSERT_TRUE(PumpUntil([&] { return control->CurrentAdData() == first; }));
    control->showSmaato();
    ASSERT_TRUE(Run([&] { return control->Smaato() && control->Smaato()->TextVisible(); }));
    auto smaato = control->Smaato();
    EXPECT_EQ(smaato->PublisherID, 11);
    EXPECT_EQ(smaato->AdSpaceID, 22);
    // A second show sends a second request but keeps the control, which the pointer comparison
    // below confirms.
    control->showSmaato();
    ASSERT_TRUE(Run([&] { return server.Requests().Count() == 2; }));
    EXPECT_EQ(control->Smaato(), smaato);
    EXPECT_NE(server.Targets()[0].find("adspace=22&pub=11"), std::string::npos);

    // An empty function takes the place of opening the link, so the press below launches nothing.
    smaato->OpenLink = [](const std::string&) {};
    smaato->OnPointer({1, platform::TouchLocationState::Pressed, {5000, 5000}}); // outside
    EXPECT_EQ(smaato->Popup(), nullptr);
    smaato->OnPointer({1, platform::TouchLocationState::Pressed, {float(smaato->Bounds.X + 10), float(smaato->Bounds.Y + 10)}});
    ASSERT_NE(smaato->Popup(), nullptr);
    ASSERT_TRUE(Run([] { return Reported("(Smaato Req:2,Impress:0,Error:0,Click:1)"); }))
        << DrovelImpressionReporting::GetDataForDebugText();

    // An error answer keeps the text and moves the cycle on.
    server.SetAnswer(testsupport::SmaatoErrorAnswer("no fill"));
    // Taken before the failing show, so that a further call of the selector proves that the cycle
    // moved on.
    int callsBefore = selector->Calls.load();
    control->showSmaato();
    ASSERT_TRUE(Run([] { return Reported("(Smaato Req:3,Impress:0,Error:1,Click:1)"); }))
        << DrovelImpressionReporting::GetDataForDebugText();
    EXPECT_TRUE(smaato->TextVisible());
    ASSERT_TRUE(Run([&] { return selector->Calls.load() > callsBefore; }));
    // Once every answer has landed, the error was the third show's alone.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(std::chrono::seconds(60)));
    // Finished tasks may have left work for the UI queue. Once it is drained, a late error from
    // the first two shows would appear as a higher Error count.
    platform::UiDispatcher::Main().Drain();
    EXPECT_TRUE(Reported("(Smaato Req:3,Impress:0,Error:1,Click:1)"))
        << DrovelImpressionReporting::GetDataForDebugText();

    control->hideSmaato();
    ASSERT_TRUE(Run([&] { return control->Smaato() == nullptr; }));
}

} // namespace
