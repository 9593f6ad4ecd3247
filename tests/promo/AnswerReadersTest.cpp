// The service's key:value answers read as text, without a server: the line
// reader, the session answer and the ad answer.
#include <gtest/gtest.h>
#include <type_traits>
#include <utility>

#include "promo/AdAnswer.h"
#include "promo/AnswerLines.h"
#include "harness/FakePromoService.h"
#include "promo/Mediation.h"
#include "promo/SessionAnswer.h"

using namespace promo;
using testsupport::FakePromoService;

namespace {

// Ends every line with the break, the last one included: {"a", "b"} gives "a\r\nb\r\n", and an
// empty list gives an empty body.
std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n")
{
    std::string body;
    for (const auto& line : lines)
        body += line + end;
    return body;
}

TEST(AnswerLinesTest, SplitsAtEveryBreakSkipsEmptyLinesAndTakesTheValueAfterTheFirstColon)
{
    // Starts with a byte order mark, which must not become part of the first key, and mixes
    // "\r\n", "\n\r" and doubled breaks. The last line has no break after it and must still be
    // read.
    const std::string body = "\xEF\xBB\xBF"
                             "url:http://h:81/c\r\nnone\n\rempty:\r\n\n\rlast:a:b";
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& line : ReadAnswerLines(body)) {
        read.emplace_back(line.Text, line.Value);
        // Views into the answer: reading it copies no line.
        EXPECT_GE(line.Text.data(), body.data());
        // A line that reaches the end of the body ends exactly at its end pointer, hence
        // less-or-equal.
        EXPECT_LE(line.Text.data() + line.Text.size(), body.data() + body.size());
    }
    // "none" has no colon and "empty:" has nothing after it; both give an empty value, so only
    // Text tells them apart.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{"url:http://h:81/c", "http://h:81/c"},
                                                                      {"none", ""},
                                                                      {"empty:", ""},
                                                                      {"last:a:b", "a:b"}}));
    // An empty body and one made of breaks alone both yield no line, so the loop above would not
    // run once.
    EXPECT_TRUE(ReadAnswerLines("").begin() == ReadAnswerLines("").end());
    EXPECT_TRUE(ReadAnswerLines("\r\n\n\r").begin() == std::default_sentinel);
}

// Lines of a temporary answer would view freed bytes: neither way of reading
// one compiles.
template <class T>
concept ReadableAnswer = requires(T&& body) { ReadAnswerLines(std::forward<T>(body)); };
// std::forward keeps the argument's kind, so a plain std::string stands for a temporary and must
// be refused, while the reference types stand for a body that outlives the call. A literal is
// accepted because it lives as long as the program.
static_assert(!ReadableAnswer<std::string>);
static_assert(ReadableAnswer<std::string&>);
static_assert(ReadableAnswer<const std::string&>);
static_assert(ReadableAnswer<const char (&)[3]>);
// The class itself must refuse a temporary too, or code could get round the function by
// constructing AnswerLines directly.
static_assert(!std::is_constructible_v<AnswerLines, std::string>);
static_assert(std::is_constructible_v<AnswerLines, const std::string&>);

// What an answer should read to; each setter names one field that differs
// from an answer without any known line.
struct SessionCase {
    // The setters return the case itself, so expectations can be chained after the constructor, as
    // in SessionCase(...).Id(5).Refresh(1200).
    SessionCase(const char* name, std::vector<std::string> lines) : name(name), lines(std::move(lines)) {}
    // clang-format off
    SessionCase& Id(int64_t v) { sessionId = v; return *this; }
    SessionCase& Refresh(int32_t v) { refresh = v; return *this; }
    SessionCase& DontDestroy(bool v) { dontDestroy = v; return *this; }
    SessionCase& LogImpressions(bool v) { logImpressions = v; return *this; }
    SessionCase& Mediation() { mediation = true; return *this; }
    // The parameter hides the member called name, so this stores the expected test name and leaves
    // the case's own name alone.
    SessionCase& Assignment(const char* name) { assignment = name; return *this; }
    SessionCase& Errors(std::vector<std::string> v) { errors = std::move(v); return *this; }
    SessionCase& Refused() { refused = true; return *this; }
    SessionCase& Fails() { fails = true; return *this; }
    // clang-format on

    const char* name;
    std::vector<std::string> lines;
    // -1 is what the record holds when no session line was read; "session:0" gives 0 and is thus
    // told apart from it.
    int64_t sessionId = -1;
    // Values from 30 to 1200 are accepted, both ends included. Others are ignored without undoing
    // an earlier good one: 30, 1200, 1201 gives 1200.
    std::optional<int32_t> refresh;
    // Unset when the line is missing. A line that is there always decides: "1" followed by "x"
    // gives false, because the last line counts and "x" is not a yes.
    std::optional<bool> dontDestroy;
    std::optional<bool> logImpressions;
    bool mediation = false;
    const char* assignment = nullptr; // the test's name; null: none
    // Texts of the ordinary error lines, which do not stop the reading: a session line after
    // "error:busy" is still taken.
    std::vector<std::string> errors;
    // An error line containing the refused-key text stops the reading there. The session id read
    // before it stays, the "refresh:60" after it is not taken, and the text is not listed in
    // errors.
    bool refused = false;
    // Set for a session id that is no number or exceeds int64, and for a mediation line that is
    // not Base64. An unreadable abtest line is no failure; it merely leaves the assignment null.
    bool fails = false;
};

class SessionAnswerReadTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionAnswerReadTest, AnswerReadsToItsRecord)
{
    const SessionCase& c = GetParam();
    // The joined text is a temporary that is gone after this statement, so the fields compared
    // below must hold copies, not views into it.
    const SessionAnswer a = SessionAnswer::Parse(Join(c.lines));
    EXPECT_EQ(a.SessionId, c.sessionId);
    EXPECT_EQ(a.RefreshTime, c.refresh);
    EXPECT_EQ(a.DontDestroyBannerControls, c.dontDestroy);
    EXPECT_EQ(a.LogBannerAdImpressions, c.logImpressions);
    // Checks presence only: the text is decoded from Base64 but its JSON is not interpreted at
    // this stage, so a wrongly shaped configuration does not fail the answer.
    EXPECT_EQ(a.MediationText.has_value(), c.mediation);
    if (c.assignment) {
        // Stops the test before the null pointer would be dereferenced in the next line.
        ASSERT_NE(a.Assignment, nullptr);
        EXPECT_EQ(a.Assignment->name, std::string(c.assignment));
    } else {
        EXPECT_EQ(a.Assignment, nullptr);
    }
    EXPECT_EQ(a.Errors, c.errors);
    EXPECT_EQ(a.KeyRefused, c.refused);
    EXPECT_EQ(a.Failure.has_value(), c.fails);
}

const std::string MEDIATION = FakePromoService::MediationLine(FakePromoService::SampleConfig());
const std::string ABTEST = FakePromoService::AbTestLine(FakePromoService::SampleTest());
// The name of the sample test that ABTEST carries; the "Full" case expects it back after encoding
// and parsing.
constexpr const char* SAMPLE_NAME = "KorKey_._kor123_/_UseMin_._1_/_Ad300_._unit300";

// Keys are matched with their case, so "Session:12" is ignored, while blanks around the number in
// "session: -77 " are accepted. For abtest the last line decides: a good assignment followed by
// "abtest:error" ends as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionAnswerReadTest,
    ::testing::Values(
        SessionCase("OnlySession", {"session:12345"}).Id(12345),
        SessionCase("Full", {"result:ok", "session: -77 ", "refresh:30", MEDIATION, ABTEST,
                             "donrecreatebannercontrols:1", "mediationlog:3"})
            .Id(-77)
            .Refresh(30)
            .DontDestroy(true)
            .LogImpressions(true)
            .Mediation()
            .Assignment(SAMPLE_NAME),
        SessionCase("RefreshOutOfBoundsIgnored", {"session:5", "refresh:29", "refresh:1201", "refresh:x"})
            .Id(5),
        SessionCase("LastRefreshInBoundsWins", {"session:5", "refresh:30", "refresh:1200", "refresh:1201"})
            .Id(5)
            .Refresh(1200),
        SessionCase("SwitchesTakeTheLastLine", {"donrecreatebannercontrols:1", "donrecreatebannercontrols:x",
                                                "mediationlog:0", "mediationlog:1"})
            .DontDestroy(false)
            .LogImpressions(true),
        SessionCase("AbTestErrorGivesNone", {"session:5", ABTEST, "abtest:error"}).Id(5),
        SessionCase("UnreadableAbTestGivesNone",
                    {"session:5", "abtest:" + FakePromoService::Base64("{not json"), "abtest:%%%%"})
            .Id(5),
        SessionCase("CapitalSessionIgnored", {"Session:12"}),
        SessionCase("OtherErrorsKeepTheSession", {"error:busy", "session:9", "error:a:b"})
            .Id(9)
            .Errors({"busy", "a:b"}),
        SessionCase("RefusedKeyEndsTheReading",
                    {"session:5", "error:the Invalid_Drovel_App_Key here", "refresh:60"})
            .Id(5)
            .Refused(),
        SessionCase("BadSessionIdFails", {"session:12a"}).Fails(),
        SessionCase("OverflowingSessionIdFails", {"session:9223372036854775808"}).Fails(),
        SessionCase("BadBase64Fails", {"session:8", "mediation:***"}).Id(8).Fails(),
        SessionCase("MediationIsKeptUnread",
                    {"session:8", "mediation:" + FakePromoService::Base64("{\"adGroupsByAdType\":1}")})
            .Id(8)
            .Mediation(),
        SessionCase("ZeroSession", {"session:0"}).Id(0),
        SessionCase("LoneCrLines", {"session:41\rrefresh:300"}).Id(41).Refresh(300),
        SessionCase("ByteOrderMark", {"\xEF\xBB\xBFsession:3"}).Id(3), SessionCase("Empty", {})),
    [](const auto& info) { return std::string(info.param.name); });

// However many error lines come, the record stores a bounded number of texts: of e0 to e9 it keeps
// the first three and the last, and ErrorCount still tells that there were 10.
TEST(SessionAnswerErrorsTest, ManyErrorLinesKeepTheFirstFewAndTheLastWithACount)
{
    std::vector<std::string> lines = {"session:7"};
    for (int i = 0; i < 10; ++i)
        lines.push_back("error:e" + std::to_string(i));
    const SessionAnswer a = SessionAnswer::Parse(Join(lines));
    EXPECT_EQ(a.SessionId, 7);
    EXPECT_EQ(a.Errors, (std::vector<std::string>{"e0", "e1", "e2"}));
    EXPECT_EQ(a.ErrorCount, 10u);
    EXPECT_EQ(a.LastError, "e9");
}

struct AdCase {
    const char* name;
    std::vector<std::string> lines;
    const char* failure; // null: usable
    // nullopt means that the answer had no fallback line; an empty vector means that it had one
    // without any known code.
    std::optional<std::vector<std::string>> fallback;
};

class AdAnswerReadTest : public ::testing::TestWithParam<AdCase> {};

TEST_P(AdAnswerReadTest, AnswerReadsToItsVerdict)
{
    const AdAnswer a = AdAnswer::Parse(Join(GetParam().lines, "\n"));
    const std::optional<std::string> failure = a.Failure();
    if (GetParam().failure)
        EXPECT_EQ(failure, std::string(GetParam().failure));
    else
        EXPECT_FALSE(failure) << *failure;
    // Keeps "no list" and "empty list" apart, which copying the codes into a plain vector would
    // lose.
    std::optional<std::vector<std::string>> codes;
    if (a.Fallback) {
        codes.emplace();
        for (const auto& c : *a.Fallback)
            codes->push_back(c->Code);
    }
    EXPECT_EQ(codes, GetParam().fallback);
}

// An unreadable type outranks an error line, even one that follows it, and 2147483648 counts as
// unreadable because it exceeds int32. A fallback list read before such a type is kept. A later
// list replaces the earlier one and keeps its order and repeats, so "velis,soma,soma" stays three
// entries. Codes must match exactly: " soma" with its blank and "Velis" are skipped. No default
// such as "pubcenter" is filled in here; the parsed list may stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdAnswerReadTest,
    ::testing::Values(
        AdCase{"OwnBanner", FakePromoService::DefaultAdRequest().Lines, nullptr, std::nullopt},
        AdCase{"OwnBannerWithoutImage", {"type:3", "url:x"}, "Reporting no ad!", std::nullopt},
        AdCase{"AdsHidden", {"type:2"}, nullptr, std::nullopt},
        AdCase{"FallbackToOwnWithEmptyImage", {"type:4", "image:"}, nullptr, std::nullopt},
        AdCase{"UnknownKindWithImage", {"type:7", "image:a.png"}, "Reporting no ad!", std::nullopt},
        AdCase{"ErrorWins", {"type:3", "image:a.png", "error:no fill"}, "no fill", std::nullopt},
        AdCase{"LastErrorWins", {"error:first", "type:2", "error:second"}, "second", std::nullopt},
        AdCase{"FallbackList",
               {"type:1", "fallback:soma,unknown,velis", "fallback:velis,soma,soma"},
               "Reporting no ad!",
               std::vector<std::string>{"velis", "soma", "soma"}},
        AdCase{"EmptyFallbackList", {"type:1", "fallback:"}, "Reporting no ad!", std::vector<std::string>{}},
        AdCase{"UntrimmedCodesSkipped",
               {"fallback: soma,Velis"},
               "Reporting no ad!",
               std::vector<std::string>{}},
        AdCase{"BadKindBeatsTheError",
               {"fallback:soma", "type:three", "error:late"},
               "Exception while requesting ad",
               std::vector<std::string>{"soma"}},
        AdCase{"OverflowingKind", {"type:2147483648"}, "Exception while requesting ad", std::nullopt},
        AdCase{"CapitalKeyIgnored", {"Type:2"}, "Reporting no ad!", std::nullopt},
        AdCase{"Empty", {}, "Reporting no ad!", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// "%zz" is no valid escape and stays as it is, while "%20" and "%2F" in the same value are
// decoded. The unreadable somaadspaceid is overridden by the later -4.
TEST(AdAnswerFieldsTest, TakeTheTextAfterTheFirstColonAndTheLastLineOfEachKey)
{
    const AdAnswer a = AdAnswer::Parse(
        Join({"type:3", "url:http://h:81/c?a=b", "image:i.png", "marketid:9N1", "somapublisherid:12",
              "somaadspaceid:x", "somaadspaceid:-4", "velistag:a%20b%2Fc%zz", "url:https://last/one"}));
    EXPECT_EQ(a.ClickUrl, std::string("https://last/one"));
    EXPECT_EQ(a.ImageUrl, std::string("i.png"));
    EXPECT_EQ(a.MarketId, std::string("9N1"));
    EXPECT_EQ(a.SomaPublisherId, 12);
    EXPECT_EQ(a.SomaAdSpaceId, -4);
    EXPECT_EQ(a.VelisKey, std::string("a b/c%zz"));
    EXPECT_EQ(a.ResponseType, ResponseType::StandardWPBanner);
    // The last line counts even when it is unreadable: it sets the id back to 0 instead of leaving
    // the earlier 12, unlike the refresh time of a session answer.
    EXPECT_EQ(AdAnswer::Parse("somapublisherid:12\nsomapublisherid:x").SomaPublisherId, 0);
}

} // namespace
