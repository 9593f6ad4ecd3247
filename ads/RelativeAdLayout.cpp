/*
 * Turns a placement in design coordinates into a banner position in device-independent pixels.
 * Locate picks a scale, stretches the area by its anchors, aligns the banner with CalculatePos,
 * pushes it back inside the area and converts the result. It keeps no state, and each early return
 * leaves match false, so a caller has to test match before using the rest.
 */
#include "ads/RelativeAdLayout.h"

#include <algorithm>

namespace ads {

// The pivot picks a point along the area and the alignment says which part of the banner sits
// there. With start 0, available 800, size 320 and pivot 0.5, Begin gives 400, End gives 80 and
// the default gives 240, the centred case.
float RelativeAdLayout::CalculatePos(float start, float available, float size, float pivot, Align align)
{
    switch (align) {
    case Align::Begin:
        return start + pivot * available;
    case Align::End:
        return start + pivot * available - size;
    default:
        return start + (available - size) * pivot;
    }
}

RelativeAdLayout::AdLocation RelativeAdLayout::Locate(const AdPlacement& placement, const DesignMode& mode,
                                                      const HelperDPIScaling::AdCachedData& cachedAdData,
                                                      bool useScreenDependentScaling)
{
    AdLocation location;
    location.placement = placement;
    if (cachedAdData.needToResetAd)
        return location;
    const float X = static_cast<float>(placement.displayRect.X);
    const float Y = static_cast<float>(placement.displayRect.Y);
    const float W = static_cast<float>(placement.displayRect.Width);
    const float H = static_cast<float>(placement.displayRect.Height);
    const float dpi = cachedAdData.cachedDpi;
    if (mode.Scale.X <= 0 || mode.Scale.Y <= 0 || dpi <= 0 || placement.controlWidth <= 0 ||
        placement.controlHeight <= 0)
        return location; // no fitted mode or no banner size: nothing can match

    float s = dpi;
    if (useScreenDependentScaling) {
        float scale = std::min(W / static_cast<float>(placement.controlWidth),
                               H / static_cast<float>(placement.controlHeight));
        if (!HelperDPIScaling::ComputeAdScaleFromDefaultAdScale(
                cachedAdData, static_cast<float>(placement.controlWidth), static_cast<float>(placement.controlHeight),
                W, H, scale))
            return location;
        location.renderScale = scale / dpi;
        s = scale;
    }
    // Both banner axes go through the horizontal scale.
    const float k = mode.Scale.X / s;
    // The letterbox offsets in design units: Translate.X 100 at Scale.X 2 gives mx 50.
    const float mx = mode.Translate.X / mode.Scale.X;
    const float my = mode.Translate.Y / mode.Scale.Y;
    const float adW = static_cast<float>(placement.controlWidth) / k;
    const float adH = static_cast<float>(placement.controlHeight) / k;

    float cx = X, cy = Y, cw = W, ch = H;
    const int32_t a = placement.anchors;
    // Moves the left edge out by mx and widens by the same amount, so the right edge stays put.
    if (a & Left) {
        cx = X - mx;
        cw = W + mx;
    }
    if (a & Top) {
        cy = Y - my;
        ch = H + my;
    }
    if (a & Right)
        cw = cw + mx;
    if (a & Bottom)
        cy = cy + my;
    if (a & RightV2) {
        cw = cw + mx;
        // X counts from the design's right edge here: BaseWidth 800, W 200 and X 10 give cx 590,
        // replacing what Left set.
        cx = static_cast<float>(mode.BaseWidth) - W - X;
    }
    if (a & BottomV2)
        cy = static_cast<float>(mode.BaseHeight) - H - Y + my;
    location.container = {static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cw), static_cast<int>(ch)};

    const float hStart = placement.hRelative ? cx : X;
    const float hSize = placement.hRelative ? cw : W;
    const float vStart = placement.vRelative ? cy : Y;
    const float vSize = placement.vRelative ? ch : H;
    float x = CalculatePos(hStart, hSize, adW, placement.pivot.X, placement.hAlign);
    float y = CalculatePos(vStart, vSize, adH, placement.pivot.Y, placement.vAlign);
    // Alignment may push the banner past the area, so it is pulled back: x 100 with adW 320 in an
    // area from 0 to 400 becomes 80.
    if (x + adW > cx + cw)
        x = cx + cw - adW;
    else if (x < cx)
        x = cx;
    if (y + adH > cy + ch)
        y = cy + ch - adH;
    else if (y < cy)
        y = cy;
    location.adRect = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(adW), static_cast<int>(adH)};
    const float f = s / dpi;
    // s cancels out of k * f and leaves Scale.X / dpi: x 100, mx 50, Scale.X 2 and dpi 1.5 give
    // 200.
    location.position = {(x + mx) * k * f, (y + my) * k * f};
    location.match = cw >= adW && ch >= adH;
    return location;
}

} // namespace ads
