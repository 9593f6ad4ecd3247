#pragma once
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/system/Math.h"
#include "platform/graphics/Texture2D.h"

namespace framework {

// Small geometry helpers and an in-place shuffle.
class QuarloExtensions {
public:
    static platform::Vector2 ToVector2(platform::Point point) { return {float(point.X), float(point.Y)}; }
    // The texture's centre.
    static platform::Vector2 GetOrigin(const platform::Texture2D& tex)
    {
        return {float(tex.Width()) * 0.5f, float(tex.Height()) * 0.5f};
    }
    // Radians, -pi to pi.
    static float AngleFromDirection(platform::Vector2 dir)
    {
        return float(std::atan2(double(dir.Y), double(dir.X)));
    }
    static platform::Vector2 GetPositionAtCircle(float angleDegrees, float radius)
    {
        float theta = float(double(angleDegrees) * std::numbers::pi / 180.0);
        return {std::cos(theta) * radius, std::sin(theta) * radius};
    }
    // Fisher-Yates from the end; random(n) gives an integer from 0 to n - 1.
    template <class List, class Random> static void Shuffle(List& list, Random&& random)
    {
        auto n = list.size();
        while (n > 1) {
            auto k = static_cast<decltype(n)>(random(int(n)));
            --n;
            auto a = list[k];
            auto b = list[n];
            list[k] = std::move(b);
            list[n] = std::move(a);
        }
    }
};

} // namespace framework
