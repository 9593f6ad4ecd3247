/*
 * Collects what describes the client: user id, language tag, application version, region, device
 * and screen. The state's set-up pulls the id and the language through the static helpers, which
 * keep no state of their own, and puts a substitute wherever a lookup yields nothing. The
 * remaining helpers turn system values into short strings and answer with a fixed text when they
 * have no usable value.
 */
#include "promo/DrovelState.h"

#include <sys/utsname.h>

#include <cmath>

#include "BuildConfig.h"
#include "framework/services/LocalizationFixHelper.h"
#include "platform/files/UserIdentity.h"
#include "promo/DrovelFileLogger.h"

namespace promo {

using framework::services::LocalizationFixHelper;

// Returns string literals, so the pointer stays valid for the whole run and must not be freed. A
// value outside the enumerators falls past the switch to "Unknown".
const char* PlatformName(PlatformType platform)
{
    switch (platform) {
    case PlatformType::WindowsPhone7:
        return "WindowsPhone7";
    case PlatformType::WindowsPhone7Emulator:
        return "WindowsPhone7Emulator";
    case PlatformType::Windows8:
        return "Windows8";
    case PlatformType::Windows8Emulator:
        return "Windows8Emulator";
    case PlatformType::AndroidAmazon:
        return "AndroidAmazon";
    case PlatformType::AndroidGooglePlay:
        return "AndroidGooglePlay";
    }
    return "Unknown";
}

void DrovelState::InitBasedOnPlatform()
{
    try {
        UserId = DrovelDeviceAndUserPlatformHelpers::GetUserID_PlatformImplementation_Async();
    } catch (const std::exception& e) {
        DrovelFileLogger::LogToConsoleAndFileAsync("drovel_core", std::string("user id: ") + e.what(), true);
    }
    // Catches both an empty answer and a throw, which leaves the field unassigned. An id already
    // set by an earlier call therefore survives a failed lookup.
    if (UserId.empty())
        UserId = platform::UserIdentity::RandomId(32);
    Region = DrovelDeviceAndUserPlatformHelpers::GetLanguageCode_PlatformImplementation();
    AppVersion = config::PACKAGE_VERSION;
    if (AppVersion.empty())
        AppVersion = "0.0.0.0";
}

std::string DrovelDeviceAndUserPlatformHelpers::GetUserID_PlatformImplementation_Async()
{
    return platform::UserIdentity::UserId();
}

std::string DrovelDeviceAndUserPlatformHelpers::GetLanguageCode_PlatformImplementation()
{
    auto languages = LocalizationFixHelper::UserLanguagesFromEnvironment();
    return languages.empty() ? "en-US" : languages.front();
}

std::string DrovelDeviceAndUserPlatformHelpers::GetTwoLetterCountryGeoCountryCode_PlatformImplementation()
{
    for (const auto& tag : LocalizationFixHelper::UserLanguagesFromEnvironment()) {
        size_t dash = tag.find('-');
        // Counts the characters after the first dash: "en-US" has 5 - 2 - 1 = 2 and gives "US",
        // while "es-419" has three and the next language is tried.
        if (dash != std::string::npos && tag.size() - dash - 1 == 2)
            return tag.substr(dash + 1);
    }
    return "US";
}

std::string DrovelDeviceAndUserPlatformHelpers::GetDeviceInfo_PlatformImplementation()
{
    utsname name{};
    if (uname(&name) != 0)
        return "Linux, exception getting detailed info: uname failed####";
    return std::string(name.sysname) + ": " + name.release;
}

std::string DrovelDeviceAndUserPlatformHelpers::ScreenString(double viewWidth, double viewHeight,
                                                             double rawPixelsPerViewPixel)
{
    const double k = rawPixelsPerViewPixel;
    // Negated comparisons also reject NaN, for which a plain "<= 0" test would be false.
    if (!(k > 0) || !(viewWidth > 0) || !(viewHeight > 0))
        return "unknown";
    // nearbyint rounds halves to even in the default rounding mode.
    auto w = static_cast<long long>(std::nearbyint(viewWidth * k));
    auto h = static_cast<long long>(std::nearbyint(viewHeight * k));
    // The cast drops the fraction, unlike the rounded sizes: 1.255 gives 125.
    auto scale = static_cast<long long>(k * 100);
    return std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(scale);
}

std::string DrovelDeviceAndUserPlatformHelpers::ValidateString(const std::function<std::string()>& text)
{
    try {
        // An empty function object counts as empty text, giving "NULL", where calling it would
        // throw.
        std::string s = text ? text() : std::string();
        return s.empty() ? "NULL" : s;
    } catch (...) {
        return "BadString ##";
    }
}

} // namespace promo
