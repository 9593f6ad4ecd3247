/*
 * Checks how an A/B test string is split into settings and how logged events reach the backend.
 * The parser cases pass a string in, then compare the outputs it fills and the event it leaves in
 * ABTestHelper's pending list. The upload cases first need a running session and a current test;
 * they log events, start a sending, wait until the fake service has journaled the request and then
 * until the client has dealt with the answer. Parser and helper keep their state behind static
 * calls, so the order of these steps matters.
 */
#include <gtest/gtest.h>

#include "promo/ABTest.h"
#include "promo/DrovelTasks.h"
#include "promo/PromoTestFixture.h"

using namespace promo;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// In the cases with result false, korvane, useMin and other are not compared, so their values
// carry no weight there; events is compared either way.
struct ParseCase {
    const char* name;
    // nullopt means that no string came at all. An empty string fails to parse as well, but still
    // counts as received.
    std::optional<std::string> text;
    bool result;
    std::optional<std::string> korvane;
    bool useMin;
    std::map<std::string, std::string> other;
    std::vector<std::string> events;
};

class ABTestParseTest : public PromoClientTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ABTestParseTest, ParsesPairsAndLogsTheSwitch)
{
    const ParseCase& c = GetParam();
    // The outputs start with stale content so that a parse which merely adds to them is caught: a
    // string without KorKey must reset korvane to nullopt, and the old "stale" entry must be gone
    // from other.
    std::optional<std::string> korvane = "stale";
    bool useMin = false;
    std::map<std::string, std::string> other{{"stale", "x"}};
    EXPECT_EQ(ABTestStringParser::ParseTestStringAndLogToBackend(c.text, korvane, useMin, other), c.result);
    EXPECT_EQ(ABTestStringParser::WasTestParseDataRecieved(), c.text.has_value());
    if (c.result) {
        EXPECT_EQ(korvane, c.korvane);
        EXPECT_EQ(useMin, c.useMin);
        EXPECT_EQ(other, c.other);
    }
    std::vector<std::string> names;
    // A successful parse leaves exactly one event, naming the switch's final state; a failed one
    // leaves none.
    for (auto& e : ABTestHelper::PendingEvents())
        names.push_back(e.EventName);
    EXPECT_EQ(names, c.events);
}

const std::vector<std::string> MIN_TRUE{"UsesMinimize_True"};
const std::vector<std::string> MIN_FALSE{"UsesMinimize_False"};

// Pairs are split at "_/_" and key from value at "_._", so
// "KorKey_._k1_/_UseMin_._0_/_Ad300_._u300" gives korvane k1, the switch off and Ad300 = u300.
// Without UseMin the switch is on; of the values tried, "true" keeps it on, while "0", "2" and
// "True" turn it off. Blank pairs are skipped, but one pair lacking its separator or value fails
// the whole string, even after a good pair. For a repeated KorKey the last value counts, for other
// keys the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ABTestParseTest,
    ::testing::Values(
        ParseCase{"Full",
                  "KorKey_._k1_/_UseMin_._0_/_Ad300_._u300",
                  true,
                  "k1",
                  false,
                  {{"Ad300", "u300"}},
                  MIN_FALSE},
        ParseCase{"NoUseMinMeansOn", "Ad160_._u160", true, std::nullopt, true, {{"Ad160", "u160"}}, MIN_TRUE},
        ParseCase{"UseMinTrueWord", "UseMin_._true", true, std::nullopt, true, {}, MIN_TRUE},
        ParseCase{"UseMinCapitalTrueIsOff", "UseMin_._True", true, std::nullopt, false, {}, MIN_FALSE},
        ParseCase{"UseMinTwoIsOff", "UseMin_._2", true, std::nullopt, false, {}, MIN_FALSE},
        ParseCase{"TrimmedAndBlankPairSkipped",
                  " KorKey_._ k2 _/_   _/_Ad250 _._u250 ",
                  true,
                  "k2",
                  true,
                  {{"Ad250", "u250"}},
                  MIN_TRUE},
        ParseCase{"LaterKorKeyWinsFirstOtherStays",
                  "KorKey_._a_/_KorKey_._b_/_X_._1_/_X_._2",
                  true,
                  "b",
                  true,
                  {{"X", "1"}},
                  MIN_TRUE},
        ParseCase{"Missing", std::nullopt, false, std::nullopt, true, {}, {}},
        ParseCase{"Empty", "", false, std::nullopt, true, {}, {}},
        ParseCase{"OnlySeparators", "_/__/_", false, std::nullopt, true, {}, {}},
        ParseCase{"KeyAlone", "Ad300_._u_/_Ad160", false, std::nullopt, true, {}, {}},
        ParseCase{"EmptyValue", "Ad300_._ ", false, std::nullopt, true, {}, {}},
        ParseCase{"CaseMatters", "korkey_._k", true, std::nullopt, true, {{"korkey", "k"}}, MIN_TRUE}),
    [](const auto& info) { return std::string(info.param.name); });

// The debug texts come from the parser's own record of the last parse, not from k and o. The
// second A is dropped there too, and each entry carries its own leading " | ".
TEST_F(PromoClientTest, DebugTextsCollectWhatWasParsed)
{
    std::optional<std::string> k;
    bool m;
    std::map<std::string, std::string> o;
    ASSERT_TRUE(
        ABTestStringParser::ParseTestStringAndLogToBackend("KorKey_._k9_/_A_._1_/_A_._2_/_B_._3", k, m, o));
    EXPECT_EQ(ABTestStringParser::DebugText_KorvaneId(), "k9");
    EXPECT_EQ(ABTestStringParser::DebugText_AdUnits(), " | A: 1 | B: 3");
}

// v serves as both default and result: an empty value, an absent key and a null dictionary leave
// it untouched, whereas a null key is a caller's error and throws.
TEST(ABTestDictionary, ValueReplacesOnlyWhenPresentAndNotEmpty)
{
    std::map<std::string, std::string> dict{{"Ad300", "u300"}, {"Ad160", ""}};
    std::string v = "default";
    ABTestStringParser::GetValueFromDictOrDefault(&dict, "Ad160", v);
    EXPECT_EQ(v, "default");
    ABTestStringParser::GetValueFromDictOrDefault(&dict, "Ad728", v);
    EXPECT_EQ(v, "default");
    ABTestStringParser::GetValueFromDictOrDefault(nullptr, "Ad300", v);
    EXPECT_EQ(v, "default");
    ABTestStringParser::GetValueFromDictOrDefault(&dict, "Ad300", v);
    EXPECT_EQ(v, "u300");
    EXPECT_THROW(ABTestStringParser::GetValueFromDictOrDefault(&dict, nullptr, v), std::invalid_argument);
}

// Puts a live session and the sample test in place, since the upload address is built from the
// user, the session and the test's variant key.
class ABTestUploadTest : public PromoClientTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called explicitly, and
        // before Start.
        PromoClientTest::SetUp();
        Start();
        // When this fails, gtest skips the test body, so no upload test runs on a half-started
        // client.
        ASSERT_TRUE(PumpUntilDelivered(3));
        ABTestHelper::SetCurrentTest(std::make_shared<TestOption>(FakePromoService::SampleTest()));
    }

    // A journaled request only proves that the service received it; the client may still be
    // handling the answer. Call this after WaitForRequests and before looking at pending events.
    // The flag is read once more at the end, so an upload finishing right at the deadline still
    // counts as done.
    bool WaitUploadDone()
    {
        auto end = std::chrono::steady_clock::now() + testsupport::WAIT_DEADLINE;
        while (ABTestHelper::IsSendingInProgress() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        return !ABTestHelper::IsSendingInProgress();
    }
};

TEST_F(ABTestUploadTest, SendsTheExactAddressAndBodyWithoutTheClientHeaders)
{
    ABTestHelper::IncreaseSessionTime(42);
    ABTestHelper::LogEvent("UsesMinimize_True");
    // Moves the clock between the two events, so the body shows that events keep the time of
    // logging (1800000000 and 1800000005) while the two session lines carry the time of sending.
    AdvanceClock(5s);
    ABTestHelper::LogEvent("Other");
    ABTestHelper::SendABTestAnalytics();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::ABTEST_LOG, 1, testsupport::WAIT_DEADLINE));
    ASSERT_TRUE(WaitUploadDone());
    auto r = fake->Journal(FakePromoService::ABTEST_LOG).at(0);
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.RawQuery, "user=" + DrovelLib::GetUserID_ValidOnlyAfterSessionStart() +
                              "&session=4711&appkey=" + KEY + "&optkey=opt-7");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // Ad requests do carry X-ZVQ headers, so this upload must not go out with the same header set.
    for (auto& h : r.Headers)
        EXPECT_FALSE(h.first.starts_with("X-ZVQ")) << h.first;
    EXPECT_EQ(r.Body, "session.time@1800000005:42\r\nsession.app.start@1800000005:0\r\n"
                      "UsesMinimize_True@1800000000:1\r\nOther@1800000005:1\r\n");
    // An acknowledged upload uses up both the events and the 42 of session time; otherwise the
    // next one would report them again.
    EXPECT_TRUE(ABTestHelper::PendingEvents().empty());
    EXPECT_EQ(ABTestHelper::SessionTimeSinceLastSend(), 0);
}

struct AckCase {
    const char* name;
    std::vector<std::string> lines;
    int status;
    // True if the pending events are gone after the answer, false if they stay for a later upload.
    bool clears;
};

class ABTestAckTest : public ABTestUploadTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(ABTestAckTest, OnlyAnExactStatusOkLineClears)
{
    FakeAnswer a;
    a.Lines = GetParam().lines;
    a.Status = GetParam().status;
    fake->Script(FakePromoService::ABTEST_LOG, a);
    ABTestHelper::LogEvent("E");
    ABTestHelper::SendABTestAnalytics();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::ABTEST_LOG, 1, testsupport::WAIT_DEADLINE));
    ASSERT_TRUE(WaitUploadDone());
    EXPECT_EQ(ABTestHelper::PendingEvents().empty(), GetParam().clears);
}

// The line must match to the letter: another case or a trailing blank leaves the events pending,
// and a 500 does so even with the right line. Other lines around it, or a repeat of it, do no
// harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ABTestAckTest,
    ::testing::Values(AckCase{"Exact", {"status:ok"}, 200, true},
                      AckCase{"AmongOtherLines", {"x:1", "status:ok", "status:ok"}, 200, true},
                      AckCase{"CapitalS", {"Status:ok"}, 200, false},
                      AckCase{"TrailingBlank", {"status:ok "}, 200, false},
                      AckCase{"FailureStatus", {"status:ok"}, 500, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ABTestUploadTest, AnEventLoggedMidUploadGoesWithTheNext)
{
    FakeAnswer held = FakePromoService::DefaultAbTestLog();
    held.Delay = 10min; // until released
    fake->Script(FakePromoService::ABTEST_LOG, held);
    ABTestHelper::LogEvent("First");
    ABTestHelper::SendABTestAnalytics();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::ABTEST_LOG, 1, testsupport::WAIT_DEADLINE));
    ABTestHelper::LogEvent("Late");
    ABTestHelper::SendABTestAnalytics(); // under way: does nothing
    fake->ReleaseHeld();
    ASSERT_TRUE(WaitUploadDone());
    // The acknowledgement may remove just the events that were in the uploaded body. Clearing the
    // whole list here would lose "Late", which was logged after that body was built.
    auto pending = ABTestHelper::PendingEvents();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].EventName, "Late");
    ABTestHelper::SendABTestAnalytics();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::ABTEST_LOG, 2, testsupport::WAIT_DEADLINE));
    ASSERT_TRUE(WaitUploadDone());
    auto uploads = fake->Journal(FakePromoService::ABTEST_LOG);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].Body.find("Late@"), std::string::npos);
    EXPECT_NE(uploads[1].Body.find("Late@1800000000:1\r\n"), std::string::npos);
    EXPECT_EQ(uploads[1].Body.find("First@"), std::string::npos);
}

// Without a test, or with one lacking its optkey, the call returns without marking a sending as in
// progress, so later uploads are not blocked.
TEST_F(ABTestUploadTest, WithoutATestOrVariantKeyNothingIsSent)
{
    ABTestHelper::SetCurrentTest(nullptr);
    ABTestHelper::SendABTestAnalytics();
    auto noKey = std::make_shared<TestOption>(FakePromoService::SampleTest());
    noKey->optkey.reset();
    ABTestHelper::SetCurrentTest(noKey);
    ABTestHelper::SendABTestAnalytics();
    // Wait for background work first; an empty journal read too early would prove nothing.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    EXPECT_TRUE(fake->Journal(FakePromoService::ABTEST_LOG).empty());
    EXPECT_FALSE(ABTestHelper::IsSendingInProgress());
}

} // namespace
