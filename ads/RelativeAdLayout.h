#pragma once
#include <cstdint>
#include <string>

#include "ads/HelperDPIScaling.h"
#include "platform/system/Math.h"
#include "promo/AdData.h"

namespace ads {

// Where a relative banner goes: an area in design coordinates, stretched to
// the window's edges past the letterbox by its anchors, with an alignment
// inside it. A pure computation, so placements can be tested without a window.
struct RelativeAdLayout {
    enum class Orientation : int32_t { Both = 0, Portrait = 1, Landscape = 2 };
    enum Anchor : int32_t { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, RightV2 = 16, BottomV2 = 32 };
    enum class Align : int32_t { Center = 0, Begin = 1, End = 2 };

    struct AdPlacement {
        std::string adUnitId;
        std::string korvaneAdUnitId;
        int32_t controlWidth = 0;
        int32_t controlHeight = 0;
        promo::DrovelAdType drovelType = promo::DrovelAdType::Unknown;
        platform::Rectangle displayRect;
        Orientation orientation = Orientation::Both;
        int32_t anchors = None;
        platform::Vector2 pivot;
        Align hAlign = Align::Center;
        Align vAlign = Align::Center;
        bool hRelative = false;
        bool vRelative = false;
    };

    struct AdLocation {
        AdPlacement placement;
        platform::Rectangle container;
        platform::Vector2 position; // on the canvas, device-independent pixels
        platform::Rectangle adRect; // design coordinates
        bool match = false;
        // The render scale this location asks of its control (1 unless the
        // screen-dependent scaling applied). Kept per location, never shared.
        float renderScale = 1.0f;
    };

    // What the computation reads of the component's design resolution.
    struct DesignMode {
        platform::Vector2 Translate;
        platform::Vector2 Scale;
        int BaseWidth = 0;
        int BaseHeight = 0;
    };

    static float CalculatePos(float start, float available, float size, float pivot, Align align);
    static AdLocation Locate(const AdPlacement& placement, const DesignMode& mode,
                             const HelperDPIScaling::AdCachedData& cachedAdData, bool useScreenDependentScaling);
};

} // namespace ads
