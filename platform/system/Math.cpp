/*
 * Works out rectangle overlaps, builds and multiplies matrices, carries points through them,
 * scales colours and turns floating-point times into whole ticks. The matrix builders begin with
 * the identity that a default Matrix holds and set only the cells that differ. Their results can
 * be chained with the matrix product and then applied to a point by Transform, all in the same
 * row-vector order. No function here keeps state.
 */
#include "platform/system/Math.h"

#include <algorithm>
#include <cmath>

namespace platform {

float Vector2::Length() const
{
    return std::sqrt(X * X + Y * Y);
}

bool Rectangle::Intersects(const Rectangle& o) const
{
    // Strict comparisons: rectangles that only share an edge do not overlap. With X 0, Width 10
    // against X 10, the test 10 < 10 fails.
    return o.X < Right() && X < o.Right() && o.Y < Bottom() && Y < o.Bottom();
}

Rectangle Rectangle::Intersect(const Rectangle& a, const Rectangle& b)
{
    int left = std::max(a.X, b.X);
    int top = std::max(a.Y, b.Y);
    int right = std::min(a.Right(), b.Right());
    int bottom = std::min(a.Bottom(), b.Bottom());
    // A gap or a shared edge gives a size of zero or less, which becomes the all-zero rectangle.
    // Spans 0..10 and 5..20 give left 5, right 10, width 5.
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

Matrix Matrix::CreateTranslation(float x, float y, float z)
{
    Matrix m;
    m.M41 = x;
    m.M42 = y;
    m.M43 = z;
    return m;
}

Matrix Matrix::CreateScale(float x, float y, float z)
{
    Matrix m;
    m.M11 = x;
    m.M22 = y;
    m.M33 = z;
    return m;
}

Matrix Matrix::CreateScale(float s)
{
    return CreateScale(s, s, s);
}

Matrix Matrix::CreateRotationZ(float radians)
{
    // With row vectors (1, 0) goes to (c, s), so a quarter turn takes +X to +Y.
    float c = std::cos(radians);
    float s = std::sin(radians);
    Matrix m;
    m.M11 = c;
    m.M12 = s;
    m.M21 = -s;
    m.M22 = c;
    return m;
}

// Order matters: scale 2 times translation 10 takes x = 3 to 16, the reverse order to 26.
Matrix operator*(const Matrix& a, const Matrix& b)
{
    const float A[4][4] = {{a.M11, a.M12, a.M13, a.M14},
                           {a.M21, a.M22, a.M23, a.M24},
                           {a.M31, a.M32, a.M33, a.M34},
                           {a.M41, a.M42, a.M43, a.M44}};
    const float B[4][4] = {{b.M11, b.M12, b.M13, b.M14},
                           {b.M21, b.M22, b.M23, b.M24},
                           {b.M31, b.M32, b.M33, b.M34},
                           {b.M41, b.M42, b.M43, b.M44}};
    float R[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            R[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j] + A[i][3] * B[3][j];
    // Fills the fields in declaration order, so Matrix must keep its cells row by row.
    return {R[0][0], R[0][1], R[0][2], R[0][3], R[1][0], R[1][1], R[1][2], R[1][3],
            R[2][0], R[2][1], R[2][2], R[2][3], R[3][0], R[3][1], R[3][2], R[3][3]};
}

Vector2 Transform(Vector2 v, const Matrix& m)
{
    return {v.X * m.M11 + v.Y * m.M21 + m.M41, v.X * m.M12 + v.Y * m.M22 + m.M42};
}

Color operator*(Color c, float s)
{
    // Clamped before rounding: 200 * 1.5 stops at 255, and 255 * 0.5 = 127.5 rounds to 128.
    auto scale = [s](uint8_t v) { return static_cast<int>(std::lround(std::clamp(v * s, 0.0f, 255.0f))); };
    return Color(scale(c.R), scale(c.G), scale(c.B), scale(c.A));
}

TimeSpan TimeSpan::FromMilliseconds(double ms)
{
    // Rounds to the nearest tick instead of cutting off: 0.00016 ms is 1.6 ticks and becomes 2.
    return TimeSpan(static_cast<int64_t>(std::llround(ms * TICKS_PER_MILLISECOND)));
}

TimeSpan TimeSpan::FromSeconds(double s)
{
    return TimeSpan(static_cast<int64_t>(std::llround(s * TICKS_PER_SECOND)));
}

} // namespace platform
