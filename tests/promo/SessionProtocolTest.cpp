/*
 * Checks the session request the client sends and what it makes of the answer, using the fixture's
 * fake service. A test scripts an answer, calls Start, pumps until the callbacks have been
 * delivered, then compares the recorded events, the client's static state, the cache file or the
 * log. Answers must be scripted before Start, and files are read only after the background tasks
 * are idle. Most answer variations sit in one parameter table; refused keys, deep nesting and
 * oversized error text have tests of their own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "platform/system/Notifier.h"
#include "platform/files/Paths.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelTasks.h"
#include "promo/PromoTestFixture.h"

using namespace promo;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class SessionTest : public PromoClientTest {};

TEST_F(SessionTest, RequestCarriesEveryPartInOrderWithBothHeaders)
{
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    auto sessions = fake->Journal(FakePromoService::SESSION);
    ASSERT_EQ(sessions.size(), 1u);
    const FakeRequest& r = sessions[0];
    EXPECT_EQ(r.Method, "GET");
    EXPECT_TRUE(r.Body.empty());
    auto parts = r.QueryParts();
    std::vector<std::string> names;
    for (auto& p : parts)
        names.push_back(p.first);
    EXPECT_EQ(names, (std::vector<std::string>{"user", "appkey", "platform", "version", "appversion",
                                               "drovelversion", "country", "screen", "abtest", "nonce"}));
    // A missing part reads as "?", which matches none of the expected values, so the comparison
    // fails and shows which part was absent.
    auto value = [&](const std::string& n) {
        for (auto& p : parts)
            if (p.first == n)
                return p.second;
        return std::string("?");
    };
    EXPECT_EQ(value("user"), DrovelLib::GetUserID_ValidOnlyAfterSessionStart());
    EXPECT_EQ(value("appkey"), KEY);
    EXPECT_EQ(value("platform"), "2");
    EXPECT_EQ(value("version"), "win10uwp");
    EXPECT_EQ(value("appversion"), "1.0.0.0");
    EXPECT_EQ(value("drovelversion"), "8");
    EXPECT_EQ(value("country"), "en-US");
    EXPECT_EQ(value("screen"), "1920x1080-150");
    EXPECT_EQ(value("abtest"), "velmora_dynamic_minimization");
    // A nonce that is not a number makes stoi throw, which fails the test as well.
    int nonce = std::stoi(value("nonce"));
    EXPECT_GE(nonce, 0);
    EXPECT_LE(nonce, 999999);
    EXPECT_EQ(r.Header("X-ZVQ-AppKey"), KEY);
    EXPECT_EQ(r.Header("X-ZVQ-LibVer"), "8");
}

TEST_F(SessionTest, WithoutATagTheRequestHasNoAbTestPartAndValuesAreEscaped)
{
    // The country part comes from this setting: the encoding is dropped and the underscore becomes
    // a hyphen, so de_AT.UTF-8 is sent as de-AT.
    setenv("LANG", "de_AT.UTF-8", 1);
    Reset(fake->BaseUrl());
    DrovelLib::Options o;
    o.ProductionBase = fake->BaseUrl();
    // Spaces and a slash are put in so that escaping shows: the value must be sent as
    // 1280%20x%20720%2F100.
    o.ScreenSource = [] { return std::string("1280 x 720/100"); };
    DrovelLib::ResetForTesting(o);
    Start(/*withAbTag=*/false);
    ASSERT_TRUE(PumpUntilDelivered(3));
    const FakeRequest r = fake->Journal(FakePromoService::SESSION).at(0);
    EXPECT_EQ(r.RawQuery.find("&abtest="), std::string::npos);
    // The search text runs from country to nonce in one piece, so it also proves that nothing, not
    // even an empty part, stands where the test tag would be.
    EXPECT_NE(r.RawQuery.find("&country=de-AT&screen=1280%20x%20720%2F100&nonce="), std::string::npos)
        << r.RawQuery;
}

TEST_F(SessionTest, NoncesVaryBetweenRequests)
{
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    // The start sends one request and each of the four activations, 13 hours apart on the test
    // clock, sends another, which makes the five waited for below.
    for (int i = 0; i < 4; ++i) {
        AdvanceClock(13h);
        DrovelLib::OnAppActivated();
    }
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::SESSION, 5, testsupport::WAIT_DEADLINE));
    std::set<std::string> nonces;
    for (auto& r : fake->Journal(FakePromoService::SESSION))
        nonces.insert(r.QueryParts().back().second);
    // Random numbers may repeat, so only two different values among the five are asked for. The
    // nonce is the last query part, hence back() above.
    EXPECT_GT(nonces.size(), 1u);
}

// One scripted answer and the state expected after it. The name becomes part of the test's name,
// so it may hold only letters, digits and underscores. A session id of -1 and a refresh of 31 are
// what remains when the answer sets neither.
struct AnswerCase {
    const char* name;
    std::vector<std::string> lines;
    int64_t sessionId;
    int32_t refresh;
    bool dontDestroy;
    bool logImpressions;
    std::vector<std::string> events;
};

class SessionAnswerTest : public PromoClientTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SessionAnswerTest, AnswerSetsTheSessionAndDeliversItsCallbacks)
{
    const AnswerCase& c = GetParam();
    FakeAnswer answer;
    answer.Lines = c.lines;
    fake->Script(FakePromoService::SESSION, answer);
    Start();
    // Ready means that the start is over, not that it succeeded: cases that end with id -1 pass
    // here too. The number of callbacks differs by case and is zero in one, so it cannot be what
    // the test waits for.
    ASSERT_TRUE(PumpUntil([] { return DrovelLib::IsSessionReady(); }));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    // One more pump after the workers are idle delivers whatever callbacks were still queued.
    DrovelLib::Update(0);
    // Blanks around the number are accepted, so "session: -77 " gives -77, but "12a" fails the
    // whole start. A mediation line that is not Base64 fails it too, and the id 8 read before it
    // is then not kept.
    EXPECT_EQ(DrovelLib::GetSessionId(), c.sessionId);
    // Both bounds are inclusive: 30 and 1200 are taken, while 29 and 1201 are ignored and leave
    // 31.
    EXPECT_EQ(DrovelLib::RefreshTime(), c.refresh);
    EXPECT_EQ(DrovelLib::bDontDestroyBannercontrols(), c.dontDestroy);
    EXPECT_EQ(DrovelLib::bLogBannerAdImpressions(), c.logImpressions);
    // A failed start still delivers mediation and test callbacks, only without "session". The line
    // names are case sensitive: "Session:12" is neither a session nor an error, so that case
    // delivers nothing.
    EXPECT_EQ(Events(), c.events);
}

const std::string MEDIATION = FakePromoService::MediationLine(FakePromoService::SampleConfig());
const std::string ABTEST = FakePromoService::AbTestLine(FakePromoService::SampleTest());
// The event text expected when the test in ABTEST is delivered; it has to change together with
// SampleTest.
const std::string SAMPLE_NAME = "abtest:KorKey_._kor123_/_UseMin_._1_/_Ad300_._unit300";

// What each answer sets is read in AnswerReadersTest; these cases hold that
// the start applies it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionAnswerTest,
    ::testing::Values(
        AnswerCase{"OnlySession",
                   {"session:12345"},
                   12345,
                   31,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}},
        AnswerCase{"Full",
                   {"result:ok", "session: -77 ", "refresh:30", MEDIATION, ABTEST,
                    "donrecreatebannercontrols:1", "mediationlog:3"},
                   -77,
                   30,
                   true,
                   true,
                   {"session", "mediation:2", SAMPLE_NAME}},
        AnswerCase{"RefreshOutOfBoundsIgnored",
                   {"session:5", "refresh:29", "refresh:1201"},
                   5,
                   31,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}},
        AnswerCase{"RefreshUpperBoundTaken",
                   {"session:5", "refresh:1200", "donrecreatebannercontrols:x"},
                   5,
                   1200,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}},
        AnswerCase{"AbTestErrorAndUnreadable",
                   {"session:5", "abtest:error", "abtest:" + FakePromoService::Base64("{not json")},
                   5,
                   31,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}},
        AnswerCase{"CapitalSessionIgnored", {"Session:12"}, -1, 31, false, false, {}},
        AnswerCase{"OtherErrorKeepsTheSession",
                   {"error:busy", "session:9"},
                   9,
                   31,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}},
        AnswerCase{
            "BadSessionIdFails", {"session:12a"}, -1, 31, false, false, {"mediation:0", "abtest:none"}},
        AnswerCase{"BadBase64Fails",
                   {"session:8", "mediation:***"},
                   -1,
                   31,
                   false,
                   false,
                   {"mediation:0", "abtest:none"}},
        AnswerCase{
            "UnreadableMediationGivesNone",
            {"session:8", "mediation:" + FakePromoService::Base64("{\"adGroupsByAdType\":{\"Popup\":{}}}")},
            8,
            31,
            false,
            false,
            {"session", "mediation:0", "abtest:none"}},
        AnswerCase{"ZeroSessionCountsButWaits",
                   {"session:0"},
                   0,
                   31,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}},
        AnswerCase{"CrLfAndLoneCrLines",
                   {"session:41\rrefresh:300"},
                   41,
                   300,
                   false,
                   false,
                   {"session", "mediation:0", "abtest:none"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, RefusedKeyShowsTheNoticeAndFallsBackToTheCache)
{
    FakeAnswer answer;
    // The session line comes first on purpose: a refused key must undo it, whereas "error:busy" in
    // the table keeps its session. The words after the key error must not hinder its recognition.
    answer.Lines = {"session:5", "error:Invalid_Drovel_App_Key for this app"};
    fake->Script(FakePromoService::SESSION, answer);
    Start();
    ASSERT_TRUE(PumpUntilDelivered(2));
    EXPECT_EQ(Events(), (std::vector<std::string>{"mediation:0", "abtest:none"}));
    EXPECT_EQ(DrovelLib::GetSessionId(), -1);
    // The state holds a general message here, not the service's own text; the exact reason is
    // shown only in the notice below.
    EXPECT_EQ(DrovelLib::SessionError(), std::string("Error Reporting Session"));
    const auto toasts = Toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].Title, "Error");
    EXPECT_EQ(toasts[0].Body, "INVALID DROVEL APP KEY!");
}

TEST_F(SessionTest, DeeplyNestedTestAnswerGivesNoTestAndTheCacheStaysReadable)
{
    // About 270 KB of Base64, well under the answer cap.
    const std::string deep =
        "{\"optkey\":\"k\",\"name\":\"deep\",\"variables\":{\"v\":" + std::string(100000, '[') +
        std::string(100000, ']') + "}}";
    // Only the test line of the default answer is replaced, so the session and the two mediation
    // entries must come through untouched by the refused test.
    FakeAnswer answer = FakePromoService::DefaultSession();
    for (std::string& line : answer.Lines)
        if (line.starts_with("abtest:"))
            line = "abtest:" + FakePromoService::Base64(deep);
    fake->Script(FakePromoService::SESSION, answer);
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    EXPECT_EQ(Events(), (std::vector<std::string>{"session", "mediation:2", "abtest:none"}));
    EXPECT_EQ(DrovelLib::GetSessionId(), 4711);
    // The cache is written in the background, so it may be read only after the tasks have ended.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    auto cached = DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE);
    EXPECT_EQ(cached.SessionCount, 1);
    EXPECT_NE(cached.MediationConfig, nullptr);
    EXPECT_EQ(cached.AbTestData, nullptr);
    // The next start reads that cache and goes on as usual.
    Reset(fake->BaseUrl());
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    // The count of 2 shows that the saved 1 was read back, so the refused test did not spoil the
    // file.
    EXPECT_EQ(DrovelLib::GetSessionCount(), 2);
    ASSERT_NE(LastTest(), nullptr);
    EXPECT_EQ(LastTest()->name, FakePromoService::SampleTest().name);
}

TEST_F(SessionTest, ServiceErrorReachesTheLogBoundedAndEscaped)
{
    // Four bytes of escape sequence, 102400 letters and one closing control byte add up to the
    // 102405 bytes named in the log's cut note.
    const std::string hostile = "\x1B[2J" + std::string(100 * 1024, 'e') + "\x07";
    FakeAnswer answer;
    answer.Lines = {"session:5", "error:" + hostile};
    fake->Script(FakePromoService::SESSION, answer);
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    const std::string text = ReadFile(platform::LocalFolder() / "DrovelLog.txt");
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    const size_t at = text.find("drovel_core -> SendSessionStartAsync: error: ");
    ASSERT_NE(at, std::string::npos);
    const size_t start = text.rfind('\n', at) + 1; // npos + 1 is 0
    // The cut runs from the start of the line to the end of its CR LF; the 2 keeps those two
    // characters in, since the pattern below expects them.
    const std::string line = text.substr(start, text.find("\r\n", at) + 2 - start);
    // This must be an ASSERT: std::regex can run out of stack on very long text, so an uncut line
    // has to stop the test before the match.
    ASSERT_LE(line.size(), 700u);
    EXPECT_TRUE(std::regex_match(
        line, std::regex(
                  R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]:  drovel_core -> SendSessionStartAsync: error: )"
                  R"(\\x1B\[2Je+ \[cut: 102405 bytes in all\]\r\n)")))
        << line;
    // The value itself is kept whole for the session's state.
    EXPECT_EQ(DrovelLib::SessionError(), hostile);
}

TEST_F(SessionTest, AFloodOfErrorLinesAddsAFewLinesToTheLogOnEveryStart)
{
    // About 3.9 MB of error lines, under the answer cap.
    FakeAnswer answer;
    answer.Lines = {"session:5"};
    char value[40];
    // The lines are numbered 000000 to 129999. The log takes the first three, up to #000002, and
    // one closing line counts the other 130000 - 3 = 129997.
    for (int i = 0; i < 130000; ++i) {
        std::snprintf(value, sizeof value, "error:busy, try later #%06d", i);
        answer.Lines.emplace_back(value);
    }
    // Set as the default and not scripted, because both starts below need the same answer.
    fake->SetDefault(FakePromoService::SESSION, answer);
    // Room for the large answer on a loaded machine.
    DrovelHttp::SetTimeoutsForTesting(10s, 60s);
    const auto log = platform::LocalFolder() / "DrovelLog.txt";
    // Size of the log after the previous start. The log carries on across Reset, so each start is
    // judged only by what it added.
    std::uintmax_t before = 0;
    for (int start = 0; start < 2; ++start) {
        if (start > 0)
            Reset(fake->BaseUrl());
        Start();
        ASSERT_TRUE(PumpUntil([&] { return Events().size() >= 3; }, 90s));
        ASSERT_TRUE(DrovelTasks::WaitForIdle(120s));
        const std::string text = ReadFile(log);
        // The sizes are unsigned: if the log had shrunk, the difference would wrap to a huge
        // number and fail this check too.
        EXPECT_LT(text.size() - before, 4096u) << "start " << start;
        const std::string added = text.substr(before);
        EXPECT_NE(added.find("SendSessionStartAsync: error: busy, try later #000002\r\n"), std::string::npos);
        EXPECT_EQ(added.find("#000003"), std::string::npos);
        EXPECT_NE(added.find("SendSessionStartAsync: 129997 more error lines not logged\r\n"),
                  std::string::npos);
        // The session error is still the answer's last.
        EXPECT_EQ(DrovelLib::SessionError(), "busy, try later #129999");
        before = text.size();
    }
}

} // namespace
