#pragma once
#include <algorithm>
#include <cmath>

namespace contentgen {

// Signed distances (negative inside) and anti-aliased coverage for the
// shapes the textures are drawn from.
struct Shapes {
    // Distance from (x, y) to a rectangle centred at (cx, cy) with half sizes
    // (hw, hh) and corner radius r.
    static float RoundedRect(float x, float y, float cx, float cy, float hw, float hh, float r)
    {
        const float qx = std::fabs(x - cx) - (hw - r);
        const float qy = std::fabs(y - cy) - (hh - r);
        const float ox = std::max(qx, 0.0f);
        const float oy = std::max(qy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
    }

    static float Circle(float x, float y, float cx, float cy, float r)
    {
        return std::hypot(x - cx, y - cy) - r;
    }

    // Distance to a segment from (ax, ay) to (bx, by) with round caps of radius r.
    static float Segment(float x, float y, float ax, float ay, float bx, float by, float r)
    {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(px - dx * t, py - dy * t) - r;
    }

    // One-pixel anti-aliased coverage of a shape at distance d.
    static float Coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

    static float SmoothStep(float edge0, float edge1, float v)
    {
        const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    }

    // A soft shadow of a shape at distance d, blurred over blur pixels.
    static float Shadow(float d, float blur) { return 1.0f - SmoothStep(-blur, blur, d); }
};

} // namespace contentgen
