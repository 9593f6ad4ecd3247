#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/QuarloJsonHelpers.h"

namespace framework::services {

// Batched metrics: events (a key and a JSON object) are queued and sent as one
// JSON document in an HTTP POST, automatically after every 30 events or when a
// caller flushes. Never raises to its caller; nothing is retried.
class QuarloMetricsLogger {
public:
    using Json = QuarloJsonHelpers::Json;

    static constexpr const char* HttpMethod = "POST";
    static constexpr const char* ContentType = "application/json";
    static constexpr int FlushEveryThisManyMessages = 30;
    static constexpr const char* DefaultEmptyHeaderValue = "_";
    static constexpr const char* ReservedFieldNamePrefix = "__";

    struct EnquedMessage {
        std::string Key;
        Json Message = Json::object();
        std::chrono::system_clock::time_point Time = std::chrono::system_clock::now();
    };

    // The endpoint; empty means unreachable. Defaults to the build setting.
    static std::string MetricsServerAddress;
    static std::chrono::milliseconds ConnectTimeout;
    static std::chrono::milliseconds TotalTimeout;
    // The promotion client's session and user ids; installed by the client.
    static std::function<std::optional<int64_t>()> SessionIdSource;
    static std::function<std::optional<std::string>()> UserIdSource;

    // Any thread. The message is copied: later changes by the caller are not sent.
    static void EnqueueLogEvent(const std::string& eventKey, Json jsonMessageObject);
    static void FlushLogAsync();
    static void FlushLogBlocking();
    static void SetAppNameAndVersion(const std::string& appName);
    // Tests: the configuration of a fresh start (build-setting address, default limits,
    // no sources, unset names) and an empty queue.
    static void ResetForTesting();

    static bool hasAnyMessagesToSend();
    static std::string makeJSonStringFromEnqueuedLogsAndClearQueue();
    static void setHeaders(std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& jsonHash);
    static std::string createNonEmptyStringForHeader(const std::optional<std::string>& input);
    // "yyyy-MM-dd HH:mm:ss" in local time.
    static std::string FormatTime(std::chrono::system_clock::time_point time);
    // The body hash of "X-ZVQ-Hash": 32-bit FNV-1a over the UTF-8 bytes, as a
    // signed decimal. A receiver that checks it computes the same.
    static std::string BodyHash(const std::string& body);

    static std::string GameName();
    static std::string GameVersion();
    static std::string Tag();

private:
    static void Flush(bool blocking);
};

} // namespace framework::services
