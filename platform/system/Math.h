/*
 * Defines the small value types for 2D drawing and timing: vectors, integer points and rectangles,
 * a 4x4 matrix, a byte colour and a tick-based duration. They are plain copies without shared
 * state, and their default values are usable: zero, the identity matrix or transparent black.
 * Simple operations are constexpr and sit here, while those that need the maths library or longer
 * code are only declared. Points go through a Matrix by way of Transform, and times pass through
 * TimeSpan so that sums stay in whole ticks.
 */
#pragma once
#include <compare>
#include <cstdint>

namespace platform {

struct Vector2 {
    float X = 0;
    float Y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : X(x), Y(y) {}
    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }

    float Length() const;
    // Needs no square root, so it is enough for comparing distances: (3, 4) gives 25 here and 5
    // from Length.
    float LengthSquared() const { return X * X + Y * Y; }

    constexpr Vector2& operator+=(Vector2 o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    constexpr Vector2& operator-=(Vector2 o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
    constexpr Vector2& operator*=(float s)
    {
        X *= s;
        Y *= s;
        return *this;
    }
    constexpr Vector2& operator/=(float s)
    {
        X /= s;
        Y /= s;
        return *this;
    }
    // Compares the floats exactly, without tolerance, so results reached by different sums may
    // differ in the last bit.
    friend constexpr bool operator==(Vector2, Vector2) = default;
};

constexpr Vector2 operator+(Vector2 a, Vector2 b)
{
    return {a.X + b.X, a.Y + b.Y};
}
constexpr Vector2 operator-(Vector2 a, Vector2 b)
{
    return {a.X - b.X, a.Y - b.Y};
}
constexpr Vector2 operator-(Vector2 a)
{
    return {-a.X, -a.Y};
}
// Component-wise product and quotient, as the framework's vectors do.
constexpr Vector2 operator*(Vector2 a, Vector2 b)
{
    return {a.X * b.X, a.Y * b.Y};
}
// There is no check for zero: each component of b must be non-zero for a finite result.
constexpr Vector2 operator/(Vector2 a, Vector2 b)
{
    return {a.X / b.X, a.Y / b.Y};
}
constexpr Vector2 operator*(Vector2 a, float s)
{
    return {a.X * s, a.Y * s};
}
constexpr Vector2 operator*(float s, Vector2 a)
{
    return {a.X * s, a.Y * s};
}
constexpr Vector2 operator/(Vector2 a, float s)
{
    return {a.X / s, a.Y / s};
}

struct Point {
    int X = 0;
    int Y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

// A corner and a size in whole units. Right and Bottom are the first coordinates outside, so
// neighbours can share an edge value without overlapping. X + Width and Y + Height must fit in an
// int.
struct Rectangle {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    constexpr int Left() const { return X; }
    constexpr int Right() const { return X + Width; }
    constexpr int Top() const { return Y; }
    constexpr int Bottom() const { return Y + Height; }
    constexpr Point Location() const { return {X, Y}; }
    // Integer halves drop the fraction: X 10 with Width 5 gives 12.
    constexpr Point Center() const { return {X + Width / 2, Y + Height / 2}; }
    // A negative size counts as empty too, not only zero.
    constexpr bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    // Left and top edges inside, right and bottom edges outside.
    constexpr bool Contains(Point p) const
    {
        return p.X >= X && p.X < X + Width && p.Y >= Y && p.Y < Y + Height;
    }
    // Takes fractional positions without rounding them first: with X 0 and Width 10, 9.5 is inside
    // and 10.0 is outside.
    constexpr bool Contains(Vector2 p) const
    {
        return p.X >= X && p.X < X + Width && p.Y >= Y && p.Y < Y + Height;
    }
    bool Intersects(const Rectangle& o) const;
    static Rectangle Intersect(const Rectangle& a, const Rectangle& b);
    friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;
};

// 4x4 matrix in the row-vector convention: a point p is drawn at p x M, the
// translation sits in row 4, and A * B applies A first.
struct Matrix {
    // The defaults form the identity, which Identity and the Create functions rely on; changing
    // one would alter every matrix they build.
    float M11 = 1, M12 = 0, M13 = 0, M14 = 0;
    float M21 = 0, M22 = 1, M23 = 0, M24 = 0;
    float M31 = 0, M32 = 0, M33 = 1, M34 = 0;
    float M41 = 0, M42 = 0, M43 = 0, M44 = 1;

    static constexpr Matrix Identity() { return {}; }
    static Matrix CreateTranslation(float x, float y, float z);
    static Matrix CreateScale(float x, float y, float z);
    static Matrix CreateScale(float s);
    static Matrix CreateRotationZ(float radians);
    friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

Matrix operator*(const Matrix& a, const Matrix& b);
// The point (v.X, v.Y, 0, 1) through m, keeping X and Y.
Vector2 Transform(Vector2 v, const Matrix& m);

// Premultiplied colour: R, G and B are already multiplied by A.
struct Color {
    uint8_t R = 0, G = 0, B = 0, A = 0;

    // Gives transparent black, with A at 0, whereas the constructor below makes a colour opaque
    // when no alpha is passed.
    constexpr Color() = default;
    // Channels are clamped to 0..255.
    constexpr Color(int r, int g, int b, int a = 255) : R(Clamp(r)), G(Clamp(g)), B(Clamp(b)), A(Clamp(a)) {}
    static constexpr Color White() { return {255, 255, 255, 255}; }
    static constexpr Color Black() { return {0, 0, 0, 255}; }
    static constexpr Color Transparent() { return {0, 0, 0, 0}; }
    // Packed 0xAABBGGRR as stored in RGBA byte order on little-endian machines.
    constexpr uint32_t PackedValue() const
    {
        // Each channel is widened to unsigned before shifting; as a plain int, an A of 128 or more
        // would reach the sign bit. Color(1, 2, 3, 4) packs to 0x04030201.
        return uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16 | uint32_t(A) << 24;
    }
    friend constexpr bool operator==(Color, Color) = default;

private:
    // Tests the int before narrowing it: 300 becomes 255, where a bare cast would wrap to 44.
    static constexpr uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
};

// Scales all four channels (fading a premultiplied colour), rounding and clamping.
Color operator*(Color c, float s);

// A duration in ticks of 100 ns.
class TimeSpan {
public:
    static constexpr int64_t TICKS_PER_MILLISECOND = 10'000;
    static constexpr int64_t TICKS_PER_SECOND = 10'000'000;

    constexpr TimeSpan() = default;
    // Explicit, so a bare number of milliseconds or seconds cannot slip in as ticks.
    constexpr explicit TimeSpan(int64_t ticks) : ticks(ticks) {}
    static constexpr TimeSpan Zero() { return TimeSpan(); }
    static constexpr TimeSpan FromTicks(int64_t t) { return TimeSpan(t); }
    static TimeSpan FromMilliseconds(double ms);
    static TimeSpan FromSeconds(double s);

    constexpr int64_t Ticks() const { return ticks; }
    // Converts to double before dividing, which keeps the fraction: 15,000 ticks give 1.5, not 1.
    constexpr double TotalMilliseconds() const { return double(ticks) / TICKS_PER_MILLISECOND; }
    constexpr double TotalSeconds() const { return double(ticks) / TICKS_PER_SECOND; }

    constexpr TimeSpan operator+(TimeSpan o) const { return TimeSpan(ticks + o.ticks); }
    // The result may be negative, when o is the longer one. The sums are not checked for overflow.
    constexpr TimeSpan operator-(TimeSpan o) const { return TimeSpan(ticks - o.ticks); }
    constexpr TimeSpan operator-() const { return TimeSpan(-ticks); }
    constexpr TimeSpan& operator+=(TimeSpan o)
    {
        ticks += o.ticks;
        return *this;
    }
    constexpr TimeSpan& operator-=(TimeSpan o)
    {
        ticks -= o.ticks;
        return *this;
    }
    // Orders by the tick count, and also supplies == and the other comparisons.
    friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;

private:
    int64_t ticks = 0;
};

// Both spans start at zero and nothing here ties them together, so code that advances one has to
// update the other itself.
struct GameTime {
    TimeSpan ElapsedGameTime;
    TimeSpan TotalGameTime;
};

} // namespace platform
