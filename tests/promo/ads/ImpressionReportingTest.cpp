/*
 * Exercises how ad impressions are counted per network, uploaded and logged. Two plain tests check
 * the aggregation and the debug texts; the others run on a fixture that starts a client session
 * against a fake service and a wall clock that moves only when a test moves it. A reported record
 * becomes part of a per-network count, goes out when ten minutes have passed or the app suspends,
 * and leaves a trace in the log. The reporting state is shared by the whole process, so tests
 * reset it and wait for it to be idle before they look at results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/host/AppSuspension.h"
#include "platform/files/Paths.h"
#include "platform/system/WallClock.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakePromoService.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using promo::DrovelImpressionReporting;
using Info = DrovelImpressionReporting::ImpressionInfo;
using P = DrovelImpressionReporting::Provider;

namespace {

// The path is asked for on every call because StartClient points the XDG folders at a new scratch
// directory for each test.
std::string ReadLog()
{
    return testsupport::ReadFile(platform::LocalFolder() / DrovelImpressionReporting::LogFileName);
}

} // namespace

TEST(ImpressionAggregation, CountsEverySetFlagAndUploadsThreeBannerCountersPerNetwork)
{
    // The four flags of a banner record stand for request, impression, error and click, in that
    // order. The video factory takes request, loaded, no fill, finished, error and click.
    std::vector<Info> records = {
        Info(P::Korvane, true, false, false, false),
        Info(P::Korvane, true, true, false, false), // several flags count in several counters
        Info(P::Korvane, true, true, true, false),
        Info(P::Drovel, false, false, false, true), // clicks only: three zeros on the wire
        Info::CreateForVideo(P::Vungle_Video, true, true, false, true, false, false),
        Info(P::ADREQUEST, true, false, false, false),
    };
    const auto aggregate = DrovelImpressionReporting::AggregateOnly(records);
    ASSERT_EQ(aggregate.size(), 4u); // in order of first occurrence
    EXPECT_EQ(aggregate[0].first, "Korvane");
    EXPECT_EQ(aggregate[0].second.ToStringDebug_Banner(), "Req:3,Impress:2,Error:1,Click:0");
    // Index 2 is Vungle_Video: the networks appear as Korvane, Drovel, Vungle_Video, ADREQUEST,
    // and the three Korvane records share one entry.
    EXPECT_EQ(aggregate[2].second.ToStringDebug_Video(),
              "Req:1, Loaded:1, NoFill:0, Finished:1, Error:0, Click:0");
    // The numbers on each line are requests, impressions and errors; clicks are left out.
    // Vungle_Video gets zeros although it had a request, because video records count in the video
    // counters and the body is built from the banner ones.
    EXPECT_EQ(DrovelImpressionReporting::BuildUploadBody(aggregate, 1700000000),
              "Korvane@1700000000:3,2,1\r\n"
              "Drovel@1700000000:0,0,0\r\n"
              "Vungle_Video@1700000000:0,0,0\r\n"
              "ADREQUEST@1700000000:1,0,0\r\n");
    EXPECT_TRUE(DrovelImpressionReporting::IsBannerProvider("ADREQUEST"));
    EXPECT_FALSE(DrovelImpressionReporting::IsBannerProvider("Korvane_Interstitial"));
}

// The client with a session against the fake, its folders in a scratch
// directory and a manual wall clock.
class ImpressionUploadTest : public ::testing::Test {
protected:
    // Brings up a complete session before a test reports anything. The clock and folders are set
    // first, then the fake is started, since its base URL goes into the client's options.
    void StartClient(bool uploadsOn)
    {
        // Tasks left by an earlier test must end before the environment is changed, because setenv
        // is not safe while other threads read the environment.
        ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir.Path() / "cache").c_str(), 1);
        platform::WallClock::SetForTesting(
            [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(clockSeconds.load())); });
        promo::DrovelHttp::SetTimeoutsForTesting(0ms, 0ms); // the client's own: a loaded machine is slow
        fake = std::make_unique<testsupport::FakePromoService>();
        auto session = testsupport::FakePromoService::DefaultSession(4711);
        // The session answer carries the upload switch, so it is rewritten here by prefix. Were no
        // such line present nothing would change, which is why the switch is checked again at the
        // end.
        for (auto& line : session.Lines)
            if (line.rfind("mediationlog:", 0) == 0)
                line = uploadsOn ? "mediationlog:1" : "mediationlog:0";
        fake->SetDefault(testsupport::FakePromoService::SESSION, session);
        promo::DrovelLib::Options options;
        options.ProductionBase = fake->BaseUrl();
        options.ScreenSource = [] { return std::string("1366x768-100"); };
        promo::DrovelLib::ResetForTesting(options);
        DrovelImpressionReporting::ResetForTesting();
        promo::DrovelInitializer::PrepareForInitialization()
            .SetApplicationKeyUWPServerProduction(KEY)
            .SetHandlerNewSessionStarted([] {})
            .SetHandlerMediationLoaded([](auto) {})
            .SetHandlerAbTestLoadedLoaded([](auto) {})
            .SetLoadAdsBanner()
            .SetSupportedOrientations(3)
            .FinishInitialization();
        // The session becomes ready only while Update is being called, so the loop plays the part
        // of the frame loop. The deadline uses steady_clock because the manual wall clock stands
        // still here.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!promo::DrovelLib::IsSessionReady() && std::chrono::steady_clock::now() < end) {
            promo::DrovelLib::Update(0.016);
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(promo::DrovelLib::IsSessionReady());
        ASSERT_EQ(promo::DrovelLib::bLogBannerAdImpressions(), uploadsOn);
    }

    void TearDown() override
    {
        // Pending reporting work finishes while the fake can still answer; only then is the fake
        // stopped and the remaining tasks waited for.
        DrovelImpressionReporting::WaitForIdleForTesting();
        // The pointer is still null when StartClient gave up at its first assertion.
        if (fake)
            fake->Stop();
        EXPECT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        // The clock callback holds a pointer to this fixture, so it has to be replaced after the
        // tasks are idle and before the fixture is destroyed.
        platform::WallClock::SetForTesting({});
        promo::DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
        DrovelImpressionReporting::ResetForTesting();
    }

    // Reporting finishes in the background; the wait lets a test check uploads and log right after
    // the call.
    void Report(const Info& info)
    {
        DrovelImpressionReporting::ReportImpression(info);
        DrovelImpressionReporting::WaitForIdleForTesting();
    }

    std::vector<testsupport::FakeRequest> Uploads() const
    {
        return fake->Journal(testsupport::FakePromoService::MEDIATION_LOG);
    }

    // Checks one request completely, with the body compared byte for byte. The content type is
    // application/json even though the body is plain lines of text.
    void ExpectUpload(const testsupport::FakeRequest& upload, const std::string& body) const
    {
        EXPECT_EQ(upload.Method, "POST");
        EXPECT_EQ(upload.Body, body);
        EXPECT_EQ(upload.Header("Content-Type"), "application/json");
        // rfind with position 0 can match only at the start, so a result of 0 would mean a header
        // with this prefix was sent.
        for (const auto& [name, value] : upload.Headers)
            EXPECT_NE(name.rfind("X-ZVQ-", 0), 0u) << name;
        // An empty user would make the expected query match a request that carries no user, so
        // that is ruled out first. Session 4711 is the number StartClient gives the fake.
        const std::string user = promo::DrovelLib::GetUserID_ValidOnlyAfterSessionStart();
        ASSERT_FALSE(user.empty());
        EXPECT_EQ(upload.RawQuery,
                  "user=" + promo::DrovelHttp::EscapeDataString(user) + "&session=4711&appkey=" + std::string(KEY));
    }

    // The key appears unescaped in the expected query, so a replacement must consist of characters
    // that URL escaping leaves alone.
    static constexpr const char* KEY = "ABCDEFGHIJ0123456789abcdefghij01";
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::FakePromoService> fake;
    // Atomic because the clock callback may be called from a background thread while the test
    // moves the time.
    std::atomic<long long> clockSeconds{1'800'000'000};
};

TEST_F(ImpressionUploadTest, SendsTheBannerCountsOnceTenMinutesHavePassed)
{
    StartClient(true);
    Report(Info(P::Korvane, true, false, false, false));
    Report(Info(P::Korvane, false, true, false, false));
    clockSeconds += 9 * 60 + 59;
    Report(Info(P::ADREQUEST, true, false, false, false)); // 9:59 after the start: not yet
    EXPECT_TRUE(Uploads().empty());

    // Now exactly 600 seconds have passed, which already counts as due. The record reported at
    // this moment travels in the same upload, so the body has three networks.
    clockSeconds += 1;
    const long long sentAt = clockSeconds.load();
    Report(Info(P::Drovel, false, false, false, true));
    ASSERT_TRUE(fake->WaitForRequests(testsupport::FakePromoService::MEDIATION_LOG, 1, 20s));
    ASSERT_EQ(Uploads().size(), 1u);
    const std::string ts = std::to_string(sentAt);
    ExpectUpload(Uploads()[0], "Korvane@" + ts + ":1,1,0\r\nADREQUEST@" + ts + ":1,0,0\r\nDrovel@" + ts + ":0,0,0\r\n");
    const std::string log = ReadLog();
    EXPECT_NE(log.find("##### DrovelImpressionReporting: ExecutePostRequestToServer " + ts + "\n"), std::string::npos);
    EXPECT_NE(log.find("##### Result:\nOK\n"), std::string::npos) << log;

    // The next window starts at that send; the records sent are gone.
    clockSeconds += 60;
    // This is 660 seconds after the start but only 60 after the send; a window still counted from
    // the start would upload again here.
    Report(Info(P::Korvane, true, false, false, false));
    EXPECT_EQ(Uploads().size(), 1u);
}

TEST_F(ImpressionUploadTest, AtWindowCloseThePendingRecordsGoAtOnce)
{
    StartClient(true);
    Report(Info(P::Korvane, true, false, true, false));
    clockSeconds += 30;
    platform::AppSuspension::Raise(); // what the host's shutdown raises
    ASSERT_EQ(Uploads().size(), 1u); // sent before the handler returned
    ExpectUpload(Uploads()[0], "Korvane@" + std::to_string(clockSeconds.load()) + ":1,0,1\r\n");

    // The pending list is empty after the first send, so this call makes no request and only logs
    // that it skipped.
    DrovelImpressionReporting::OnAppSuspend(); // nothing new
    EXPECT_EQ(Uploads().size(), 1u);
    EXPECT_NE(ReadLog().find("SKIPPING, NO DATA TO SEND"), std::string::npos);
}

TEST_F(ImpressionUploadTest, WithTheSwitchOffRecordsAreTakenButNothingIsSent)
{
    StartClient(false);
    Report(Info(P::Korvane, true, false, false, false));
    DrovelImpressionReporting::OnAppSuspend();
    clockSeconds += 11 * 60;
    Report(Info(P::Drovel, true, true, false, false));
    // With the fake stopped, no late request can slip in after the journal is checked.
    fake->Stop();
    EXPECT_TRUE(Uploads().empty());
    const std::string log = ReadLog();
    // The attempt is logged with its timestamp even with the switch off; the missing result block
    // shows that it ended before any request.
    EXPECT_NE(log.find("ExecutePostRequestToServer " + std::to_string(clockSeconds.load())), std::string::npos);
    EXPECT_EQ(log.find("##### Result:"), std::string::npos);
    // The overlay's totals keep every record of the run.
    EXPECT_NE(DrovelImpressionReporting::GetDataForDebugText().find("(Korvane Req:1,Impress:0,Error:0,Click:0)"),
              std::string::npos);
}

TEST_F(ImpressionUploadTest, AFailedUploadLosesItsRecordsQuietly)
{
    StartClient(true);
    fake->Script(testsupport::FakePromoService::MEDIATION_LOG, {500, {"boom"}});
    Report(Info(P::Korvane, true, false, false, false));
    DrovelImpressionReporting::OnAppSuspend();
    Report(Info(P::Drovel, true, false, false, false));
    DrovelImpressionReporting::OnAppSuspend();
    ASSERT_EQ(Uploads().size(), 2u);
    // The second body must not mention Korvane: a record whose upload failed is not queued again.
    EXPECT_EQ(Uploads()[1].Body.find("Korvane"), std::string::npos);
    EXPECT_NE(ReadLog().find("InternalServerError\nboom\n#####"), std::string::npos);
}

TEST_F(ImpressionUploadTest, AHostileReplyAddsAFewCleanedLinesPerUpload)
{
    StartClient(true);
    // A 64 KiB reply, all the upload reads: a line with control bytes, then
    // nothing but line breaks.
    testsupport::FakeAnswer reply{200, {"\x1B[2Jcleared\x07"}};
    // The first line has 12 characters and a line break, 13 bytes, and each further empty line
    // adds one byte, which keeps the reply within the 65536 bytes that are read.
    reply.Lines.resize(64 * 1024 - 13);
    fake->SetDefault(testsupport::FakePromoService::MEDIATION_LOG, reply);
    size_t before = ReadLog().size();
    for (int upload = 1; upload <= 3; ++upload) {
        Report(Info(P::Korvane, true, false, false, false));
        DrovelImpressionReporting::OnAppSuspend();
        ASSERT_EQ(Uploads().size(), static_cast<size_t>(upload));
        const std::string log = ReadLog();
        // Measures the growth per upload, not the total, so each of the three rounds has to stay
        // small by itself.
        EXPECT_LT(log.size() - before, 1024u) << "upload " << upload;
        before = log.size();
    }
    const std::string log = ReadLog();
    EXPECT_EQ(log.find('\x1B'), std::string::npos);
    // The control bytes appear as readable text such as \x1B. Three reply lines are logged, the
    // cleared one and two empty ones, and the rest are only counted: 65523 - 3 = 65520.
    EXPECT_NE(
        log.find("##### Result:\nOK\n\\x1B[2Jcleared\\x07\n\n\n65520 more reply lines not logged\n#####\n"),
        std::string::npos);
}

TEST_F(ImpressionUploadTest, AReplyPastTheCapIsLoggedAsCutOff)
{
    StartClient(true);
    testsupport::FakeAnswer reply{200, {}};
    reply.Lines.resize(64 * 1024 + 1); // a line break each: one byte past what the upload reads
    fake->SetDefault(testsupport::FakePromoService::MEDIATION_LOG, reply);
    Report(Info(P::Korvane, true, false, false, false));
    DrovelImpressionReporting::OnAppSuspend();
    ASSERT_EQ(Uploads().size(), 1u);
    const std::string log = ReadLog();
    // The status was OK, yet the oversized answer counts as failed, and none of its lines are
    // logged.
    EXPECT_NE(log.find("##### Result:\nOK, then failed: answer larger than 65536 bytes\n#####\n"),
              std::string::npos)
        << log;
}

TEST(ImpressionDebugText, ListsBannerNetworksIncludingTheServiceRequests)
{
    DrovelImpressionReporting::ResetForTesting();
    DrovelImpressionReporting::ReportImpression(Info(P::ADREQUEST, true, false, false, false));
    DrovelImpressionReporting::ReportImpression(Info(P::Korvane, false, false, true, false));
    DrovelImpressionReporting::ReportImpression(
        Info::CreateForInterstitial(P::Korvane_Interstitial, false, true, false, false, false, true));
    DrovelImpressionReporting::WaitForIdleForTesting();
    // This test starts no client of its own, so the switch may have either value, depending on
    // which tests ran before.
    const std::string expectedSwitch = promo::DrovelLib::bLogBannerAdImpressions() ? "True" : "False";
    EXPECT_EQ(DrovelImpressionReporting::GetDataForDebugText(),
              " | Stats: Server Log Impr: " + expectedSwitch +
                  "\n Banners: (ADREQUEST Req:1,Impress:0,Error:0,Click:0) (Korvane Req:0,Impress:0,Error:1,Click:0) ");
    // The interstitial record shows up only in this text, with its own counters, and is absent
    // from the banner list above.
    EXPECT_EQ(DrovelImpressionReporting::GetDataForDebugText_VideosAndInterstitials(),
              " | Stats: Server Log Impr: " + expectedSwitch +
                  "\n Videos: \n\n Interstitials: \n(Korvane_Interstitial Req:0, Loaded:1, NoFill:0, Finished:0, "
                  "Error:0, Click:1) \n\n");
    DrovelImpressionReporting::ResetForTesting();
}
