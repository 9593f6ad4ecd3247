/*
 * Reads and writes A/B test assignments, parses the test string, and uploads queued events with
 * session counters. A successful parse logs an event and asks for an upload; SendABTestAnalytics
 * copies the queue and counters under the helper's lock, and a background task sends them.
 * FinishUpload then removes just what was acknowledged, so a failed upload loses nothing. The
 * parser's debug values have a separate state and lock.
 */
#include "promo/ABTest.h"

#include <mutex>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"
#include "platform/drawing/Text.h"
#include "platform/system/WallClock.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"
#include "promo/StringUtil.h"

namespace promo {
namespace {

using Json = nlohmann::ordered_json;

// A missing key and an explicit null both give none; a value of another type throws, so a wrong
// type is not mistaken for an absent field.
std::optional<std::string> ReadOptionalString(const Json& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string("A/B test: ") + key + " is not a string");
    return it->get<std::string>();
}

struct HelperState {
    std::mutex lock;
    std::vector<ABTestEvent> events;
    // Points to const, so a reader can go on using its copy of the pointer without the lock after
    // SetCurrentTest has put another in place.
    std::shared_ptr<const TestOption> currentTest;
    int64_t sessionTimeSinceLastSend = 0;
    int32_t appStarts = 0;
    // Set together with the snapshot and cleared when the upload ends. While it is set no second
    // upload can start and carry the same events again.
    bool sendingInProgress = false;
};

HelperState& Helper()
{
    static HelperState& state = *new HelperState; // outlives the workers at exit
    return state;
}

// Runs f on the helper's state under its lock.
template <class F> auto Locked(F f)
{
    // The plain auto return type drops references, so callers get a copy made while the guard is
    // still held.
    HelperState& h = Helper();
    std::lock_guard guard(h.lock);
    return f(h);
}

// Kept for the debug texts across parses: korvaneId is overwritten by a later one, while adUnits
// grows until ResetForTesting.
struct ParserState {
    std::mutex lock;
    std::string korvaneId;
    std::string adUnits;
    bool received = false;
};

ParserState& Parser()
{
    static ParserState state;
    return state;
}

// Pieces between separators, empty ones dropped.
std::vector<std::string> SplitDroppingEmpty(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // "a_/__/_b" split at "_/_" gives "a", "" and "b", and the empty piece is dropped. The
    // separator must not be empty, or start would never advance.
    while (true) {
        size_t at = text.find(separator, start);
        std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (at == std::string::npos)
            break;
        start = at + separator.size();
    }
    return pieces;
}

// Ends an upload. Without an Ok answer holding a "status:ok" line, the events and counters stay as
// they were and go out with the next upload.
void FinishUpload(const DrovelHttpAnswer& answer, size_t eventsCarried, int64_t timeSent, int32_t startsSent)
{
    HelperState& h = Helper();
    if (answer.Ok) {
        for (std::string_view line : platform::LineRange(answer.Body)) {
            if (line != "status:ok")
                continue;
            // Only what this upload carried is acknowledged: events logged
            // meanwhile wait for the next one.
            std::lock_guard guard(h.lock);
            // New events are appended at the end, so the first eventsCarried entries are the ones
            // sent: with 3 sent and 2 logged meanwhile, the 2 remain. The min keeps the range
            // inside the list if it was cleared in between.
            h.events.erase(h.events.begin(), h.events.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                    eventsCarried, h.events.size())));
            // Subtracted rather than set to zero, to keep time added during the exchange: 120 sent
            // and 30 added since leaves 30.
            h.sessionTimeSinceLastSend -= timeSent;
            h.appStarts -= startsSent;
            // A second "status:ok" line would otherwise subtract the same amounts again. Leaving
            // the loop also releases the guard, which the lock below needs.
            break;
        }
    }
    // The mark is cleared after the removal; the other way round, a new upload could pick up
    // events that were already acknowledged.
    std::lock_guard guard(h.lock);
    h.sendingInProgress = false;
}

} // namespace

std::shared_ptr<TestOption> ReadTestOption(const Json& json)
{
    if (json.is_null())
        return nullptr;
    if (!json.is_object())
        throw std::runtime_error("A/B test: not an object");
    auto option = std::make_shared<TestOption>();
    option->optkey = ReadOptionalString(json, "optkey");
    option->name = ReadOptionalString(json, "name");
    if (auto it = json.find("variables"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw std::runtime_error("A/B test: variables is not an object");
        // Copying and writing back recurse per level: only bounded values pass.
        if (!framework::services::QuarloJsonHelpers::NestingWithin(*it))
            throw std::runtime_error("A/B test: variables nested too deeply");
        option->variables = *it;
    }
    // Measures the form that WriteTestOption produces, not the input, so unknown keys in the input
    // do not count towards the limit.
    if (WriteTestOption(option.get()).dump().size() > MAX_TEST_OPTION_BYTES)
        throw std::runtime_error("A/B test: larger than " + std::to_string(MAX_TEST_OPTION_BYTES) + " bytes");
    return option;
}

// Absent fields are written as null rather than left out. ReadTestOption takes null as absent, so
// an option survives the round trip.
Json WriteTestOption(const TestOption* option)
{
    if (option == nullptr)
        return nullptr;
    Json j = Json::object();
    j["optkey"] = option->optkey ? Json(*option->optkey) : Json(nullptr);
    j["name"] = option->name ? Json(*option->name) : Json(nullptr);
    j["variables"] = option->variables ? *option->variables : Json(nullptr);
    return j;
}

std::string ABTestEvent::ToString() const
{
    return EventName + "@" + EventTimeStamp + ":1";
}

// Needs no current test: the event waits in the queue until an upload carrying it is acknowledged.
void ABTestHelper::LogEvent(const std::string& parameter)
{
    ABTestEvent event{parameter, std::to_string(platform::WallClock::UnixSeconds())};
    HelperState& h = Helper();
    std::lock_guard guard(h.lock);
    h.events.push_back(std::move(event));
}

// Works in three steps: snapshot under the lock, build the request without it, send on a
// background task. The network exchange therefore never blocks threads that log events or add
// session time.
void ABTestHelper::SendABTestAnalytics()
{
    HelperState& h = Helper();
    std::string body;
    std::string optkey;
    size_t carried = 0;
    int64_t timeSent = 0;
    int32_t startsSent = 0;
    {
        std::lock_guard guard(h.lock);
        if (h.sendingInProgress || !h.currentTest)
            return;
        // Without a variant key there is nothing to address the upload to.
        if (!h.currentTest->optkey)
            return;
        // Copied out because the current test may be replaced once the lock is released.
        optkey = *h.currentTest->optkey;
        const std::string t = std::to_string(platform::WallClock::UnixSeconds());
        timeSent = h.sessionTimeSinceLastSend;
        startsSent = h.appStarts;
        // With t = 1000 and 120 counted, the line reads "session.time@1000:120". Event lines have
        // the same name@time:number shape, with 1 as the number.
        body = "session.time@" + t + ":" + std::to_string(timeSent) + "\r\n";
        body += "session.app.start@" + t + ":" + std::to_string(startsSent) + "\r\n";
        for (const ABTestEvent& e : h.events)
            body += e.ToString() + "\r\n";
        carried = h.events.size();
        // Set under the same lock as the check above, so of two simultaneous callers just one goes
        // on.
        h.sendingInProgress = true;
    }
    const std::string base = DrovelLib::GetAbTestLogUrl();
    // With no address to send to, the mark must be taken back or no later upload could start. The
    // queue and counters are untouched.
    if (base.empty()) {
        std::lock_guard guard(h.lock);
        h.sendingInProgress = false;
        return;
    }
    DrovelHttpRequest request;
    request.Method = HttpMethod;
    // Each value is escaped so that a '&' or '=' inside it cannot split the query.
    request.Url = base +
                  "?user=" + DrovelHttp::EscapeDataString(DrovelLib::GetUserID_ValidOnlyAfterSessionStart()) +
                  "&session=" + DrovelHttp::EscapeDataString(std::to_string(DrovelLib::GetSessionId())) +
                  "&appkey=" + DrovelHttp::EscapeDataString(DrovelLib::GetApplicationKey().value_or("")) +
                  "&optkey=" + DrovelHttp::EscapeDataString(optkey);
    request.ContentType = ContentType;
    request.Body = std::move(body);
    // Everything is captured by value, since the task may run after this method has returned.
    DrovelTasks::Run("A/B test upload", [request = std::move(request), carried, timeSent, startsSent] {
        DrovelHttpAnswer answer;
        try {
            answer = DrovelHttp::Send(request);
        } catch (...) {
            // A throwing send must still reach FinishUpload, which is what clears the upload mark.
            answer = {};
        }
        FinishUpload(answer, carried, timeSent, startsSent);
    });
}

void ABTestHelper::IncreaseSessionTime(int64_t delta)
{
    HelperState& h = Helper();
    std::lock_guard guard(h.lock);
    h.sessionTimeSinceLastSend += delta;
}

bool ABTestHelper::IsTestOptionAvailable(const std::string& testOption)
{
    // Works on its own copy of the pointer, so the test cannot be replaced or freed between the
    // checks. The whole name has to match.
    auto test = CurrentTest();
    return test && test->name && *test->name == testOption;
}

bool ABTestHelper::IsClientInTest()
{
    return CurrentTest() != nullptr;
}

std::shared_ptr<const TestOption> ABTestHelper::CurrentTest()
{
    return Locked([](HelperState& h) { return h.currentTest; });
}

// Null means no test, and uploads then do not start. Queued events are kept over the change and go
// out under the optkey that is current at the next upload.
void ABTestHelper::SetCurrentTest(std::shared_ptr<const TestOption> test)
{
    HelperState& h = Helper();
    std::lock_guard guard(h.lock);
    h.currentTest = std::move(test);
}

// Events already on their way are still included until their upload is acknowledged.
std::vector<ABTestEvent> ABTestHelper::PendingEvents()
{
    return Locked([](HelperState& h) { return h.events; });
}

int64_t ABTestHelper::SessionTimeSinceLastSend()
{
    return Locked([](HelperState& h) { return h.sessionTimeSinceLastSend; });
}

int32_t ABTestHelper::AppStarts()
{
    return Locked([](HelperState& h) { return h.appStarts; });
}

bool ABTestHelper::IsSendingInProgress()
{
    return Locked([](HelperState& h) { return h.sendingInProgress; });
}

void ABTestHelper::ResetForTesting()
{
    HelperState& h = Helper();
    std::lock_guard guard(h.lock);
    h.events.clear();
    h.currentTest.reset();
    h.sessionTimeSinceLastSend = 0;
    h.appStarts = 0;
    h.sendingInProgress = false;
}

bool ABTestStringParser::ParseTestStringAndLogToBackend(const std::optional<std::string>& testString,
                                                        std::optional<std::string>& outKorvaneId,
                                                        bool& outUseMinimizationFix,
                                                        std::map<std::string, std::string>& other)
{
    // The outputs are reset first, so a null string leaves defaults. A parse that fails at a later
    // pair keeps what earlier pairs had set, so callers should check the result before using them.
    outKorvaneId.reset();
    outUseMinimizationFix = true;
    other.clear();
    if (!testString)
        return false;
    ParserState& p = Parser();
    {
        std::lock_guard guard(p.lock);
        // Records that a string arrived, even if it then proves malformed; a null string does not
        // count.
        p.received = true;
    }
    try {
        auto pairs = SplitDroppingEmpty(*testString, ABTest_KeySeparator);
        if (pairs.empty())
            return false;
        // "KorKey_._abc_/_UseMin_._0" gives the id "abc" and turns minimisation off, so
        // UsesMinimize_False is logged.
        for (const std::string& rawPair : pairs) {
            std::string pair(platform::Trim(rawPair));
            if (pair.empty())
                continue;
            auto parts = SplitDroppingEmpty(pair, ABTest_AssignmentSeparator);
            // "KorKey_._" yields a single piece, since empty ones are dropped, and fails here.
            // Pieces after the second are ignored.
            if (parts.size() < 2)
                return false;
            std::string key(platform::Trim(parts[0]));
            std::string value(platform::Trim(parts[1]));
            if (key.empty() || value.empty())
                return false;
            // Taken for each pair and released before the ABTestHelper calls below, so the
            // parser's lock is never held together with the helper's.
            std::lock_guard guard(p.lock);
            if (key == ABTest_Key_KorvaneId) {
                outKorvaneId = value;
                p.korvaneId = value;
            } else if (key == ABTest_Key_UseMininimizationFix) {
                // Any value other than "1" or "true" turns it off; without the key it stays on.
                outUseMinimizationFix = value == "1" || value == "true";
            } else if (other.emplace(key, value).second) {
                // emplace keeps the first value of a repeated key, so the debug text, such as " |
                // a: 1", gets one entry for it per parse.
                p.adUnits += " | " + key + ": " + value;
            }
        }
    } catch (...) {
        return false;
    }
    // Logged before the send so that the upload's snapshot includes it. If an upload is already
    // under way, the event waits for a later one.
    ABTestHelper::LogEvent(outUseMinimizationFix ? ABTest_Event_UsesMinimize_True
                                                 : ABTest_Event_UsesMinimize_False);
    ABTestHelper::SendABTestAnalytics();
    return true;
}

void ABTestStringParser::GetValueFromDictOrDefault(const std::map<std::string, std::string>* dict,
                                                   const char* key, std::string& inOutResultOrDefault)
{
    if (key == nullptr)
        throw std::invalid_argument("key");
    // Without a dictionary the caller's value stands as the default.
    if (dict == nullptr)
        return;
    auto it = dict->find(key);
    if (it != dict->end() && !it->second.empty())
        inOutResultOrDefault = it->second;
}

std::string ABTestStringParser::DebugText_KorvaneId()
{
    std::lock_guard guard(Parser().lock);
    return Parser().korvaneId;
}

std::string ABTestStringParser::DebugText_AdUnits()
{
    std::lock_guard guard(Parser().lock);
    return Parser().adUnits;
}

bool ABTestStringParser::WasTestParseDataRecieved()
{
    std::lock_guard guard(Parser().lock);
    return Parser().received;
}

void ABTestStringParser::ResetForTesting()
{
    std::lock_guard guard(Parser().lock);
    Parser().korvaneId.clear();
    Parser().adUnits.clear();
    Parser().received = false;
}

} // namespace promo
