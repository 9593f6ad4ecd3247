/*
 * Collects keyed JSON events in one process-wide queue and posts them as a single JSON document.
 * EnqueueLogEvent adds to the queue and starts an asynchronous flush at every thirtieth event.
 * Flush takes the whole queue, wraps it with the session and user ids, hashes the finished text
 * and sends it with identifying headers. The queue, the counter and the names share one mutex,
 * which is held just long enough to copy or swap data, so building the JSON and the network call
 * run without it. Once the queue has been taken, a failed send is logged and its events are gone.
 */
#include "framework/services/QuarloMetricsLogger.h"

#include "framework/services/QuarloEventLogger.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Log.h"
#include "platform/drawing/Text.h"

#include "BuildConfig.h"

#include <ctime>
#include <exception>

namespace framework::services {

namespace {

struct State {
    std::mutex metricsLock;
    // Counts events since the last automatic flush. An explicit flush does not reset it: after 10
    // events and a manual flush, the next automatic one comes 20 events later.
    int MessageLogCounter = 0;
    std::vector<QuarloMetricsLogger::EnquedMessage> enquedMessages;
    std::string gameName = "NOT_SET";
    std::string gameVersion = "NOT_SET";
    std::string tag;
};

// A function-local static is built on first use, so events may be logged even while other static
// objects are still being constructed.
State& TheState()
{
    static State state;
    return state;
}

} // namespace

std::string QuarloMetricsLogger::MetricsServerAddress = config::METRICS_ADDRESS;
namespace {
constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{15000};
constexpr std::chrono::milliseconds DEFAULT_TOTAL_TIMEOUT{60000};
} // namespace

// Kept as named constants so that ResetForTesting can restore the same limits.
std::chrono::milliseconds QuarloMetricsLogger::ConnectTimeout{DEFAULT_CONNECT_TIMEOUT};
std::chrono::milliseconds QuarloMetricsLogger::TotalTimeout{DEFAULT_TOTAL_TIMEOUT};
std::function<std::optional<int64_t>()> QuarloMetricsLogger::SessionIdSource;
std::function<std::optional<std::string>()> QuarloMetricsLogger::UserIdSource;

void QuarloMetricsLogger::EnqueueLogEvent(const std::string& eventKey, Json jsonMessageObject)
{
    bool flushDue = false;
    {
        State& s = TheState();
        std::lock_guard lock(s.metricsLock);
        // The entry's Time is set by its default initializer here, so the timestamp sent is that
        // of queueing and not of the flush.
        EnquedMessage entry;
        entry.Key = eventKey;
        entry.Message = std::move(jsonMessageObject);
        s.enquedMessages.push_back(std::move(entry));
        if (++s.MessageLogCounter >= FlushEveryThisManyMessages) {
            s.MessageLogCounter = 0;
            flushDue = true;
        }
    }
    // The flush starts after the block has released metricsLock. Flush locks the same
    // non-recursive mutex again, so calling it inside the block would deadlock.
    if (flushDue)
        FlushLogAsync();
}

bool QuarloMetricsLogger::hasAnyMessagesToSend()
{
    State& s = TheState();
    std::lock_guard lock(s.metricsLock);
    return !s.enquedMessages.empty();
}

std::string QuarloMetricsLogger::FormatTime(std::chrono::system_clock::time_point time)
{
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // localtime_r fills a caller-owned struct, where localtime shares a static one between
    // threads. The text takes 19 characters and a terminator, well within the 32 bytes.
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string QuarloMetricsLogger::makeJSonStringFromEnqueuedLogsAndClearQueue()
{
    std::vector<EnquedMessage> taken;
    {
        State& s = TheState();
        std::lock_guard lock(s.metricsLock);
        // The swap empties the queue in constant time. Events queued by other threads from here on
        // belong to the next batch.
        taken.swap(s.enquedMessages);
    }
    std::optional<std::string> session;
    std::optional<std::string> user;
    // The sources are outside code and run without the lock. If one throws, the batch still goes
    // out, with an empty string for each id not obtained.
    try {
        if (SessionIdSource)
            if (auto id = SessionIdSource())
                session = std::to_string(*id);
        if (UserIdSource)
            user = UserIdSource();
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("metrics: session ids unavailable: ") + e.what());
    }
    Json batch = Json::object();
    QuarloJsonHelpers::AddNullableStringToJsonObject(batch, "__DrovelSession", session.value_or(""));
    QuarloJsonHelpers::AddNullableStringToJsonObject(batch, "__DrovelUser", user.value_or(""));
    batch["Events"] = Json::array();
    // The reference stays valid because no further key is added to batch while the loop fills the
    // array.
    Json& events = batch["Events"];
    for (auto& entry : taken) {
        Json event = Json::object();
        QuarloJsonHelpers::AddNullableStringToJsonObject(event, "__Timestamp", FormatTime(entry.Time));
        event[entry.Key] = std::move(entry.Message);
        events.push_back(std::move(event));
    }
    // The batch is already off the queue: a message with invalid UTF-8 gets
    // U+FFFD in place of its bad bytes rather than losing every event with it.
    return batch.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string QuarloMetricsLogger::createNonEmptyStringForHeader(const std::optional<std::string>& input)
{
    // A null, empty or blank value becomes the placeholder "_", so the header is not sent empty.
    // Any other value is returned untrimmed.
    if (!input || platform::Trim(*input).empty())
        return DefaultEmptyHeaderValue;
    return *input;
}

std::string QuarloMetricsLogger::BodyHash(const std::string& body)
{
    // Unsigned arithmetic wraps modulo 2^32, which the hash relies on. For an empty body the start
    // value 2166136261 comes out unchanged and prints as -2128831035.
    uint32_t hash = 2166136261u;
    for (unsigned char c : body) {
        hash ^= c;
        hash *= 16777619u;
    }
    return std::to_string(static_cast<int32_t>(hash));
}

void QuarloMetricsLogger::setHeaders(std::vector<std::pair<std::string, std::string>>& headers,
                                     const std::string& jsonHash)
{
    // The placeholder is chosen on the raw value, before escaping.
    auto value = [](const std::optional<std::string>& v) {
        return platform::HttpClient::EscapeDataString(createNonEmptyStringForHeader(v));
    };
    headers.emplace_back("X-ZVQ-GameName", value(GameName()));
    headers.emplace_back("X-ZVQ-GameVersion", value(GameVersion()));
    headers.emplace_back("X-ZVQ-Tags", value(Tag()));
    headers.emplace_back("X-ZVQ-Hash", value(jsonHash));
}

void QuarloMetricsLogger::Flush(bool blocking)
{
    try {
        if (!hasAnyMessagesToSend())
            return;
        platform::HttpRequest request;
        request.Method = HttpMethod;
        request.Url = MetricsServerAddress;
        // The body must be complete before setHeaders runs, because the hash covers exactly the
        // bytes that are sent.
        request.Body = makeJSonStringFromEnqueuedLogsAndClearQueue();
        request.Headers.emplace_back("Content-Type", ContentType);
        setHeaders(request.Headers, BodyHash(request.Body));
        request.ConnectTimeout = ConnectTimeout;
        request.TotalTimeout = TotalTimeout;
        request.MaxResponseBytes = 64 * 1024;
        // Captures nothing, so the asynchronous send can call it after Flush has returned.
        auto report = [](const platform::HttpResponse& response) {
            if (!response.Ok)
                platform::Log::Write("metrics: batch not sent: " + response.Error);
        };
        if (blocking)
            report(platform::HttpClient::Shared().Send(request));
        else
            platform::HttpClient::Shared().SendAsync(std::move(request), report);
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("metrics: ") + e.what());
    } catch (...) {
        platform::Log::Write("metrics: unknown failure");
    }
}

void QuarloMetricsLogger::FlushLogAsync()
{
    Flush(false);
}

void QuarloMetricsLogger::FlushLogBlocking()
{
    Flush(true);
}

void QuarloMetricsLogger::SetAppNameAndVersion(const std::string& appName)
{
    // Fetched before locking, so that metricsLock is not held across a call into another class.
    std::string version = QuarloEventLogger::GetAppVersionBasedOnPlatform();
    State& s = TheState();
    std::lock_guard lock(s.metricsLock);
    s.gameName = appName;
    s.gameVersion = version;
}

std::string QuarloMetricsLogger::GameName()
{
    State& s = TheState();
    std::lock_guard lock(s.metricsLock);
    return s.gameName;
}

std::string QuarloMetricsLogger::GameVersion()
{
    State& s = TheState();
    std::lock_guard lock(s.metricsLock);
    return s.gameVersion;
}

std::string QuarloMetricsLogger::Tag()
{
    State& s = TheState();
    std::lock_guard lock(s.metricsLock);
    return s.tag;
}

void QuarloMetricsLogger::ResetForTesting()
{
    MetricsServerAddress = config::METRICS_ADDRESS;
    ConnectTimeout = DEFAULT_CONNECT_TIMEOUT;
    TotalTimeout = DEFAULT_TOTAL_TIMEOUT;
    SessionIdSource = nullptr;
    UserIdSource = nullptr;
    State& s = TheState();
    std::lock_guard lock(s.metricsLock);
    s.MessageLogCounter = 0;
    s.enquedMessages.clear();
    s.gameName = s.gameVersion = "NOT_SET";
    s.tag.clear();
}

} // namespace framework::services
