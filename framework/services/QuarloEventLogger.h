#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::services {

// Sends one text event at a time to the event-log server as a JSON object in
// an HTTP PUT. Never raises to its caller and never reads the answer. Crash
// reports of the framework go through it.
class QuarloEventLogger {
public:
    static constexpr const char* HttpMethod = "PUT";
    static constexpr const char* ContentType = "application/json";
    static constexpr const char* ExceptionStartTag = "@@@  ";

    // The endpoint; empty means unreachable. Defaults to the build setting.
    static std::string LogServletAddress;
    // Every exchange has both limits.
    static std::chrono::milliseconds ConnectTimeout;
    static std::chrono::milliseconds TotalTimeout;
    // The promotion client's crash-report line; none (or not installed) stands
    // for an absent answer, a throw for a failed one.
    static std::function<std::optional<std::string>()> DeviceAndSessionInfoSource;

    // Sends never throw to their callers: a failure is logged.
    static void LogBlocking(const std::optional<std::string>& tag, const std::optional<std::string>& message,
                            bool appendFullDeviceAndSessionInfo);
    static void LogAsync(const std::optional<std::string>& tag, const std::optional<std::string>& message,
                         bool appendFullDeviceAndSessionInfo);
    static void SetAppNameAndVersion(const std::string& appName);
    // Tests: the configuration of a fresh start for this logger and its promotion
    // client twin (build-setting address, default limits, no sources, unset names).
    static void ResetForTesting();
    static std::string GetAppVersionBasedOnPlatform();
    static std::string GameName();
    static std::string GameVersion();

    // The body, with the maker's prefix removed from the name.
    static std::string makeJsonStringForRequest(const std::optional<std::string>& tag,
                                                const std::optional<std::string>& message);
    static std::string cleanForJSON(const std::optional<std::string>& s);
    static std::string GetDeviceAndSessionInfo();
    // The message as sent: the start tag, after the device line when asked.
    static std::string PrepareMessage(const std::optional<std::string>& message,
                                      bool appendFullDeviceAndSessionInfo);

    // Shared by both event loggers: the body layout and the send.
    static std::string BuildBody(const std::string& name, const std::string& version,
                                 const std::optional<std::string>& tag,
                                 const std::optional<std::string>& message);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    static void Send(const std::string& address, const std::string& body, Headers headers, bool blocking);
};

} // namespace framework::services
