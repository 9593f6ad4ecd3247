/*
 * Sends event-log and metrics messages to an HTTP server on loopback and checks the method,
 * headers and body that arrive. The fixture's handler records each request, and the tests call a
 * logger and then read the recorder. A blocking call has been recorded by the time it returns,
 * whereas asynchronous sends and automatic flushes must be awaited with WaitFor. The loggers keep
 * their addresses, names, hooks and queue in static state shared by the whole process, so the
 * fixture resets them before and after each test.
 */
#include "framework/services/DrovelQuarloEventLogger.h"
#include "framework/services/QuarloEventLogger.h"
#include "framework/services/QuarloMetricsLogger.h"

#include "harness/LoopbackServer.h"
#include "support/RequestRecorder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BuildConfig.h"

using namespace std::chrono_literals;
using framework::services::DrovelQuarloEventLogger;
using framework::services::QuarloEventLogger;
using framework::services::QuarloMetricsLogger;

namespace {

// A loopback event-log and metrics server that records what it is sent.
class RemoteLoggersTest : public ::testing::Test {
protected:
    // The resets come before the addresses and timeouts are assigned, so that nothing they clear
    // can undo this setup.
    void SetUp() override
    {
        // The handler reads status afresh for each request, so a test changes the answer by
        // assigning status before it sends.
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            recorder.Record(req);
            res.status = status;
            res.set_content("ignored", "text/plain");
        };
        server.Server().Put("/customeventslog", record);
        server.Server().Post("/metrics-collection-endpoint", record);
        server.Start();
        QuarloEventLogger::ResetForTesting();
        QuarloMetricsLogger::ResetForTesting();
        QuarloEventLogger::LogServletAddress = server.Url("/customeventslog");
        QuarloMetricsLogger::MetricsServerAddress = server.Url("/metrics-collection-endpoint");
        // Far longer than a loaded machine takes to answer on loopback.
        QuarloEventLogger::ConnectTimeout = QuarloMetricsLogger::ConnectTimeout = 30s;
        QuarloEventLogger::TotalTimeout = QuarloMetricsLogger::TotalTimeout = 30s;
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, recorder before server, so the server has to
        // stop here, while the recorder its handler writes to still exists. A test may already
        // have stopped it, as FailedSendsReturnNormally does.
        server.Stop();
        QuarloEventLogger::ResetForTesting();
        QuarloMetricsLogger::ResetForTesting();
    }

    // The at() call throws when request i has not arrived, so check the count or wait before
    // calling this.
    std::string Sent(size_t i) { return recorder.All().at(i).Body; }

    testsupport::LoopbackServer server;
    testsupport::RequestRecorder recorder;
    int status = 200;
};

// Before any name is set.
TEST_F(RemoteLoggersTest, EventLoggerPutsOneJsonObjectWithUnsetNames)
{
    QuarloEventLogger::LogBlocking("tag", "msg", false);
    ASSERT_EQ(recorder.Count(), 1u);
    auto r = recorder.All()[0];
    EXPECT_EQ(r.Method, "PUT");
    EXPECT_EQ(r.Headers["Content-Type"], "application/json");
    // The raw text is compared, spaces included, because parsing alone would not show a change in
    // the layout. The parse below then proves that this hand-spaced text is valid JSON.
    EXPECT_EQ(r.Body, " { \"appName\":\"NOT_SET\",    \"appVersion\":\"NOT_SET\",    \"tag\":\"tag\",    "
                      "\"message\":\"@@@  msg\" }");
    auto json = nlohmann::json::parse(r.Body);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["message"], "@@@  msg");

    // A missing tag or message is sent as an empty string, not as null, and the message keeps its
    // "@@@  " prefix.
    QuarloEventLogger::LogBlocking(std::nullopt, std::nullopt, false);
    auto none = nlohmann::json::parse(Sent(1));
    EXPECT_EQ(none["tag"], "");
    EXPECT_EQ(none["message"], "@@@  ");
}

// Quotes, backslashes and slashes gain a backslash, and tab, newline, return, backspace and form
// feed become their two-character escapes. Other control characters are dropped, so x, 0x01, y,
// vertical tab, z comes out as xyz. Multi-byte UTF-8 passes through byte for byte.
TEST(EventLoggerEscapingTest, CleansForJson)
{
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"a\"b\\c/d", "a\\\"b\\\\c\\/d"},
        {"t\tn\nr\rb\bf\f", "t\\tn\\nr\\rb\\bf\\f"},
        {std::string("x\x01y\vz"), "xyz"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(QuarloEventLogger::cleanForJSON(in), out) << in.value_or("<none>");
}

// The message must go out whatever the device source does: return text, throw, return nothing, or
// not be set at all. Each failure leaves its own marker in front of the message, and the last two
// share one.
TEST_F(RemoteLoggersTest, DeviceLinePrecedesTheMessage)
{
    struct Case {
        std::function<std::optional<std::string>()> source;
        std::string expected;
    };
    const Case cases[] = {
        {[] { return std::optional<std::string>("UserID: u"); }, " DevInfo: UserID: u  ##      @@@  boom"},
        {[]() -> std::optional<std::string> { throw std::runtime_error("no state"); },
         "EXCEPTION_GETTING_DEVICE_INFO   @@@  boom"},
        {[] { return std::optional<std::string>(); }, "NULL_ERROR_GETTING_DEVICE_INFO ##    @@@  boom"},
        {nullptr, "NULL_ERROR_GETTING_DEVICE_INFO ##    @@@  boom"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        QuarloEventLogger::DeviceAndSessionInfoSource = cases[i].source;
        QuarloEventLogger::LogBlocking("t", "boom", true);
        // Requests pile up over the loop, so exactly i + 1 of them means that Sent(i) belongs to
        // this case.
        ASSERT_EQ(recorder.Count(), i + 1);
        EXPECT_EQ(nlohmann::json::parse(Sent(i))["message"], cases[i].expected);
    }
}

TEST_F(RemoteLoggersTest, NamesPrefixesAndTheClientsHeaders)
{
    std::string prefix = config::MAKER_DOMAIN_PREFIX;
    // With an empty prefix the name checks below would pass without anything having been stripped.
    ASSERT_FALSE(prefix.empty());
    QuarloEventLogger::SetAppNameAndVersion(prefix + "Game" + prefix);
    DrovelQuarloEventLogger::SetAppNameAndVersion(prefix + "Game");
    // The hook belongs to the Drovel logger alone: its headers must appear on the second request
    // and be absent from the first.
    DrovelQuarloEventLogger::SetRequestHeaders = [](QuarloEventLogger::Headers& h) {
        h.emplace_back("X-ZVQ-AppKey", "NULL");
        h.emplace_back("X-ZVQ-LibVer", "8");
    };
    // The blocking send finishes before the asynchronous one starts, which fixes the order: all[0]
    // is this logger's request and all[1] the Drovel one.
    QuarloEventLogger::LogBlocking("a", "b", false);
    DrovelQuarloEventLogger::LogAsync("c", "d");
    ASSERT_TRUE(recorder.WaitFor(2));
    auto all = recorder.All();
    auto own = nlohmann::json::parse(all[0].Body);
    EXPECT_EQ(own["appName"], "Game");
    EXPECT_EQ(own["appVersion"], config::PACKAGE_VERSION);
    EXPECT_EQ(all[0].Headers.count("X-ZVQ-AppKey"), 0u);

    auto drovel = nlohmann::json::parse(all[1].Body);
    EXPECT_EQ(drovel["appName"], prefix + "Game");
    EXPECT_EQ(drovel["message"], "d"); // sent unchanged
    EXPECT_EQ(all[1].Headers["X-ZVQ-AppKey"], "NULL");
    EXPECT_EQ(all[1].Headers["X-ZVQ-LibVer"], "8");
}

// The automatic flush counts every event queued since start-up (or the last reset).
TEST_F(RemoteLoggersTest, MetricsPostAutomaticBatchesOfThirtyInQueueOrder)
{
    for (int i = 1; i <= 29; ++i)
        QuarloMetricsLogger::EnqueueLogEvent("e" + std::to_string(i), {{"n", i}});
    // Twenty-nine events are one short of a batch. The pause gives a flush that started too early
    // time to reach the server before the count is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_TRUE(QuarloMetricsLogger::hasAnyMessagesToSend());
    QuarloMetricsLogger::EnqueueLogEvent("e30", {{"n", 30}});
    ASSERT_TRUE(recorder.WaitFor(1));
    // The server records a request before it answers, so the events must have left the queue
    // without waiting for that answer.
    EXPECT_FALSE(QuarloMetricsLogger::hasAnyMessagesToSend());
    for (int i = 31; i <= 60; ++i)
        QuarloMetricsLogger::EnqueueLogEvent("e" + std::to_string(i), {{"n", i}});
    ASSERT_TRUE(recorder.WaitFor(2));

    auto all = recorder.All();
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        const auto& r = all[batch];
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Headers.at("Content-Type"), "application/json");
        EXPECT_EQ(r.Headers.at("X-ZVQ-GameName"), "NOT_SET");
        EXPECT_EQ(r.Headers.at("X-ZVQ-GameVersion"), "NOT_SET");
        EXPECT_EQ(r.Headers.at("X-ZVQ-Tags"), "_");
        // The hash is recomputed from the body as received, so this proves that the header matches
        // the bytes sent, not which algorithm is used.
        EXPECT_EQ(r.Headers.at("X-ZVQ-Hash"), QuarloMetricsLogger::BodyHash(r.Body));
        // ordered_json keeps members in the order of the text. Plain nlohmann::json sorts by name
        // and would put "Events" first, which would defeat the order checks below.
        auto doc = nlohmann::ordered_json::parse(r.Body);
        ASSERT_EQ(doc.size(), 3u);
        auto it = doc.begin();
        EXPECT_EQ(it.key(), "__DrovelSession");
        EXPECT_EQ((++it).key(), "__DrovelUser");
        EXPECT_EQ(doc["__DrovelUser"], "");
        EXPECT_EQ((++it).key(), "Events");
        ASSERT_EQ(doc["Events"].size(), 30u);
        for (int i = 0; i < 30; ++i) {
            const auto& event = doc["Events"][i];
            // Event numbers run on across batches: batch 1 with i = 0 gives 1 * 30 + 0 + 1 = 31,
            // the first event after the first flush.
            int n = batch * 30 + i + 1;
            ASSERT_EQ(event.size(), 2u);
            EXPECT_EQ(event.begin().key(), "__Timestamp");
            EXPECT_EQ(event["__Timestamp"].get<std::string>().size(), 19u); // yyyy-MM-dd HH:mm:ss
            EXPECT_EQ(event["e" + std::to_string(n)]["n"], n);
        }
    }
}

TEST_F(RemoteLoggersTest, MetricsFlushSendsACopyTakenAtQueueingWithTheClientsIds)
{
    QuarloMetricsLogger::FlushLogBlocking(); // empty queue: nothing sent
    EXPECT_EQ(recorder.Count(), 0u);

    // The session id is a number here but travels as the string "-42".
    QuarloMetricsLogger::SessionIdSource = [] { return std::optional<int64_t>(-42); };
    QuarloMetricsLogger::UserIdSource = [] { return std::optional<std::string>("user-1"); };
    QuarloMetricsLogger::SetAppNameAndVersion(" My Game ");
    QuarloMetricsLogger::Json message = {{"score", 7}};
    QuarloMetricsLogger::EnqueueLogEvent("round", message);
    // Changing the caller's object after queueing must not reach the queued event, which still
    // sends 7.
    message["score"] = 99;
    QuarloMetricsLogger::FlushLogBlocking();
    ASSERT_EQ(recorder.Count(), 1u);
    auto r = recorder.All()[0];
    auto doc = nlohmann::json::parse(r.Body);
    EXPECT_EQ(doc["__DrovelSession"], "-42");
    EXPECT_EQ(doc["__DrovelUser"], "user-1");
    EXPECT_EQ(doc["Events"][0]["round"]["score"], 7);
    // The server decodes header values; the outer spaces survive only because
    // they were sent percent-encoded (a header value's own white space is trimmed).
    EXPECT_EQ(r.Headers["X-ZVQ-GameName"], " My Game ");
    EXPECT_EQ(r.Headers["X-ZVQ-GameVersion"], config::PACKAGE_VERSION);

    // A name of spaces alone counts as blank and is sent as "_", unlike " My Game ", whose outer
    // spaces are kept.
    QuarloMetricsLogger::SetAppNameAndVersion("   ");
    QuarloMetricsLogger::EnqueueLogEvent("x", QuarloMetricsLogger::Json::object());
    QuarloMetricsLogger::FlushLogBlocking();
    ASSERT_EQ(recorder.Count(), 2u);
    EXPECT_EQ(recorder.All()[1].Headers["X-ZVQ-GameName"], "_");
}

TEST_F(RemoteLoggersTest, InvalidUtf8IsReplacedAndTheBatchStillGoesOut)
{
    QuarloMetricsLogger::EnqueueLogEvent("before", {{"v", "ok"}});
    // The literal is split before b because b is a hex digit and would otherwise be read as part
    // of the \xFE escape.
    QuarloMetricsLogger::EnqueueLogEvent("bad\xC3", {{"v", "a\xFF\xFE"
                                                           "b"},
                                                     {"cut", "\xE2\x82"}});
    QuarloMetricsLogger::EnqueueLogEvent("after", {{"v", "\xC3\xA9"}});
    QuarloMetricsLogger::FlushLogBlocking();
    ASSERT_EQ(recorder.Count(), 1u);
    auto doc = nlohmann::json::parse(Sent(0));
    ASSERT_EQ(doc["Events"].size(), 3u);
    EXPECT_EQ(doc["Events"][0]["before"]["v"], "ok");
    // EF BF BD is U+FFFD, the replacement character. The stray bytes FF and FE yield one each,
    // while the cut-off sequence E2 82 yields a single one for both bytes.
    EXPECT_EQ(doc["Events"][1]["bad\xEF\xBF\xBD"]["v"], "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                                        "b");
    EXPECT_EQ(doc["Events"][1]["bad\xEF\xBF\xBD"]["cut"], "\xEF\xBF\xBD");
    EXPECT_EQ(doc["Events"][2]["after"]["v"], "\xC3\xA9");
    EXPECT_FALSE(QuarloMetricsLogger::hasAnyMessagesToSend());
}

TEST(MetricsHeadersTest, BlankValuesBecomeTheDefault)
{
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "_"}, {"", "_"}, {" \t ", "_"}, {" a b ", " a b "}, {"x", "x"}};
    for (auto& [in, out] : cases)
        EXPECT_EQ(QuarloMetricsLogger::createNonEmptyStringForHeader(in), out);
}

TEST_F(RemoteLoggersTest, FailedSendsReturnNormally)
{
    // An error status is neither thrown nor retried: two calls leave exactly two requests.
    status = 500;
    QuarloEventLogger::LogBlocking("t", "m", false);
    DrovelQuarloEventLogger::LogBlocking("t", "m");
    EXPECT_EQ(recorder.Count(), 2u);
    server.Stop();
    // With the server stopped, the sends must fail well inside the 30-second timeouts set in
    // SetUp, not wait them out.
    auto start = std::chrono::steady_clock::now();
    QuarloEventLogger::LogBlocking("t", "m", true);
    QuarloMetricsLogger::EnqueueLogEvent("k", {{"v", 1}});
    QuarloMetricsLogger::FlushLogBlocking();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // An address with a scheme other than HTTP must also let the call return without throwing.
    QuarloEventLogger::LogServletAddress = "ftp://127.0.0.1/x";
    QuarloEventLogger::LogBlocking("t", "m", false);
}

} // namespace
