#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "promo/DrovelTypes.h"

namespace promo {

// Who and what the client is, sent with every session start.
struct DrovelState {
    static constexpr int32_t CUR_VERSION = 1;

    explicit DrovelState(PlatformType platform) : Platform(platform) {}
    // Fills the user id, the language and the application version. Never
    // throws: each part has a fallback (a random 32-character id, "en-US",
    // "0.0.0.0"), so no field stays empty.
    void InitBasedOnPlatform();

    int32_t Version = CUR_VERSION;
    std::string UserId;
    PlatformType Platform;
    std::string AppVersion;
    // A language tag such as "en-US", despite the name.
    std::string Region;
};

// The platform queries behind the state, each with its fallback.
class DrovelDeviceAndUserPlatformHelpers {
public:
    // Throws when no id can be had (the state falls back then). Runs on the
    // calling thread despite its name.
    static std::string GetUserID_PlatformImplementation_Async();
    // The user's first language tag, "en-US" without one.
    static std::string GetLanguageCode_PlatformImplementation();
    // Two letters of the user's region, "US" without one.
    static std::string GetTwoLetterCountryGeoCountryCode_PlatformImplementation();
    static std::string GetDeviceInfo_PlatformImplementation();
    // width x height in physical pixels, then the scale in percent
    // ("1920x1080-150" for 1280 by 720 view pixels at 1.5); "unknown"
    // for a size or scale that is not positive.
    static std::string ScreenString(double viewWidth, double viewHeight, double rawPixelsPerViewPixel);
    // The text, "NULL" for an empty one, "BadString ##" when it throws.
    static std::string ValidateString(const std::function<std::string()>& text);
};

} // namespace promo
