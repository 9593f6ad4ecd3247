#pragma once
#include <functional>
#include <optional>
#include <string>

#include "framework/services/QuarloEventLogger.h"

namespace framework::services {

// The event logger of the promotion service client: the twin of
// QuarloEventLogger with the client's request headers, the message sent
// unchanged and the name kept whole.
class DrovelQuarloEventLogger {
public:
    // Adds the promotion client's headers to a request; installed by the client.
    static std::function<void(QuarloEventLogger::Headers&)> SetRequestHeaders;

    static void LogBlocking(const std::optional<std::string>& tag, const std::optional<std::string>& message);
    static void LogAsync(const std::optional<std::string>& tag, const std::optional<std::string>& message);
    static void SetAppNameAndVersion(const std::string& appName);
    static std::string GetAppVersionBasedOnPlatform();
    static std::string GameName();
    static std::string GameVersion();
    static std::string makeJsonStringForRequest(const std::optional<std::string>& tag,
                                                const std::optional<std::string>& message);
    static std::string cleanForJSON(const std::optional<std::string>& s)
    {
        return QuarloEventLogger::cleanForJSON(s);
    }
};

} // namespace framework::services
