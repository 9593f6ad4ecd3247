/*
 * Drives the promotion client against a fake local server and checks its set-up rules, callbacks,
 * session restarts, request headers, log files and error reports, together with the user id,
 * locale and screen helpers. In the tests built on PromoClientTest, Start() opens a session whose
 * requests run on background tasks, and their results wait in a queue until DrovelLib::Update
 * hands them to the game's callbacks, which the fixture records in Events(). That is why tests
 * wait for the tasks to go idle and also pump updates before they judge what arrived or, just as
 * often, what did not. The client's state is shared by the whole process, so a test that changes a
 * static setting has to put it back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <thread>

#include "framework/services/DrovelQuarloEventLogger.h"
#include "framework/services/QuarloEventLogger.h"
#include "framework/services/QuarloMetricsLogger.h"
#include "platform/host/Event.h"
#include "platform/system/Log.h"
#include "platform/files/Paths.h"
#include "platform/files/UserIdentity.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelState.h"
#include "promo/DrovelTasks.h"
#include "promo/PromoTestFixture.h"
#include "support/DamagedFiles.h"

using namespace promo;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Builder checks, in their order.
struct BuilderCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other rows.
    const char* name;
    std::function<void(DrovelInitializer&)> fill;
    // Compared with what() character for character, so a changed wording in the client has to be
    // changed here as well.
    const char* message;
};

class BuilderTest : public PromoClientTest, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(BuilderTest, RefusesWithTheFirstMissingPiece)
{
    auto b = DrovelInitializer::PrepareForInitialization();
    GetParam().fill(b);
    try {
        b.FinishInitialization();
        // Reached only when nothing was thrown. An exception that is not a logic_error passes the
        // catch below and fails the test by itself.
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_FALSE(DrovelLib::WasInitialized());
}

// Key and Mediation supply one valid piece each, so that a row can get past that check and reach
// the one it is about.
void Key(DrovelInitializer& b)
{
    b.SetApplicationKeyUWPServerProduction("k");
}
void Mediation(DrovelInitializer& b)
{
    b.SetHandlerMediationLoaded([](auto) {});
}

// The order shows in rows that lack several pieces. PortraitOnly has neither a key nor callbacks
// and hears about the key; NoOrientation has no callbacks either and hears about the orientation.
// Both checks therefore come before those for the callbacks.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuilderTest,
    ::testing::Values(BuilderCase{"PortraitOnly", [](DrovelInitializer& b) { b.SetSupportedOrientations(4); },
                                  "no service key is configured"},
                      BuilderCase{"NoOrientation",
                                  [](DrovelInitializer& b) {
                                      Key(b);
                                      b.SetSupportedOrientations(0);
                                  },
                                  "no orienation set!"},
                      BuilderCase{"OnlyADebugKey",
                                  [](DrovelInitializer& b) {
                                      b.SetSupportedOrientations(1).SetApplicationKeyUWPServerDebugAndStaging(
                                          "d");
                                      // Even a build marked as debug does not accept the debug key
                                      // in place of the production key.
                                      b.isDebugBuild = true;
                                  },
                                  "no service key is configured"},
                      BuilderCase{"NoMediationCallback",
                                  [](DrovelInitializer& b) {
                                      Key(b);
                                      b.SetSupportedOrientations(2).SetHandlerNewSessionStarted([] {});
                                  },
                                  "no drovel mediation loaded function callback set"},
                      BuilderCase{"NoSessionCallback",
                                  [](DrovelInitializer& b) {
                                      Key(b);
                                      Mediation(b);
                                      b.SetSupportedOrientations(8);
                                  },
                                  "no drovel session started function callback set"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromoClientTest, DebugAndTestServerSwitchesOnTheBuilderHaveNoEffect)
{
    DrovelLib::Options o;
    o.ProductionBase = fake->BaseUrl();
    // An address apart from the fake's. If either switch took effect, SESSION_URL would start with
    // it and the request awaited at the end would not reach the fake.
    o.TestBase = "http://127.0.0.2:9";
    DrovelLib::ResetForTesting(o);
    auto b = DrovelInitializer::PrepareForInitialization();
    b.SetApplicationKeyUWPServerProduction(KEY)
        .SetApplicationKeyUWPServerDebugAndStaging("debugkey")
        .SetSupportedOrientations(3)
        .SetHandlerNewSessionStarted([] {})
        .SetHandlerMediationLoaded([](auto) {});
    b.isDebugBuild = true;
    b.forceUseTestServer = true;
    b.FinishInitialization();
    EXPECT_FALSE(DrovelLib::IsDebugModeEnabled());
    EXPECT_EQ(DrovelLib::GetApplicationKey(), std::string(KEY));
    EXPECT_EQ(DrovelLib::GetURLs().SESSION_URL, fake->BaseUrl() + "/session");
    EXPECT_TRUE(fake->WaitForRequests(FakePromoService::SESSION, 1, testsupport::WAIT_DEADLINE));
}

TEST_F(PromoClientTest, InitializeWithoutTheBuilderFailsAfterStoringTheAddresses)
{
    EXPECT_THROW(DrovelLib::Initialize(
                     false, PlatformType::Windows8, true, false, false, std::string(KEY), false, true, [] {},
                     [](auto) {}, nullptr, std::nullopt, false),
                 std::runtime_error);
    // The refusal is not free of effects: the service addresses are already stored when the
    // exception is thrown, while the client still counts as not initialized.
    EXPECT_EQ(DrovelLib::GetURLs().ADREQ_URL, fake->BaseUrl() + "/adrequest");
    EXPECT_FALSE(DrovelLib::WasInitialized());
}

TEST_F(PromoClientTest, ClientMisuseRaisesTheFamily)
{
    // Gets the calls below past the refusal that the test above expects. The first differs from
    // that one only in its last argument, the second only in the platform, so these two are what
    // the exceptions are about. The mark alone does not make the client initialized, as the last
    // check shows.
    DrovelLib::MarkInitializedUsingHelperClass();
    EXPECT_THROW(DrovelLib::Initialize(
                     false, PlatformType::Windows8, true, false, false, std::string(KEY), false, true, [] {},
                     [](auto) {}, nullptr, std::nullopt, true),
                 DrovelCannotUseTestServerWhenDebuggerIsNotAttachedOrInRelaseMode);
    EXPECT_THROW(DrovelLib::Initialize(
                     false, PlatformType::AndroidGooglePlay, true, false, false, std::string(KEY), false,
                     true, [] {}, [](auto) {}, nullptr, std::nullopt, false),
                 DrovelWrongPlatformException);
    EXPECT_THROW(DrovelLib::AssertThatDrovelWasFullySetup(), DrovelNotInitializedException);
}

TEST_F(PromoClientTest, SecondStartWithTheSameKeyOpensNoSecondSession)
{
    Start();
    // The first session must be complete before the second start, or the single request in the
    // journal could merely mean that the first was still under way.
    ASSERT_TRUE(PumpUntilDelivered(3));
    Start();
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    EXPECT_EQ(fake->Journal(FakePromoService::SESSION).size(), 1u);
    // A finished session is not enough: until SetupDrovelParamsForGame has been called the
    // assertion throws a different exception. Null for both subscriptions is accepted as a call.
    EXPECT_THROW(DrovelLib::AssertThatDrovelWasFullySetup(), DrovelSetupNotCalledException);
    DrovelLib::SetupDrovelParamsForGame(nullptr, nullptr);
    EXPECT_NO_THROW(DrovelLib::AssertThatDrovelWasFullySetup());
}

TEST_F(PromoClientTest, OneUpdateDeliversTheThreeCallbacksInOrder)
{
    Start();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::SESSION, 1, testsupport::WAIT_DEADLINE));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    // The request has been received and no task is left running, yet nothing was delivered:
    // callbacks run only from Update, on the thread that calls it.
    EXPECT_TRUE(Events().empty());
    DrovelLib::Update(0.016);
    EXPECT_EQ(Events(), (std::vector<std::string>{"session", "mediation:2",
                                                  "abtest:KorKey_._kor123_/_UseMin_._1_/_Ad300_._unit300"}));
}

TEST_F(PromoClientTest, WithoutAnAbTestCallbackTheOtherTwoStillArrive)
{
    Start(true, /*withAbCallback=*/false);
    ASSERT_TRUE(PumpUntilDelivered(2));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    // One more update after the tasks are idle, so that a third callback that came late would show
    // up in the list.
    DrovelLib::Update(0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"session", "mediation:2"}));
}

TEST_F(PromoClientTest, QueuedFromACallbackRunsInTheSameUpdateAndAThrowingOneIsDropped)
{
    std::vector<std::string> ran;
    int throws = 0;
    DrovelLib::EnqueueOnGameThread([&] {
        ran.push_back("first");
        DrovelLib::EnqueueOnGameThread([&] { ran.push_back("queued by first"); });
    });
    DrovelLib::EnqueueOnGameThread([&] {
        ++throws;
        throw std::runtime_error("game callback failed");
    });
    DrovelLib::EnqueueOnGameThread([&] { ran.push_back("after the throw"); });
    DrovelLib::Update(0);
    // Callbacks run in the order they were queued, and one queued during an update goes behind
    // those already waiting but still runs in that same update. That is why "queued by first"
    // comes last.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "after the throw", "queued by first"}));
    // The throwing callback left the queue when it ran, so a second update neither calls it again
    // nor repeats the others.
    DrovelLib::Update(0);
    EXPECT_EQ(throws, 1);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(PromoClientTest, RestartsOnlyAfterTwelveHoursOncePerActivation)
{
    platform::Event<> activated, deactivated;
    // Returns a function that registers a handler with the event. It holds the event by reference,
    // so both events have to outlive the client's use of them.
    auto subscribe = [](platform::Event<>& e) {
        return [&e](std::function<void()> h) { e.Subscribe(std::move(h)); };
    };
    DrovelLib::SetupDrovelParamsForGame(subscribe(activated), subscribe(deactivated));
    Start();
    // Set up a second time on purpose. The single activation further down must still open just one
    // session, which gives two requests in all.
    DrovelLib::SetupDrovelParamsForGame(subscribe(activated), subscribe(deactivated));
    ASSERT_TRUE(PumpUntilDelivered(3));
    // Moves the test's clock, not real time. At 11 h 59 min an activation does nothing; one minute
    // more makes exactly 12 h, and a restart is then pending, so the limit itself counts.
    AdvanceClock(11h + 59min);
    activated.Raise();
    deactivated.Raise();
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    EXPECT_EQ(fake->Journal(FakePromoService::SESSION).size(), 1u);
    EXPECT_FALSE(DrovelLib::IsSessionRestartPending());
    AdvanceClock(1min);
    EXPECT_TRUE(DrovelLib::IsSessionRestartPending());
    fake->Script(FakePromoService::SESSION, FakePromoService::DefaultSession(5000));
    activated.Raise();
    // Three callbacks from the first session and three from the second. The different session id,
    // 5000, shows that the second answer was really taken.
    ASSERT_TRUE(PumpUntilDelivered(6));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    EXPECT_EQ(fake->Journal(FakePromoService::SESSION).size(), 2u);
    EXPECT_EQ(DrovelLib::GetSessionId(), 5000);
    EXPECT_EQ(DrovelLib::TimeWhenToForceStartNewSession(),
              std::chrono::system_clock::time_point(std::chrono::seconds(clockSeconds.load())) + 12h);
}

TEST_F(PromoClientTest, CallsReturnLongBeforeAHeldAnswer)
{
    for (const char* path :
         {FakePromoService::SESSION, FakePromoService::ADREQUEST, FakePromoService::ABTEST_LOG}) {
        // The path is compared as a std::string because comparing two const char* would compare
        // addresses. The log path borrows the ad answer, since what it contains does not matter
        // while it is held.
        FakeAnswer held = path == std::string(FakePromoService::SESSION)
                              ? FakePromoService::DefaultSession()
                              : FakePromoService::DefaultAdRequest();
        held.Delay = 10min; // until the fake stops
        fake->SetDefault(path, held);
    }
    DrovelHttp::SetTimeoutsForTesting(1000ms, 20000ms);
    auto timed = [](const std::function<void()>& f) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::steady_clock::now() - t0;
    };
    // Against answers that never come, anything that waited for one would take
    // the whole 20 s time-out; a call that does not wait is far within the
    // bound even on a loaded machine.
    const auto bound = 5s;
    EXPECT_LT(timed([&] { Start(); }), bound);
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::SESSION, 1, testsupport::WAIT_DEADLINE));
    AdAnswers ads;
    EXPECT_LT(timed([] { DrovelLib::Update(0.016); }), bound);
    EXPECT_LT(timed([&] { DrovelLib::RequestAd(ads.Receiver(0), DrovelAdType::Web300x250); }), bound);
    // Beyond the 12 h limit, so that the activation has a session to restart and does not return
    // early for want of anything to do.
    AdvanceClock(13h);
    EXPECT_LT(timed([] { DrovelLib::OnAppActivated(); }), bound);
    EXPECT_LT(timed([] { DrovelFileLogger::LogToConsoleAndFileAsync("t", "m", true); }), bound);
    // The session answer is being held, so the assignment has to be set by hand for the analytics
    // call to have something to send.
    ABTestHelper::SetCurrentTest(std::make_shared<TestOption>(FakePromoService::SampleTest()));
    EXPECT_LT(timed([] { ABTestHelper::SendABTestAnalytics(); }), bound);
    fake->Stop();
    // The held request ends before its receiver goes out of scope.
    EXPECT_TRUE(DrovelTasks::WaitForIdle(20s));
}

struct HeaderCase {
    const char* name;
    // Empty means that the client is never initialized for this row.
    std::optional<std::string> key;
    std::string url; // "{base}" is the fake's base
    // Empty means that neither of the two headers may be added.
    std::optional<std::string> appKeyHeader;
};

class HeaderTest : public PromoClientTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, HeadersGoOnlyToServiceHosts)
{
    const HeaderCase& c = GetParam();
    if (c.key) {
        auto b = DrovelInitializer::PrepareForInitialization();
        b.SetApplicationKeyUWPServerProduction(*c.key)
            .SetSupportedOrientations(1)
            .SetHandlerNewSessionStarted([] {})
            .SetHandlerMediationLoaded([](auto) {})
            .FinishInitialization();
    }
    std::string url = c.url;
    if (url.starts_with("{base}"))
        url = fake->BaseUrl() + url.substr(6);
    // The lower-case name is there because header names are case-insensitive. For a service host
    // the old value must be replaced and not doubled, which leaves three headers: the key, the
    // library version and Accept. For other hosts the two given here stay as they are.
    std::vector<std::pair<std::string, std::string>> headers{{"x-zvq-appkey", "old"}, {"Accept", "*/*"}};
    DrovelLib::SetRequestHeaders(headers, url);
    std::optional<std::string> appKey, libVer;
    for (auto& [n, v] : headers) {
        if (n == "X-ZVQ-AppKey")
            appKey = v;
        if (n == "X-ZVQ-LibVer")
            libVer = v;
    }
    EXPECT_EQ(appKey, c.appKeyHeader);
    EXPECT_EQ(libVer.has_value(), c.appKeyHeader.has_value());
    EXPECT_EQ(headers.size(), c.appKeyHeader ? 3u : 2u);
}

// Without a key the header carries the text "NULL". Reserved characters are percent-encoded, a
// space as %20 and not "+". An address counts by its scheme and host, so a service host that
// appears only in the query, or behind ftp, gets no headers.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTest,
    ::testing::Values(HeaderCase{"NoKey", std::nullopt, "{base}/promo", "NULL"},
                      HeaderCase{"Key", "Abc123", "{base}/session?x=1", "Abc123"},
                      HeaderCase{"ReservedCharacters", "a b/c+d", "{base}/", "a%20b%2Fc%2Bd"},
                      HeaderCase{"OtherHost", "Abc123", "http://example.net/session", std::nullopt},
                      HeaderCase{"HostInQueryOnly", "Abc123", "http://example.net/?u=http://127.0.0.1/",
                                 std::nullopt},
                      HeaderCase{"NotHttp", "Abc123", "ftp://127.0.0.1/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserIdentityTest, StableHashedIdNeverTheMachineId)
{
    TempDir dir;
    const auto machine = dir.Path() / "machine-id";
    const std::string raw = "0123456789abcdef0123456789abcdef";
    std::ofstream(machine) << raw << "\n";
    const auto store = dir.Path() / "store";
    std::string id = platform::UserIdentity::UserIdFrom(machine, store);
    EXPECT_EQ(id, platform::UserIdentity::UserIdFrom(machine, store));
    EXPECT_TRUE(
        std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << id;
    // The dashes are taken out first, because they could split a run of the machine id's digits
    // and hide it from the search.
    std::string compact = id;
    std::erase(compact, '-');
    EXPECT_EQ(compact.find(raw.substr(0, 8)), std::string::npos);
    EXPECT_NE(compact, raw);
    // An id derived from the machine id can be worked out again at each call, so nothing is
    // stored. It follows the machine: another machine id gives another user id.
    EXPECT_FALSE(std::filesystem::exists(store));
    std::ofstream(machine) << "fedcba9876543210fedcba9876543210\n";
    EXPECT_NE(platform::UserIdentity::UserIdFrom(machine, store), id);
}

TEST(UserIdentityTest, WithoutAMachineIdARandomIdIsKeptOnce)
{
    TempDir dir;
    const auto store = dir.Path() / "store";
    std::string id = platform::UserIdentity::UserIdFrom(dir.Path() / "none", store);
    EXPECT_TRUE(std::regex_match(id, std::regex("[a-z0-9]{32}"))) << id;
    // A random id cannot be worked out again, so the second call can only match through the store.
    // Text there that does not have the form of an id is replaced by a fresh one.
    EXPECT_EQ(platform::UserIdentity::UserIdFrom(dir.Path() / "none", store), id);
    std::ofstream(store) << "not an id";
    EXPECT_NE(platform::UserIdentity::UserIdFrom(dir.Path() / "none", store), id);
}

class UserIdStoreDamage : public ::testing::TestWithParam<DamageCase> {};

// Without a machine id, whatever holds the stored id's place is never waited on
// or read whole: a fresh id takes its place.
TEST_P(UserIdStoreDamage, AFreshIdReplacesAnythingButAStoredId)
{
    TempDir dir;
    const auto store = dir.Path() / "drovel_user_id";
    // 9 GiB. The uintmax_t matters, since 9 << 30 does not fit in an int.
    PlaceDamage(store, GetParam().Kind, std::uintmax_t{9} << 30);
    const std::regex freshId("[a-z0-9]{32}");
    // Opening a FIFO for reading normally blocks until someone writes, and some devices never come
    // to an end, so the call runs under a time limit. A failed ASSERT also returns before the
    // ReadFile below, which could hang in the same way.
    ASSERT_TRUE(ReturnsWithinBounds([&] {
        const std::string id = platform::UserIdentity::UserIdFrom(dir.Path() / "none", store);
        return std::regex_match(id, freshId) && ReadFile(store) == id;
    })) << "the read of the stored id did not end, or gave no fresh id";
    EXPECT_TRUE(std::regex_match(ReadFile(store), freshId));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserIdStoreDamage,
                         ::testing::Values(DamageCase{"Fifo", Damage::Fifo},
                                           DamageCase{"Device", Damage::Device},
                                           DamageCase{"Oversized", Damage::Oversized}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct LocaleCase {
    std::vector<std::pair<const char*, const char*>> env;
    const char* language;
    const char* region;
};

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, LanguageAndRegionFollowTheEnvironment)
{
    // Cleared before the row's own values are set, because a variable from the surrounding shell
    // could otherwise outrank them.
    for (const char* n : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(n);
    for (auto& [n, v] : GetParam().env)
        setenv(n, v, 1);
    EXPECT_EQ(DrovelDeviceAndUserPlatformHelpers::GetLanguageCode_PlatformImplementation(),
              GetParam().language);
    EXPECT_EQ(DrovelDeviceAndUserPlatformHelpers::GetTwoLetterCountryGeoCountryCode_PlatformImplementation(),
              GetParam().region);
    unsetenv("LANGUAGE");
    setenv("LANG", "en_US.UTF-8", 1);
}

// "de_AT.UTF-8" loses its encoding and gives de-AT with the region AT. "C" or nothing at all falls
// back to en-US. LANGUAGE is a list whose first entry decides the language, even when LANG is
// C.UTF-8, and it brings no region. LC_ALL outranks LANG.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    ::testing::Values(LocaleCase{{{"LANG", "de_AT.UTF-8"}}, "de-AT", "AT"},
                      LocaleCase{{{"LANG", "C"}}, "en-US", "US"}, LocaleCase{{}, "en-US", "US"},
                      LocaleCase{{{"LANGUAGE", "fr:de"}, {"LANG", "C.UTF-8"}}, "fr", "US"},
                      LocaleCase{{{"LC_ALL", "pt_BR"}, {"LANG", "de_DE"}}, "pt-BR", "BR"}));

TEST_F(PromoClientTest, ConnectionTextFollowsTheSessionAndAppendsAsUtf16)
{
    EXPECT_EQ(DrovelLib::GetIsBackendConnectionOK(), "Not connected yet..may take a few seconds");
    // The dispatcher passed in runs its job at once, so the first state is written before the
    // client starts.
    DrovelLib::PrintConnectionState([](std::function<void()> job) { job(); });
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    EXPECT_EQ(DrovelLib::GetIsBackendConnectionOK(), "Connected to backend, all is OK");
    FakeAnswer error;
    error.Lines = {"error:quota \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}; // é, €, an emoji
    fake->Script(FakePromoService::ADREQUEST, error);
    AdAnswers ads;
    DrovelLib::RequestAd(ads.Receiver(0), DrovelAdType::Web300x250);
    ASSERT_TRUE(ads.WaitFor(1));
    // The text of a refused ad request takes the place of the connection state, without its
    // "error:" prefix.
    EXPECT_EQ(DrovelLib::GetIsBackendConnectionOK(), "quota \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    DrovelLib::PrintConnectionState_UIThread();
    const std::string bytes = ReadFile(platform::LocalFolder() / "DrovelConnection.txt");
    std::string expected;
    // The "connected" state in between was never printed, so the file holds two lines. Each UTF-16
    // unit is written low byte first with no byte order mark: U+00E9 becomes E9 00, and the emoji
    // becomes the pair D83D DE00, written 3D D8 00 DE.
    for (char16_t unit :
         std::u16string(u"Not connected yet..may take a few seconds\r\nquota \u00E9\u20AC\U0001F600\r\n")) {
        expected += static_cast<char>(unit & 0xFF);
        expected += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(bytes, expected);
    // The last six bits are all ones, which the standard Base64 alphabet writes as "/" and the
    // URL-safe one as "_".
    EXPECT_EQ(DrovelLib::Base64Encode("ab?"), "YWI/");
}

TEST_F(PromoClientTest, FrameworkLoggersReadTheClient)
{
    using namespace framework::services;
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    // Both are function objects, and calling an empty std::function throws, so the test stops here
    // if either has not been set.
    ASSERT_TRUE(QuarloMetricsLogger::SessionIdSource && QuarloMetricsLogger::UserIdSource);
    EXPECT_EQ(QuarloMetricsLogger::SessionIdSource(), std::optional<int64_t>(4711));
    EXPECT_EQ(QuarloMetricsLogger::UserIdSource(), DrovelLib::GetUserID_ValidOnlyAfterSessionStart());
    auto line = QuarloEventLogger::DeviceAndSessionInfoSource();
    ASSERT_TRUE(line);
    EXPECT_TRUE(
        line->starts_with("Drovel User Info:   UserID: " + DrovelLib::GetUserID_ValidOnlyAfterSessionStart() +
                          ";  SessionID: 4711;  LanguageCode: en-US;  GeoRegion: US ##  ## "))
        << *line;
    // The event-log server is one of the service's own hosts, wherever it is;
    // hosts of neither the service nor the event log get nothing.
    const std::string saved = QuarloEventLogger::LogServletAddress;
    QuarloEventLogger::Headers headers;
    // The event-log host is named nowhere else, yet it gets both headers because it is the
    // configured address. An image host gets none, and neither does an empty address.
    QuarloEventLogger::LogServletAddress = "https://events.example.net/customeventslog";
    DrovelQuarloEventLogger::SetRequestHeaders(headers);
    EXPECT_EQ(headers.size(), 2u);
    std::vector<std::pair<std::string, std::string>> imageHeaders;
    DrovelLib::SetRequestHeaders(imageHeaders, "https://images.example.net/banner.png");
    EXPECT_TRUE(imageHeaders.empty());
    QuarloEventLogger::LogServletAddress = "";
    headers.clear();
    DrovelQuarloEventLogger::SetRequestHeaders(headers);
    EXPECT_TRUE(headers.empty());
    // The address is static and would otherwise stay empty for the tests that follow.
    QuarloEventLogger::LogServletAddress = saved;
}

TEST(ScreenStringTest, PhysicalPixelsAndTruncatedPercent)
{
    using H = DrovelDeviceAndUserPlatformHelpers;
    // Pixels are rounded while the percentage is cut off: a scale of 1.15 turns 1000 into 1150
    // pixels but reports 114. In the half-scale row 2.5 becomes 2 and 3.5 becomes 4. A width or
    // scale of zero gives "unknown".
    EXPECT_EQ(H::ScreenString(1280, 720, 1.5), "1920x1080-150");
    EXPECT_EQ(H::ScreenString(1366, 768, 1.0), "1366x768-100");
    EXPECT_EQ(H::ScreenString(1000, 800, 1.25), "1250x1000-125");
    EXPECT_EQ(H::ScreenString(1000, 1000, 1.15), "1150x1150-114"); // 1.15 * 100 is just below 115
    EXPECT_EQ(H::ScreenString(5, 7, 0.5), "2x4-50");               // halves to even
    EXPECT_EQ(H::ScreenString(0, 768, 1.0), "unknown");
    EXPECT_EQ(H::ScreenString(1366, 768, 0.0), "unknown");
}

TEST_F(PromoClientTest, LogLinesHaveTheirFormatAndOrder)
{
    // Written before the call returns, so it must come first in the file, ahead of the lines left
    // to background tasks.
    DrovelFileLogger::LogToConsoleAndFileBlocking_UnsafeUseOnlyInDebug("drovel_core", "first: a -> b", false);
    for (int i = 0; i < 20; ++i)
        DrovelFileLogger::LogToConsoleAndFileAsync("tag", "line " + std::to_string(i), true);
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    std::string text = ReadFile(platform::LocalFolder() / "DrovelLog.txt");
    // The tag may not contain spaces, so the split falls on the first " -> " and the one inside
    // the message "a -> b" stays part of it.
    std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]:  (\S+) -> ([^\r\n]*)\r\n)");
    std::vector<std::string> messages;
    auto begin = std::sregex_iterator(text.begin(), text.end(), line);
    size_t consumed = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // Each match must begin where the one before ended, and the last must end with the file.
        // Torn, mixed or stray text between lines would therefore be noticed, where the search
        // alone would skip it.
        EXPECT_EQ(size_t(it->position()), consumed);
        consumed += it->length();
        messages.push_back((*it)[2]);
    }
    EXPECT_EQ(consumed, text.size());
    ASSERT_EQ(messages.size(), 21u);
    EXPECT_EQ(messages[0], "first: a -> b");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(messages[i + 1], "line " + std::to_string(i));
}

TEST_F(PromoClientTest, ALogPipeThatIsNoLongerReadHoldsNoThread)
{
    // The log file is a full pipe whose reader keeps it open: a write that
    // waited for room would wait for good.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    std::filesystem::create_directories(platform::LocalFolder());
    const auto fifo = platform::LocalFolder() / DrovelFileLogger::FileName;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // On Linux, opening a FIFO for reading and writing does not wait for another process, and it
    // keeps a reader present throughout. O_NONBLOCK lets the filling loops end with an error once
    // the pipe is full.
    const int pipe = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const std::string filler(4096, 'x');
    // A write of 4096 bytes to a pipe is all or nothing on Linux, so this loop stops with up to
    // 4095 bytes still free. The single bytes of the next loop fill those, leaving no room even
    // for a short log line.
    while (write(pipe, filler.data(), filler.size()) > 0) {
    }
    while (write(pipe, "x", 1) > 0) {
    }
    auto drain = [&] {
        std::string text;
        char buffer[8192];
        for (ssize_t n; (n = read(pipe, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    };

    const uint64_t dropped = platform::DroppedLogWrites();
    // A line for a worker to write and one written on the logging thread.
    auto logged = std::async(std::launch::async, [] {
        DrovelFileLogger::LogToConsoleAndFileAsync("tag", "first", false);
        DrovelFileLogger::LogToConsoleAndFileBlocking_UnsafeUseOnlyInDebug("tag", "second", false);
        return DrovelTasks::WaitForIdle(20s);
    });
    const bool returned = logged.wait_for(testsupport::WAIT_DEADLINE) == std::future_status::ready;
    // The verdict is already stored in returned. Draining makes room for a writer that is stuck,
    // since the future from std::async waits for its thread when destroyed and would otherwise
    // never let the test end.
    while (logged.wait_for(0s) != std::future_status::ready) // lets a held writer go
        if (drain().empty())
            std::this_thread::yield();
    ASSERT_TRUE(returned) << "logging waited for the pipe";
    EXPECT_TRUE(logged.get()) << "a worker was held by the pipe";
    // The lines that found no room are counted as dropped, which shows that they were given up and
    // not merely delayed.
    EXPECT_GT(platform::DroppedLogWrites(), dropped);

    // Once read again, the pipe takes the next line.
    drain();
    DrovelFileLogger::LogToConsoleAndFileAsync("tag", "third", false);
    ASSERT_TRUE(DrovelTasks::WaitForIdle(20s));
    const std::string text = drain();
    close(pipe);
    std::filesystem::remove(fifo);
    EXPECT_NE(text.find("tag -> third\r\n"), std::string::npos) << text;
}

TEST_F(PromoClientTest, NoLogLineCarriesTheKey)
{
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    ABTestHelper::SetCurrentTest(std::make_shared<TestOption>(FakePromoService::SampleTest()));
    // Adds the analytics request to the session traffic, so the search below covers the log of
    // both.
    ABTestHelper::SendABTestAnalytics();
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    std::string text = ReadFile(platform::LocalFolder() / "DrovelLog.txt");
    // Shows that the log was written and read at all. Without it, the absence of the key would
    // hold for an empty file too.
    EXPECT_NE(text.find("Drovel version: 8, Build type: RELEASE, platform: Linux, is debug: False"),
              std::string::npos);
    EXPECT_EQ(text.find(KEY), std::string::npos);
}

TEST_F(PromoClientTest, FamilyReportsGoOutAtMostFiveTimesAndAlwaysThrow)
{
    std::vector<std::string> sent;
    ExceptionReporter::SetSender(
        [&](const std::string& tag, const std::string& text) { sent.push_back(tag + "|" + text); });
    // Before reporting is enabled the exception is thrown all the same, but nothing is sent.
    EXPECT_THROW(raise<DrovelNotInitializedException>("off"), DrovelNotInitializedException);
    EXPECT_TRUE(sent.empty());
    DrovelLib::EnableLoggingExceptionsToServer("velmora", true);
    for (int i = 0; i < 7; ++i)
        EXPECT_THROW(raise<DrovelException>("e" + std::to_string(i)), DrovelException);
    // The sender refers to the local vector, so it is removed before the ASSERT below can leave
    // the function.
    ExceptionReporter::SetSender(nullptr);
    ASSERT_EQ(sent.size(), 5u);
    // Compared only up to the hardware id, because what follows depends on the machine. No session
    // was started, so the report shows an empty user id and session 0.
    EXPECT_EQ(sent[0].substr(0, sent[0].find("Hardware id: ")),
              "ReportDrovelExceptionAndInternalException|ZVQ DrovelException class: e0 : ");
    EXPECT_NE(sent[0].find(".  UserID: .  DrovelSessionId: 0. DrovelException: e0: e0: "), std::string::npos);
    EXPECT_TRUE(sent[0].ends_with("null stack trace######</br>"));
    ExceptionReporter::PerformLogging("tag", "after five"); // the same five a run
    // The direct call draws on the same allowance of five as the exceptions, so the count stays
    // where it was.
    EXPECT_EQ(ExceptionReporter::NumExceptionsReportedToServer(), 5);
}

} // namespace
