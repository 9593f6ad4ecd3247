/*
 * Caches what the display reports and turns a banner's fitted scale into the one to draw at. The
 * UI thread fills AdCachedData; ComputeAdScaleFromDefaultAdScale only reads it, and where the raw
 * width is known that width replaces the incoming scale.
 */
#include "ads/HelperDPIScaling.h"

#include <algorithm>

#include "platform/host/DisplayInfo.h"

namespace ads {

void HelperDPIScaling::AdCachedData::UIThread_TriggerAdResetAndCacheVariables()
{
    try {
        cachedDpi = platform::LogicalDpi() / 96.0f;
        auto raw = platform::RawScreenSize();
        if (raw) {
            ScreenWidthIfAPIAvailable = raw->X;
            ScreenHeightIfAPIAvailable = raw->Y;
            bIsScreenResolutionAPIAvailable = true;
        }
    } catch (...) {
        // The cached values keep what they held.
    }
    // Set last and also after a failed read, so a reset is requested either way.
    needToResetAd = true;
}

bool HelperDPIScaling::ComputeAdScaleFromDefaultAdScale(const AdCachedData& cachedAdData, float unscaledAdWidth,
                                                        float unscaledAdHeight, float screenAdRectWidth,
                                                        float screenAdRectHeight, float& InOutAdscale)
{
    const float d = cachedAdData.cachedDpi;
    const float sw = cachedAdData.ScreenWidthIfAPIAvailable;
    const bool known = cachedAdData.bIsScreenResolutionAPIAvailable;
    float& scale = InOutAdscale;
    if (known && sw <= 1921) {
        scale = 1;
    } else {
        // r is the smallest acceptable scale. Width unknown, d 1.75: r is 1.5, so an incoming 1.6
        // becomes 1.536 and passes, while 1.55 becomes 1.488 and is refused.
        float r = d <= 1.75f ? AdMathHelpers::Lerp(1, 1.5f, AdMathHelpers::Clamp((d - 1) / 0.75f, 0, 1)) : 1.5f;
        if (known && sw >= 1919) {
            scale = 1 + 0.5f * AdMathHelpers::Clamp((sw - 1919) / 1921, 0, 1);
            r = 0.95f * scale;
        }
        if (scale > d) {
            scale = d;
            r = 0.95f * d;
        } else {
            scale = 0.96f * scale;
        }
        scale = std::max(1.0f, scale);
        r = std::max(1.0f, r);
        if (scale < r)
            return false;
    }
    return scale * unscaledAdWidth <= screenAdRectWidth && scale * unscaledAdHeight <= screenAdRectHeight;
}

} // namespace ads
