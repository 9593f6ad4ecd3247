#pragma once
#include <cstdint>

namespace promo {

enum class PlatformType : int32_t {
    WindowsPhone7 = 0,
    WindowsPhone7Emulator = 1,
    Windows8 = 2,
    Windows8Emulator = 3,
    AndroidAmazon = 4,
    AndroidGooglePlay = 5,
};

const char* PlatformName(PlatformType platform);

// Only in Advertising mode does a session answer release the held ad requests.
enum class AdDrovelMode : int32_t { SessionTracking = 0, Advertising = 1 };

} // namespace promo
