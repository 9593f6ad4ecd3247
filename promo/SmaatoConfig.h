#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/host/DeviceInformation.h"

namespace promo {

// Request constants and the device data of the Smaato ad client, read once
// per run. The server's base address is a build setting (empty: unreachable).
class SmaatoConfig {
public:
    static constexpr const char* REQUEST_PATH = "/oapi/reqAd.jsp";
    static constexpr const char* CLIENT_PARAMETER = "sdkw81-112";
    static constexpr const char* APIVER_PARAMETER = "413";
    static constexpr const char* FORMAT_PARAMETER = "all";

    // The base address followed by REQUEST_PATH; empty when no server is set.
    static std::string BASE_REQUEST_URL();

    // Reads the device data and computes this run's session hash; only the
    // first call does anything.
    static void RefreshCachedDeviceData();
    static std::string DeviceID();
    static std::string DeviceManufacturer();
    static std::string DeviceName();
    static std::string DeviceFriendlyName();
    static std::string OperatingSystem();
    static std::string Session();

    // UI thread. The web view's user agent: at once when cached, else from a
    // hidden web view's "GetUserAgent" script. On failure the text is none and
    // the error says why; the cache stays as it was.
    using UserAgentDone = std::function<void(const std::optional<std::string>& userAgent, const std::string& error)>;
    static void GetUserAgent(UserAgentDone done);
    // The handler of the hidden view's script answer (public for tests).
    static void StoreUserAgentAnswer(bool ok, const std::string& value, const std::string& error,
                                     const UserAgentDone& done);

    // Tests: another server, fixed device data, a fresh cache.
    static void SetBaseForTesting(const std::string& base);
    static void SetDeviceForTesting(const platform::DeviceInformation& device);
    static void ResetForTesting();
};

} // namespace promo
