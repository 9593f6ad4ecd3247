#pragma once
#include <atomic>

namespace ads {

// Screen-dependent scaling of a banner, for the relative banner provider.
class HelperDPIScaling {
public:
    // The display data a location computation reads.
    struct AdCachedData {
        // A reset of the banner is pending: no location matches meanwhile.
        std::atomic<bool> needToResetAd{true};
        // Logical DPI over 96.
        std::atomic<float> cachedDpi{1.0f};
        std::atomic<bool> bIsScreenResolutionAPIAvailable{false};
        std::atomic<float> ScreenWidthIfAPIAvailable{0};
        std::atomic<float> ScreenHeightIfAPIAvailable{0};

        // UI thread: reads the display's DPI and raw size (a failure keeps the
        // old values) and sets the reset flag.
        void UIThread_TriggerAdResetAndCacheVariables();
    };

    struct AdMathHelpers {
        static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
        static float Clamp(float value, float min, float max)
        {
            if (value < min)
                value = min;
            if (value > max)
                value = max;
            return value;
        }
    };

    // True when the banner may be drawn at InOutAdscale (which comes in as the
    // fitted scale and leaves as the one to use) inside the screen rectangle.
    static bool ComputeAdScaleFromDefaultAdScale(const AdCachedData& cachedAdData, float unscaledAdWidth,
                                                 float unscaledAdHeight, float screenAdRectWidth,
                                                 float screenAdRectHeight, float& InOutAdscale);
};

} // namespace ads
