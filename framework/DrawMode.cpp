/*
 * Maps a component's design units to window pixels. Fit picks one uniform scale and centres the
 * leftover space as padding; the matrix, padding and visible area are all derived from that
 * result. Fit must run before the padding methods, since they divide by Scale.
 */
#include "framework/DrawMode.h"

#include <cmath>

namespace framework {

using platform::Matrix;
using platform::Vector2;

namespace {
Matrix ZeroMatrix()
{
    Matrix m;
    m.M11 = m.M22 = m.M33 = m.M44 = 0;
    return m;
}
} // namespace

DrawMode::DrawMode(int baseWidth, int baseHeight)
    : BaseWidth(baseWidth), BaseHeight(baseHeight), TransitionTransform(ZeroMatrix())
{
}

Matrix DrawMode::Transform() const
{
    return Matrix::CreateScale(Scale.X, Scale.Y, 1) * Matrix::CreateTranslation(Translate.X, Translate.Y, 0);
}

float DrawMode::PaddingWidth() const
{
    return Translate.X / Scale.X;
}

float DrawMode::PaddingHeight() const
{
    return Translate.Y / Scale.Y;
}

Vector2 DrawMode::ScreenTopLeft() const
{
    return {-PaddingWidth(), -PaddingHeight()};
}

Vector2 DrawMode::ScreenBottomRight() const
{
    return {BaseWidth + 2 * PaddingWidth(), BaseHeight + 2 * PaddingHeight()};
}

double DrawMode::Fit(float w, float h)
{
    float s = w / BaseWidth;
    // Full width is tried first: an 800x480 mode in a 1600x1200 window gets s = 2 and height 960,
    // leaving 120 pixels above and below.
    if (BaseHeight * s <= h) {
        Scale = {s, s};
        Translate = {0, (h - BaseHeight * s) / 2};
    } else {
        s = h / BaseHeight;
        Scale = {s, s};
        Translate = {(w - BaseWidth * s) / 2, 0};
    }
    return std::fabs(double(w) / double(h) - double(BaseWidth) / double(BaseHeight));
}

} // namespace framework
