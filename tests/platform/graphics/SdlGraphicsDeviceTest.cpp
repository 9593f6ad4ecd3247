/*
 * Draws known pictures through SpriteBatch and SdlGraphicsDevice, reads the back buffer pixels
 * back and compares them with worked-out values, with a second device, or with SDL's own software
 * renderer given the same draw. Around those comparisons it checks the device's bookkeeping: which
 * frames are drawn or skipped, which part of a frame is redrawn, which stretched copies are kept,
 * and how textures and picture files live and fail. Calls run in the order Clear, Begin, Draw,
 * End, Present, and a texture is drawn on the device that made it. Most cases come from parameter
 * tables, many run on both an offscreen and a window back buffer.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "platform/graphics/QuadMapping.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/graphics/SdlTexture.h"
#include "platform/images/QoiImage.h"
#include "platform/drawing/SpriteBatch.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

struct Rgba {
    int R, G, B, A;
};

// Splits a packed pixel with red in the lowest byte and alpha in the highest, so 0xff0000ff gives
// (255, 0, 0, 255). The last shift needs no mask because the value is unsigned and 32 bits wide.
// The channels become ints so that callers can subtract them without wrapping.
Rgba Unpack(uint32_t p)
{
    return {int(p & 0xff), int(p >> 8 & 0xff), int(p >> 16 & 0xff), int(p >> 24)};
}

std::string Describe(Rgba c)
{
    return "(" + std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," +
           std::to_string(c.A) + ")";
}

// One pixel to check after a draw. X and Y are back buffer coordinates, so on the 64x64 device
// they must stay within 0..63. The alpha in Expected is not compared.
struct Probe {
    int X, Y;
    Rgba Expected;
};

// The pictures handed to each draw case. They are created anew for each device, because a batch
// must draw textures of its own device.
struct Textures {
    std::shared_ptr<Texture2D> White;   // 1x1
    std::shared_ptr<Texture2D> RedBlue; // 2x1: left red, right blue
};

// One row of the draw table. Draw runs after a clear to black and before Present, so a case that
// wants another background clears again itself. It must close each batch it begins. Name becomes
// part of the test's name and therefore has to be unique and made of letters and digits.
struct DrawCase {
    const char* Name;
    std::function<void(SdlGraphicsDevice&, SpriteBatch&, const Textures&)> Draw;
    std::vector<Probe> Probes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing parameter by
// its name. Without it the function object and the vector would appear as a dump of raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os)
{
    *os << c.Name;
}

constexpr Rgba BLACK{0, 0, 0, 255};
constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba WHITE{255, 255, 255, 255};

// The origin is given in texels of the source, before scaling, so zero means that the position
// passed to Draw is the quad's top-left corner.
const Vector2 NO_ORIGIN{0, 0};

class SdlDrawTest : public ::testing::TestWithParam<DrawCase> {};

// Draws one case on a fresh device and checks its probes. Red, green and blue may each be off by
// 3, which leaves room for rounding in the blend but not for a wrong colour or a quad one pixel
// out of place.
TEST_P(SdlDrawTest, DrawsPixelsWhereExpected)
{
    SdlGraphicsDevice device(64, 64);
    Textures tex{device.CreateTexture(1, 1, {Color::White().PackedValue()}, "white"),
                 device.CreateTexture(2, 1, {Color(255, 0, 0).PackedValue(), Color(0, 0, 255).PackedValue()},
                                      "redblue")};
    SpriteBatch batch(device);
    // This clear comes before the case's own calls so that a probe outside the drawn shape has a
    // known colour, black, to compare with.
    device.Clear(Color::Black());
    GetParam().Draw(device, batch, tex);
    device.Present();
    for (const Probe& p : GetParam().Probes) {
        Rgba actual = Unpack(device.ReadPixel(p.X, p.Y));
        EXPECT_NEAR(actual.R, p.Expected.R, 3) << "at " << p.X << "," << p.Y << " got " << Describe(actual);
        EXPECT_NEAR(actual.G, p.Expected.G, 3) << "at " << p.X << "," << p.Y << " got " << Describe(actual);
        EXPECT_NEAR(actual.B, p.Expected.B, 3) << "at " << p.X << "," << p.Y << " got " << Describe(actual);
    }
}

// Draws a texture enlarged by a factor. With the 1x1 white texture the factor is also the side in
// pixels: size 10 at (10, 10) covers 10 up to but not including 20. A larger texture would come
// out size times its own width and height. The colour is premultiplied, as SpriteBatch takes it.
void DrawSquare(SpriteBatch& b, const Texture2D& t, Vector2 pos, Color c, float size)
{
    b.Draw(t, pos, std::nullopt, c, 0, NO_ORIGIN, Vector2(size, size), SpriteEffects::None, 0);
}

// The frame gathered for Present draws the very pixels the direct calls draw.
TEST_P(SdlDrawTest, GatheredFrameDrawsTheSamePixels)
{
    SdlGraphicsDevice direct(64, 64);
    SdlGraphicsDevice gathered(64, 64);
    // One device runs in the default mode and the other gathers its calls until Present. Both get
    // the same case, so a difference can come only from the gathering.
    gathered.SkipUnchangedFrames(true);
    // Textures and batch are made inside the loop, since they belong to one device. They go at the
    // end of each round, after that device's Present, and the back buffers are read only when both
    // rounds are over.
    for (SdlGraphicsDevice* device : {&direct, &gathered}) {
        Textures tex{device->CreateTexture(1, 1, {Color::White().PackedValue()}, "white"),
                     device->CreateTexture(
                         2, 1, {Color(255, 0, 0).PackedValue(), Color(0, 0, 255).PackedValue()}, "redblue")};
        SpriteBatch batch(*device);
        device->Clear(Color::Black());
        GetParam().Draw(*device, batch, tex);
        device->Present();
    }
    // Whole packed values are compared, alpha included and with no tolerance, over all 4096
    // pixels. The sum counts the mismatches, so a failure also tells how much of the picture is
    // off.
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            differing += direct.ReadPixel(x, y) != gathered.ReadPixel(x, y);
    EXPECT_EQ(differing, 0);
    // The first frame has nothing earlier to match, so it has to be drawn; a count of 0 would mean
    // it was skipped.
    EXPECT_EQ(gathered.PresentedFrames(), 1);
}

// Probes sit on both sides of an edge wherever the edge is the point of a case. The first square
// covers 10..19 in both directions, so (10, 10) and (19, 19) are red while 9 and 20 are black.
// Each case runs in both tests of SdlDrawTest, once against its probes and once direct against
// gathered.
INSTANTIATE_TEST_SUITE_P(Quads, SdlDrawTest,
                         ::testing::Values(DrawCase{"AxisAlignedTint",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        b.Begin();
                                                        DrawSquare(b, *t.White, {10, 10}, Color(255, 0, 0),
                                                                   10);
                                                        b.End();
                                                    },
                                                    {{10, 10, RED},
                                                     {19, 19, RED},
                                                     {9, 10, BLACK},
                                                     {20, 15, BLACK},
                                                     {15, 20, BLACK}}},
                                           // 40x10 bar, origin at its left middle, turned a quarter clockwise
                                           // about (32, 10).
                                           DrawCase{"RotatedAboutOrigin",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        b.Begin();
                                                        // The origin (0, 0.5) is the left middle of the
                                                        // single texel, and the scale makes that texel
                                                        // 40x10. With y pointing down, a turn by pi/2 sends
                                                        // the bar downwards from (32, 10), so it covers x
                                                        // 27..37 and y 10..50. The black probes lie above,
                                                        // beside and below that area.
                                                        b.Draw(*t.White, Vector2(32, 10), std::nullopt,
                                                               Color(0, 0, 255),
                                                               std::numbers::pi_v<float> / 2,
                                                               Vector2(0, 0.5f), Vector2(40, 10),
                                                               SpriteEffects::None, 0);
                                                        b.End();
                                                    },
                                                    {{32, 20, BLUE},
                                                     {32, 45, BLUE},
                                                     {32, 5, BLACK},
                                                     {40, 30, BLACK},
                                                     {24, 30, BLACK},
                                                     {32, 55, BLACK}}},
                                           // 32x16, turned half about its centre (32, 32).
                                           DrawCase{"HalfTurnAboutCentre",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        b.Begin();
                                                        // Origin (1, 0.5) is the middle of the 2x1 texture,
                                                        // which the scale turns into 32x16 covering x 16..48
                                                        // and y 24..40. The half turn swaps the ends: blue
                                                        // appears at x 17 and red at x 46, while the outline
                                                        // stays where it was.
                                                        b.Draw(*t.RedBlue, Vector2(32, 32), std::nullopt,
                                                               Color::White(), std::numbers::pi_v<float>,
                                                               Vector2(1, 0.5f), Vector2(16, 16),
                                                               SpriteEffects::None, 0);
                                                        b.End();
                                                    },
                                                    {{17, 32, BLUE},
                                                     {46, 32, RED},
                                                     {20, 25, BLUE},
                                                     {44, 38, RED},
                                                     {32, 23, BLACK},
                                                     {15, 32, BLACK},
                                                     {48, 32, BLACK}}},
                                           DrawCase{"FlippedHorizontally",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        b.Begin();
                                                        // The flip exchanges the texels inside an unmoved
                                                        // rectangle: 0..32 is still covered, but blue is now
                                                        // on the left. The case after it draws the same quad
                                                        // without the flip, to show that the order comes
                                                        // from the flag.
                                                        b.Draw(*t.RedBlue, Vector2(0, 0), std::nullopt,
                                                               Color::White(), 0, NO_ORIGIN, Vector2(16, 16),
                                                               SpriteEffects::FlipHorizontally, 0);
                                                        b.End();
                                                    },
                                                    {{1, 8, BLUE}, {30, 8, RED}}},
                                           DrawCase{"NotFlipped",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        b.Begin();
                                                        b.Draw(*t.RedBlue, Vector2(0, 0), std::nullopt,
                                                               Color::White(), 0, NO_ORIGIN, Vector2(16, 16),
                                                               SpriteEffects::None, 0);
                                                        b.End();
                                                    },
                                                    {{1, 8, RED}, {30, 8, BLUE}}},
                                           DrawCase{"SourceRectangle",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        b.Begin();
                                                        // The source rectangle picks the right, blue texel
                                                        // alone. Probes near two opposite corners of the
                                                        // 20x20 result would show red bleeding in from the
                                                        // neighbouring texel if filtering reached past the
                                                        // source.
                                                        b.Draw(*t.RedBlue, Rectangle{0, 0, 20, 20},
                                                               Rectangle{1, 0, 1, 1}, Color::White());
                                                        b.End();
                                                    },
                                                    {{2, 2, BLUE}, {18, 18, BLUE}, {22, 10, BLACK}}},
                                           // A premultiplied half-transparent red over white: 128 + 255 * (1
                                           // - 128/255).
                                           DrawCase{
                                               "PremultipliedTintOverWhite",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   d.Clear(Color::White());
                                                   b.Begin();
                                                   // The tint is already multiplied by its alpha, so
                                                   // the source is added as it stands: red 128 + 127 =
                                                   // 255, green and blue 0 + 127. Multiplying by alpha
                                                   // once more would give a red of about 64 + 127.
                                                   DrawSquare(b, *t.White, {0, 0}, Color(128, 0, 0, 128), 10);
                                                   // Scaling white by 0.5 scales its alpha as well, so
                                                   // over white the two parts add up to white again. A
                                                   // darker pixel here would mean that alpha was
                                                   // applied twice.
                                                   DrawSquare(b, *t.White, {20, 0}, Color::White() * 0.5f,
                                                              10);
                                                   b.End();
                                               },
                                               {{5, 5, {255, 127, 127, 255}},
                                                {25, 5, WHITE},
                                                {40, 40, WHITE}}},
                                           DrawCase{
                                               "FadedWhiteOverBlack",
                                               [](auto&, SpriteBatch& b, const Textures& t) {
                                                   b.Begin();
                                                   DrawSquare(b, *t.White, {0, 0}, Color::White() * 0.5f, 10);
                                                   b.End();
                                               },
                                               {{5, 5, {128, 128, 128, 255}}}},
                                           DrawCase{
                                               "TintAboveItsAlphaBrightens",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   // 100 of red at alpha 50: the source adds
                                                   // all 100, the background keeps 80%.
                                                   d.Clear(Color(0, 0, 100));
                                                   b.Begin();
                                                   // Red is 100 + 0 and blue is 100 * (255 - 50) / 255,
                                                   // about 80. A premultiplied colour above its own
                                                   // alpha cannot be written as a straight colour,
                                                   // because 100 / 50 would need a channel value of
                                                   // 510, so this case needs more than a plain
                                                   // conversion to straight alpha.
                                                   DrawSquare(b, *t.White, {0, 0}, Color(100, 0, 0, 50), 10);
                                                   b.End();
                                               },
                                               {{5, 5, {100, 0, 80, 255}}, {15, 15, {0, 0, 100, 255}}}},
                                           // A coloured, half-covering texel stretched (a plain fill):
                                           // texel (0, 127, 127, 200) times tint (255, 255, 255, 128) over
                                           // black; a fractional edge ends where a stretched copy ends.
                                           DrawCase{
                                               "TintedTexelStretchedOverBlack",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures&) {
                                                   auto texel = d.CreateTexture(
                                                       1, 1, {Color(0, 100, 100, 200).PackedValue()},
                                                       "texel");
                                                   b.Begin();
                                                   // The texel is given premultiplied as (0, 100, 100,
                                                   // 200), and the tint scales it by 128/255, which
                                                   // gives about 50 over black. The square ends at
                                                   // 10.5; pixels 9 and 11 are probed, and the
                                                   // half-covered pixel 10 is left out.
                                                   DrawSquare(b, *texel, {0, 0},
                                                              Color::White() * (128 / 255.0f), 10.5f);
                                                   b.End();
                                               },
                                               {{5, 5, {0, 50, 50, 255}},
                                                {9, 9, {0, 50, 50, 255}},
                                                {11, 5, BLACK}}},
                                           DrawCase{"AdditiveAddsToBackground",
                                                    [](SdlGraphicsDevice& d, SpriteBatch& b,
                                                       const Textures& t) {
                                                        d.Clear(Color(0, 0, 100));
                                                        b.Begin(SpriteSortMode::Deferred,
                                                                BlendState::Additive, {}, Matrix::Identity());
                                                        // Additive blending leaves the background at full
                                                        // strength: red 0 + 200, blue 100 + 0. The tint's
                                                        // alpha is 255, so ordinary alpha blending would
                                                        // have replaced the blue with 0.
                                                        DrawSquare(b, *t.White, {0, 0}, Color(200, 0, 0), 10);
                                                        b.End();
                                                    },
                                                    {{5, 5, {200, 0, 100, 255}}, {15, 15, {0, 0, 100, 255}}}},
                                           DrawCase{
                                               "OpaqueIgnoresAlpha",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   d.Clear(Color::White());
                                                   b.Begin(SpriteSortMode::Deferred, BlendState::Opaque, {},
                                                           Matrix::Identity());
                                                   // The pixel is replaced whatever the tint's alpha
                                                   // says. Blended over white, this colour would keep
                                                   // 55/255 of the background and give (55, 55, 255)
                                                   // instead of (0, 0, 200).
                                                   DrawSquare(b, *t.White, {0, 0}, Color(0, 0, 200, 200), 10);
                                                   b.End();
                                               },
                                               {{5, 5, {0, 0, 200, 255}}}},
                                           DrawCase{
                                               "ScissorClips",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   // The rectangle alone clips nothing; it takes effect
                                                   // in a batch begun with the flag set in its third
                                                   // argument. It covers 10..29 in both directions,
                                                   // hence the probes at 10 and 29 inside and at 9 and
                                                   // 30 outside. The rectangle stays set for the second
                                                   // batch, which draws at (50, 50) without the flag.
                                                   d.SetScissorRectangle({10, 10, 20, 20});
                                                   b.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend,
                                                           {true}, Matrix::Identity());
                                                   DrawSquare(b, *t.White, {0, 0}, Color(255, 0, 0), 64);
                                                   b.End();
                                                   // Off again: the next batch is not clipped.
                                                   b.Begin();
                                                   DrawSquare(b, *t.White, {50, 50}, Color(0, 0, 255), 10);
                                                   b.End();
                                               },
                                               {{10, 10, RED},
                                                {29, 29, RED},
                                                {9, 15, BLACK},
                                                {30, 15, BLACK},
                                                {15, 30, BLACK},
                                                {55, 55, BLUE}}},
                                           // Cut through magnified texels: both halves keep their own colour.
                                           DrawCase{
                                               "FlippedQuadCutByScissor",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   // The left edge at x 8 falls in the middle of a
                                                   // texel that is 16 pixels wide. The clip therefore
                                                   // has to cut half a texel from the source, on the
                                                   // side that the flip puts there. Cutting whole
                                                   // texels, or the unflipped side, would move the
                                                   // border between blue and red away from x 16.
                                                   d.SetScissorRectangle({8, 0, 16, 64});
                                                   b.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend,
                                                           {true}, Matrix::Identity());
                                                   b.Draw(*t.RedBlue, Vector2(0, 0), std::nullopt,
                                                          Color::White(), 0, NO_ORIGIN, Vector2(16, 16),
                                                          SpriteEffects::FlipHorizontally, 0);
                                                   b.End();
                                               },
                                               {{9, 8, BLUE},
                                                {11, 8, BLUE},
                                                {21, 8, RED},
                                                {23, 8, RED},
                                                {6, 8, BLACK},
                                                {25, 8, BLACK}}},
                                           DrawCase{
                                               "RotatedQuadCutByScissor",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   // The turned bar runs from y 10 to 50 and is cut at
                                                   // y 32, so row 30 is blue and row 34 black. A
                                                   // rotated quad cannot be clipped by trimming its
                                                   // source and destination rectangles, since the cut
                                                   // runs across its own axes.
                                                   d.SetScissorRectangle({0, 0, 64, 32});
                                                   b.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend,
                                                           {true}, Matrix::Identity());
                                                   b.Draw(*t.White, Vector2(32, 10), std::nullopt,
                                                          Color(0, 0, 255), std::numbers::pi_v<float> / 2,
                                                          Vector2(0, 0.5f), Vector2(40, 10),
                                                          SpriteEffects::None, 0);
                                                   b.End();
                                               },
                                               {{32, 20, BLUE},
                                                {32, 30, BLUE},
                                                {32, 34, BLACK},
                                                {32, 45, BLACK}}},
                                           DrawCase{
                                               "ScissorOutsideBackBufferDrawsNothing",
                                               [](SdlGraphicsDevice& d, SpriteBatch& b, const Textures& t) {
                                                   // The rectangle does not meet the 64x64 back buffer
                                                   // at all, so the clipped area is empty. Empty has to
                                                   // mean that nothing is drawn, and must not be taken
                                                   // for having no clip.
                                                   d.SetScissorRectangle({100, 100, 20, 20});
                                                   b.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend,
                                                           {true}, Matrix::Identity());
                                                   DrawSquare(b, *t.White, {0, 0}, Color(255, 0, 0), 64);
                                                   b.End();
                                               },
                                               {{5, 5, BLACK}, {60, 60, BLACK}}},
                                           // Batch transform: scale 2 then translate (10, 4); a 5x5 square at
                                           // (1, 1) lands on 12..22 x 6..16.
                                           DrawCase{"BatchTransformScaleThenTranslate",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        // The product applies its left factor first: the
                                                        // corner (1, 1) goes to 1 * 2 + 10 = 12 and 1 * 2 +
                                                        // 4 = 6. In the other order it would land at (1 +
                                                        // 10) * 2 = 22 and (1 + 4) * 2 = 10, and the probe
                                                        // at (12, 6) would be black.
                                                        b.Begin(SpriteSortMode::Deferred,
                                                                BlendState::AlphaBlend, {},
                                                                Matrix::CreateScale(2, 2, 1) *
                                                                    Matrix::CreateTranslation(10, 4, 0));
                                                        DrawSquare(b, *t.White, {1, 1}, Color(255, 0, 0), 5);
                                                        b.End();
                                                    },
                                                    {{12, 6, RED},
                                                     {21, 15, RED},
                                                     {11, 10, BLACK},
                                                     {22, 10, BLACK},
                                                     {15, 16, BLACK}}},
                                           // A transform with a zero Z scale still draws in X and Y.
                                           DrawCase{"ZeroZScale",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        // With a Z scale of 0 the matrix has no inverse and
                                                        // a determinant of 0, although its X and Y parts are
                                                        // sound. A check on the whole determinant would
                                                        // wrongly drop the square, which covers 0..10.
                                                        b.Begin(SpriteSortMode::Deferred,
                                                                BlendState::AlphaBlend, {},
                                                                Matrix::CreateScale(2, 2, 0));
                                                        DrawSquare(b, *t.White, {0, 0}, Color(255, 0, 0), 5);
                                                        b.End();
                                                    },
                                                    {{9, 9, RED}, {11, 5, BLACK}}},
                                           // Mirror through the transform (negative X scale): drawn to the
                                           // left of the translation.
                                           DrawCase{
                                               "MirroredByTransform",
                                               [](auto&, SpriteBatch& b, const Textures& t) {
                                                   // x becomes 40 - x, so the red texel at 0..16 lands
                                                   // on 24..40 and the blue one at 16..32 on 8..24. The
                                                   // mirrored quad has a negative width in the
                                                   // transform and must neither vanish nor be drawn
                                                   // unmirrored to the right of 40.
                                                   b.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend,
                                                           {},
                                                           Matrix::CreateScale(-1, 1, 1) *
                                                               Matrix::CreateTranslation(40, 0, 0));
                                                   b.Draw(*t.RedBlue, Vector2(0, 0), std::nullopt,
                                                          Color::White(), 0, NO_ORIGIN, Vector2(16, 16),
                                                          SpriteEffects::None, 0);
                                                   b.End();
                                               },
                                               {{38, 8, RED}, {10, 8, BLUE}, {42, 8, BLACK}, {5, 8, BLACK}}},
                                           // Shear x' = x + y/2: the 20x20 square becomes a parallelogram.
                                           DrawCase{"ShearedByTransform",
                                                    [](auto&, SpriteBatch& b, const Textures& t) {
                                                        // The case relies on a default matrix being the
                                                        // identity, with M21 carrying y into x. Row 1 then
                                                        // spans about 0.5..20.5 and row 18 spans 9..29, so x
                                                        // 2 is red at the top and black below, and x 28 the
                                                        // reverse. Rotation and scale alone cannot give this
                                                        // shape.
                                                        Matrix shear;
                                                        shear.M21 = 0.5f;
                                                        b.Begin(SpriteSortMode::Deferred,
                                                                BlendState::AlphaBlend, {}, shear);
                                                        DrawSquare(b, *t.White, {0, 0}, Color(255, 0, 0), 20);
                                                        b.End();
                                                    },
                                                    {{2, 1, RED},
                                                     {2, 18, BLACK},
                                                     {28, 18, RED},
                                                     {28, 1, BLACK},
                                                     {15, 10, RED}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Quads of one batch are drawn in the order of their calls. The squares share 5..10, where the
// later, opaque blue one has to remove the red completely. The pixels are read without a Present,
// so reading after End must already show the batch.
TEST(SdlGraphicsDevice, LaterQuadsCoverEarlierOnes)
{
    SdlGraphicsDevice device(16, 16);
    auto white = device.CreateTexture(1, 1, {Color::White().PackedValue()}, "white");
    SpriteBatch batch(device);
    device.Clear(Color::Black());
    batch.Begin();
    batch.Draw(*white, Rectangle{0, 0, 10, 10}, std::nullopt, Color(255, 0, 0));
    batch.Draw(*white, Rectangle{5, 5, 10, 10}, std::nullopt, Color(0, 0, 255));
    batch.End();
    EXPECT_EQ(Unpack(device.ReadPixel(2, 2)).R, 255);
    EXPECT_EQ(Unpack(device.ReadPixel(7, 7)).B, 255);
    EXPECT_EQ(Unpack(device.ReadPixel(7, 7)).R, 0);
}

// A window-sized translucent wash, as behind a dialog, fading in over a picture:
// every frame blends its own alpha, directly drawn or gathered for Present.
TEST(SdlGraphicsDevice, LargeWashBlendsEachFramesAlpha)
{
    // Both washes are large, 320 * 300 = 96000 and 300 * 280 = 84000 pixels. Each mode gets its
    // own device, so nothing kept from the direct run can help the gathered one.
    for (bool gathered : {false, true}) {
        SdlGraphicsDevice device(320, 300);
        device.SkipUnchangedFrames(gathered);
        auto white = device.CreateTexture(1, 1, {Color::White().PackedValue()}, "white");
        SpriteBatch batch(device);
        // The alpha goes down and then returns to its first value on the same device. A copy or
        // setting kept from the previous frame would show as that frame's darkness.
        for (int alpha : {216, 108, 216}) {
            device.Clear(Color(200, 100, 50));
            batch.Begin();
            batch.Draw(*white, Rectangle{0, 0, 320, 300}, std::nullopt, Color(0, 0, 0, alpha));
            batch.Draw(*white, Rectangle{10, 10, 300, 280}, std::nullopt, Color(20, 0, 0, 20));
            batch.End();
            device.Present();
            // The first wash is black, so it adds nothing and just scales the clear colour. At
            // alpha 216 the factor is 39/255 and red becomes about 30.6; at alpha 108 it is
            // 147/255 and red about 115.3.
            const float keep = (255 - alpha) / 255.0f;
            // These points lie outside the second rectangle, which covers x 10..309 and y 10..289,
            // so they show the first wash alone.
            for (auto [x, y] : {std::pair{0, 0}, {319, 299}, {5, 150}}) {
                Rgba c = Unpack(device.ReadPixel(x, y));
                EXPECT_NEAR(c.R, 200 * keep, 1.5)
                    << "alpha " << alpha << " at " << x << "," << y << (gathered ? " gathered" : "");
                EXPECT_NEAR(c.G, 100 * keep, 1.5) << "alpha " << alpha;
                EXPECT_NEAR(c.B, 50 * keep, 1.5) << "alpha " << alpha;
            }
            // A second translucent wash over the first: red 20 over what lies below
            // (SDL's vector blend divides by 256, so two blends may drift by 4).
            Rgba inner = Unpack(device.ReadPixel(160, 150));
            // At alpha 108 the expected red is 20 + 115.3 * 235/255, about 126. The second wash
            // has alpha 20 and so keeps 235/255 of what the first one left.
            EXPECT_NEAR(inner.R, 20 + 200 * keep * (235 / 255.0f), 4) << "alpha " << alpha;
            EXPECT_NEAR(inner.G, 100 * keep * (235 / 255.0f), 4) << "alpha " << alpha;
        }
    }
}

// A large texture drawn scaled comes from a stretched copy of its drawn size,
// and an opaque one at full alpha is copied without blending: both must give
// the pixels SDL's own software renderer gives for the same draw.
TEST(SdlGraphicsDevice, StretchedAndOpaqueCopiesGiveSdlsOwnPixels)
{
    // The picture and the output differ in size, so the draws can be larger or smaller than the
    // texture and still fit in the back buffer, except where a case reaches close to its edges.
    constexpr int W = 300, H = 280, OUT_W = 400, OUT_H = 360;
    // Tint is in straight alpha, as SDL's colour and alpha modulation take it. Opaque decides the
    // picture's own alpha, while the tint's alpha is separate from it.
    struct Case {
        const char* Name;
        bool Opaque;
        Rectangle Dst;
        SDL_Color Tint;
    };
    const Case cases[] = {
        {"translucent, magnified", false, {13, 9, 371, 333}, {255, 255, 255, 255}},
        {"translucent, shrunk and tinted", false, {40, 30, 270, 260}, {200, 120, 255, 160}},
        {"opaque, unscaled", true, {50, 40, W, H}, {255, 255, 255, 255}},
        {"opaque, magnified and tinted", true, {5, 6, 390, 350}, {180, 255, 90, 255}},
    };
    for (const Case& c : cases) {
        // The same picture is built twice: straight for SDL's usual blend mode and premultiplied
        // for the device. Handing either side the other form would darken or brighten each
        // translucent texel.
        std::vector<uint8_t> straight(size_t(W) * H * 4);
        std::vector<uint32_t> premultiplied(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                // Translucent texels take alphas from 40 to 239, so none is empty and none is
                // full. At the lowest, the truncated division below can shift a recovered straight
                // value by about 6, but blending at that same alpha shrinks the error to about 1.
                const int a = c.Opaque ? 255 : 40 + (x + y) % 200;
                const int r = x % 256, g = y % 256, b = (x * y) % 256;
                straight[i * 4 + 0] = uint8_t(r);
                straight[i * 4 + 1] = uint8_t(g);
                straight[i * 4 + 2] = uint8_t(b);
                straight[i * 4 + 3] = uint8_t(a);
                // The channels are packed with red in the lowest byte, the same layout Unpack
                // reads.
                premultiplied[i] = uint32_t(r * a / 255) | uint32_t(g * a / 255) << 8 |
                                   uint32_t(b * a / 255) << 16 | uint32_t(a) << 24;
            }
        // SDL alone, drawing into a target as the offscreen device does.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
        SDL_Texture* target =
            SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, OUT_W, OUT_H);
        SDL_SetRenderTarget(sdl, target);
        SDL_SetRenderDrawColor(sdl, 30, 60, 90, 255);
        SDL_RenderClear(sdl);
        SDL_Texture* picture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, W, H);
        SDL_UpdateTexture(picture, nullptr, straight.data(), W * 4);
        SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
        SDL_SetTextureColorMod(picture, c.Tint.r, c.Tint.g, c.Tint.b);
        SDL_SetTextureAlphaMod(picture, c.Tint.a);
        const SDL_FRect dst{float(c.Dst.X), float(c.Dst.Y), float(c.Dst.Width), float(c.Dst.Height)};
        SDL_RenderCopyF(sdl, picture, nullptr, &dst);
        std::vector<uint32_t> expected(size_t(OUT_W) * OUT_H);
        // The pixels are read while the target is still set, because SDL reads from the current
        // render target. After the reset below, the same call would read the 1x1 surface.
        SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, expected.data(), OUT_W * 4);
        SDL_SetRenderTarget(sdl, nullptr); // a current target outlives its renderer
        SDL_DestroyTexture(target);
        // Destroying the renderer also frees the picture texture made from it, so that texture has
        // no call of its own. The surface goes afterwards, since the renderer draws on it.
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);

        SdlGraphicsDevice device(OUT_W, OUT_H);
        auto texture = device.CreateTexture(W, H, premultiplied, "picture");
        SpriteBatch batch(device);
        const float a = c.Tint.a / 255.0f;
        // SDL's straight tint becomes the premultiplied one SpriteBatch expects, rounded to the
        // nearest value. For the tint (200, 120, 255, 160) that is (125, 75, 160, 160).
        const Color tint(int(c.Tint.r * a + 0.5f), int(c.Tint.g * a + 0.5f), int(c.Tint.b * a + 0.5f),
                         c.Tint.a);
        for (int frame = 0; frame < 2; ++frame) { // the second from the kept copy
            device.Clear(Color(30, 60, 90));
            batch.Begin();
            batch.Draw(*texture, c.Dst, std::nullopt, tint);
            batch.End();
            const std::vector<uint32_t> got = device.ReadPixels({0, 0, OUT_W, OUT_H});
            ASSERT_EQ(got.size(), expected.size());
            int worst = 0;
            size_t worstAt = 0;
            // Red, green and blue are compared and alpha is left out. The worst pixel is
            // remembered by its index, which the message turns back into x and y with the output's
            // width.
            for (size_t i = 0; i < got.size(); ++i)
                for (int shift : {0, 8, 16}) {
                    const int d = std::abs(int(got[i] >> shift & 0xff) - int(expected[i] >> shift & 0xff));
                    if (d > worst) {
                        worst = d;
                        worstAt = i;
                    }
                }
            EXPECT_LE(worst, 2) << c.Name << ", frame " << frame << ": at " << worstAt % OUT_W << ","
                                << worstAt / OUT_W << " got " << Describe(Unpack(got[worstAt]))
                                << ", SDL gives " << Describe(Unpack(expected[worstAt]));
        }
    }
}

// A kept stretched copy belongs to its texture, its source part and its size:
// drawn at another size, or another part, the picture is what a device that
// never drew the first one shows.
TEST(SdlGraphicsDevice, AKeptStretchedCopyServesOnlyItsOwnSizeAndPart)
{
    constexpr int W = 200, H = 150;
    std::vector<uint32_t> pixels(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels[size_t(y) * W + size_t(x)] = Color(x, y, (x ^ y) & 255).PackedValue();
    // Draws one frame and returns the whole back buffer. The clear makes the result independent of
    // the previous draw, so two devices can be compared although one has drawn more frames.
    const auto draw = [&](SdlGraphicsDevice& device, const Texture2D& texture, Rectangle dst,
                          std::optional<Rectangle> part) {
        SpriteBatch batch(device);
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(texture, dst, part, Color::White());
        batch.End();
        return device.ReadPixels({0, 0, 320, 240});
    };
    SdlGraphicsDevice kept(320, 240);
    auto keptTexture = kept.CreateTexture(W, H, pixels, "picture");
    // The result is dropped on purpose. The call is there to leave a copy of the whole picture at
    // 300x225 behind on this device and not on the fresh ones.
    draw(kept, *keptTexture, {0, 0, 300, 225}, std::nullopt);
    // The first entry changes the size and keeps the source whole. The second returns to 300x225
    // but takes another part, so a copy looked up by texture and size alone would give the wrong
    // picture.
    const struct {
        Rectangle Dst;
        std::optional<Rectangle> Part;
    } later[] = {{{10, 5, 250, 190}, std::nullopt}, {{0, 0, 300, 225}, Rectangle{20, 10, 100, 80}}};
    for (const auto& l : later) {
        SdlGraphicsDevice fresh(320, 240);
        auto freshTexture = fresh.CreateTexture(W, H, pixels, "picture");
        // The fresh device has nothing kept and serves as the reference. The buffers must be equal
        // pixel for pixel, since both sides stretch the same source to the same size.
        EXPECT_EQ(draw(kept, *keptTexture, l.Dst, l.Part), draw(fresh, *freshTexture, l.Dst, l.Part))
            << l.Dst.Width << "x" << l.Dst.Height << (l.Part ? " of a part" : "");
    }
}

// A clear waits for the first draw, which may cover the whole back buffer and
// make it needless; whatever is not covered still shows the clear colour.
TEST(SdlGraphicsDevice, AHeldClearLandsWhereNothingCoversIt)
{
    for (bool gathered : {false, true}) {
        SdlGraphicsDevice device(64, 48);
        device.SkipUnchangedFrames(gathered);
        // The texture is exactly as large as the back buffer and opaque, so one unscaled draw can
        // cover the whole clear.
        auto red = device.CreateTexture(
            64, 48, std::vector<uint32_t>(64 * 48, Color(255, 0, 0).PackedValue()), "red");
        SpriteBatch batch(device);
        // Runs one frame with an optional picture. Without one, no batch is begun at all, so
        // Present itself has to bring the waiting clear to the back buffer.
        const auto frame = [&](Color clear, std::optional<Rectangle> picture) {
            device.Clear(clear);
            if (picture) {
                batch.Begin();
                batch.Draw(*red, *picture, std::nullopt, Color::White());
                batch.End();
            }
            device.Present();
        };
        const std::string mode = gathered ? " (gathered)" : "";
        frame(Color(0, 0, 255), std::nullopt);
        EXPECT_EQ(Unpack(device.ReadPixel(10, 10)).B, 255) << "a clear alone" << mode;
        frame(Color(0, 255, 0), Rectangle{0, 0, 64, 48});
        EXPECT_EQ(Unpack(device.ReadPixel(63, 47)).R, 255) << "covered whole" << mode;
        // The previous frame left the whole buffer red. If the clear were dropped because a
        // picture is drawn, the right half would still be red, which is why the green probe at
        // (50, 10) is also checked for a red of 0.
        frame(Color(0, 255, 0), Rectangle{0, 0, 32, 48});
        EXPECT_EQ(Unpack(device.ReadPixel(10, 10)).R, 255) << mode;
        EXPECT_EQ(Unpack(device.ReadPixel(50, 10)).G, 255) << "the uncovered half" << mode;
        EXPECT_EQ(Unpack(device.ReadPixel(50, 10)).R, 0) << "the uncovered half" << mode;
    }
}

TEST(SdlGraphicsDevice, PngRoundTripAndResize)
{
    testsupport::TempDir dir;
    SdlGraphicsDevice device(20, 10);
    // Nothing is drawn after this clear and nothing is presented, so saving the file must first
    // carry out the clear that is still waiting.
    device.Clear(Color(0, 255, 0));
    // The test does not create the shots folder, so SavePng has to do it.
    auto file = dir.Path() / "shots" / "green.png";
    ASSERT_TRUE(device.SavePng(file));

    // The second argument is the name the texture reports, independent of the path it was read
    // from.
    auto loaded = device.LoadTexture(file, "shots/green");
    EXPECT_EQ(loaded->Width(), 20);
    EXPECT_EQ(loaded->Height(), 10);
    EXPECT_EQ(loaded->Name(), "shots/green");

    // A new back buffer size keeps the loaded textures usable.
    device.ResizeBackBuffer(40, 30);
    EXPECT_EQ(device.BackBufferWidth(), 40);
    EXPECT_EQ(device.BackBufferHeight(), 30);
    // A resize sets the scissor rectangle to the whole new back buffer; the old 20x10 one would
    // cut off most of it.
    EXPECT_EQ(device.ScissorRectangle(), (Rectangle{0, 0, 40, 30}));
    device.Clear(Color::Black());
    SpriteBatch batch(device);
    batch.Begin();
    // The 20x10 picture is drawn unscaled at (20, 20), covering x 20..39 and y 20..29. The probe
    // at x 25 is inside it and the one at x 10 lies to its left.
    batch.Draw(*loaded, Vector2(20, 20), Color::White());
    batch.End();
    EXPECT_EQ(Unpack(device.ReadPixel(25, 25)).G, 255);
    EXPECT_EQ(Unpack(device.ReadPixel(10, 25)).G, 0);

    std::vector<uint8_t> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The same PNG bytes go through the in-memory loader, which has no path to go by and must
    // recognise the format from the contents.
    auto fromMemory = device.LoadTextureFromMemory(bytes, "banner");
    EXPECT_EQ(fromMemory->Width(), 20);
    EXPECT_EQ(fromMemory->Name(), "banner");
}

TEST(SdlGraphicsDevice, BadInputFailsClearly)
{
    SdlGraphicsDevice device(8, 8);
    // The catch form is used instead of EXPECT_THROW because the message is checked too: it must
    // contain the path, so that a user can tell which file is missing.
    try {
        device.LoadTexture("/no/such/dir/tile.png");
        FAIL() << "a missing texture loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/no/such/dir/tile.png"), std::string::npos) << e.what();
    }
    EXPECT_THROW(device.LoadTextureFromMemory({1, 2, 3, 4}, "junk"), std::runtime_error);
    EXPECT_THROW(device.LoadTextureFromMemory({}, "empty"), std::runtime_error);
    // A 2x2 texture needs four texels and gets three. The count is checked before use, as a wrong
    // argument and not as a runtime failure, hence the other exception type here and for the zero
    // width below.
    EXPECT_THROW(device.CreateTexture(2, 2, {0, 0, 0}, "short"), std::invalid_argument);
    EXPECT_THROW(SdlGraphicsDevice(0, 10), std::invalid_argument);
}

// An idle screen: a frame whose calls match the last one drawn is not drawn
// again; any change, a new texture where a freed one was, a resize or an
// uncovered window draws it.
TEST(SdlGraphicsDevice, SkipsOnlyFramesThatMatchTheLastOneDrawn)
{
    SdlGraphicsDevice device(16, 16);
    device.SkipUnchangedFrames(true);
    SpriteBatch batch(device);
    // One complete frame whose texture, tint and position can vary. Calls with the same three
    // values record the same frame, which is what the skipping compares.
    auto frame = [&](const Texture2D& texture, Color tint, int x) {
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(texture, Rectangle{x, 0, 4, 4}, std::nullopt, tint);
        batch.End();
        device.Present();
    };
    auto solid = [&](Color c) { return device.CreateTexture(1, 1, {c.PackedValue()}, "solid"); };
    auto red = solid(Color(255, 0, 0));
    frame(*red, Color::White(), 0);
    frame(*red, Color::White(), 0);
    frame(*red, Color::White(), 0);
    EXPECT_EQ(device.PresentedFrames(), 1);
    EXPECT_EQ(device.SkippedFrames(), 2);
    EXPECT_EQ(Unpack(device.ReadPixel(1, 1)).R, 255) << "a skipped frame keeps the picture";

    frame(*red, Color::White(), 8); // moved
    EXPECT_EQ(device.PresentedFrames(), 2);
    EXPECT_EQ(Unpack(device.ReadPixel(1, 1)).R, 0);
    EXPECT_EQ(Unpack(device.ReadPixel(9, 1)).R, 255);

    // A tint of all zeros adds nothing and keeps the whole background, so the square disappears.
    // The calls differ from the last frame in the tint alone, and that must be enough to draw
    // again.
    frame(*red, Color(0, 0, 0, 0), 8); // tint changed: the square vanishes
    EXPECT_EQ(device.PresentedFrames(), 3);
    EXPECT_EQ(Unpack(device.ReadPixel(9, 1)).R, 0);

    red.reset();
    auto green = solid(Color(0, 255, 0)); // may reuse the freed texture's handle
    // Apart from the texture this frame equals the last one drawn, and it looks the same too,
    // since the tint hides the square. The white frame after it shows whether the device uses the
    // new texture or something kept from the red one.
    frame(*green, Color(0, 0, 0, 0), 8);
    frame(*green, Color::White(), 8);
    EXPECT_EQ(Unpack(device.ReadPixel(9, 1)).G, 255) << "the new texture was taken for the old one";

    // The count is read afresh, so the sum below covers just the two frames that follow. The first
    // repeats the last frame but comes after Invalidate, the second repeats it on a new back
    // buffer; both must be drawn, hence plus 2.
    const long presented = device.PresentedFrames();
    device.Invalidate();
    frame(*green, Color::White(), 8);
    device.ResizeBackBuffer(20, 20);
    frame(*green, Color::White(), 8);
    EXPECT_EQ(device.PresentedFrames(), presented + 2);
    EXPECT_EQ(Unpack(device.ReadPixel(9, 1)).G, 255) << "the new back buffer was drawn";
}

// A texture let go between its draw and the Present is still there when the
// gathered frame is drawn (the sanitizer build checks), then it is freed.
TEST(SdlGraphicsDevice, TextureFreedBeforePresentIsDrawnFirst)
{
    SdlGraphicsDevice device(8, 8);
    device.SkipUnchangedFrames(true);
    SpriteBatch batch(device);
    {
        // Two texels: a single one would be drawn as a plain fill, naming no texture.
        const uint32_t b = Color(0, 0, 255).PackedValue();
        // The inner scope ends before Present and takes the last reference held here with it. The
        // gathered frame therefore has to keep what it needs of the texture until it is drawn.
        auto blue = device.CreateTexture(2, 1, {b, b}, "blue");
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(*blue, Rectangle{0, 0, 8, 8}, std::nullopt, Color::White());
        batch.End();
    }
    device.Present();
    EXPECT_EQ(Unpack(device.ReadPixel(4, 4)).B, 255);
}

// A texture freed at a Present, and a new one made after it (which may get the
// freed one's handle) drawn just the same: the frame is drawn, not skipped.
TEST(SdlGraphicsDevice, NewTextureInAFreedOnesPlaceIsDrawn)
{
    SdlGraphicsDevice device(8, 8);
    device.SkipUnchangedFrames(true);
    SpriteBatch batch(device);
    auto pair = [&](Color c) {
        return device.CreateTexture(2, 1, {c.PackedValue(), c.PackedValue()}, "pair");
    };
    // Records a frame but leaves Present to the caller, so that a texture can be released between
    // the two.
    auto draw = [&](const Texture2D& t) {
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(t, Rectangle{0, 0, 8, 8}, std::nullopt, Color::White());
        batch.End();
    };
    auto red = pair(Color(255, 0, 0));
    draw(*red);
    red.reset();
    device.Present(); // draws red, then frees it
    ASSERT_EQ(Unpack(device.ReadPixel(4, 4)).R, 255);
    // Size, contents pattern and draw call are those of the red texture, so the frames differ by
    // texture identity alone. If that identity were just the handle and SDL reused it, the frame
    // would be skipped and stay red.
    auto green = pair(Color(0, 255, 0));
    draw(*green);
    device.Present();
    EXPECT_EQ(Unpack(device.ReadPixel(4, 4)).G, 255);
    EXPECT_EQ(device.PresentedFrames(), 2);
}

// The caller's shared pointer keeps the texture object alive after the device is gone. Its width
// must still be answered from its own data, and its release must notice that the renderer no
// longer exists.
TEST(SdlGraphicsDevice, TexturesOutliveTheirDevice)
{
    std::shared_ptr<Texture2D> kept;
    {
        SdlGraphicsDevice device(8, 8);
        kept = device.CreateTexture(1, 1, {Color::White().PackedValue()}, "kept");
    }
    EXPECT_EQ(kept->Width(), 1);
    kept.reset(); // must not touch the destroyed renderer (the sanitizer build checks)
}

} // namespace

// One row for SnapQuarterTurn, an angle in degrees and the angle expected back.
struct SnapCase {
    double Degrees;
    double Given; // what SDL is handed
};

class QuarterTurnSnap : public ::testing::TestWithParam<SnapCase> {};

// A float quarter turn (1.5707964f) comes out as 90.0000025 degrees, which would send SDL
// down its general rotation path; within a hair of a multiple of 90 SDL gets the multiple.
TEST_P(QuarterTurnSnap, HandsSdlExactMultiplesOfNinety)
{
    const double given = platform::SnapQuarterTurn(GetParam().Degrees);
    EXPECT_EQ(given, GetParam().Given);
    // Negative zero compares equal to zero, so the check above cannot see it. The row with
    // -0.0000001 is the one where plain rounding would produce it.
    EXPECT_FALSE(std::signbit(given) && given == 0) << "negative zero";
}

// The rows bound the snapping distance: 0.0001 off is snapped, 0.002 and 0.01 off are not. Snapped
// angles come back above -180 and up to 180, so 270 becomes -90, 450 becomes 90, 360 becomes 0 and
// -180 becomes 180. Angles that are not snapped pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Table, QuarterTurnSnap,
                         ::testing::Values(SnapCase{1.5707964f * 180.0 / 3.14159265358979323846, 90},
                                           SnapCase{90.0000025, 90}, SnapCase{89.9999, 90},
                                           SnapCase{-90.0000025, -90}, SnapCase{270.0000025, -90},
                                           SnapCase{450.0000025, 90}, SnapCase{360, 0},
                                           SnapCase{-0.0000001, 0}, SnapCase{180.0000001, 180},
                                           SnapCase{-179.9999999, 180}, SnapCase{90.01, 90.01},
                                           SnapCase{30, 30}, SnapCase{-45, -45}, SnapCase{0.002, 0.002}));

namespace {

// A small picture drawn scaled under the banner, across the edge of the area
// the banner's changes redraw.
struct Neighbour {
    int Width, Height; // texels
    Rectangle Dst;
};

// A board-like picture: a clear, a background stretched over everything, a
// tile turned by 30 degrees, a translucent panel, and a banner layer (with a
// second one under it once the fade has begun).
struct Scene {
    Color ClearColor = Color::Black();
    Color BackgroundTint = Color::White();
    Rectangle Banner{100, 60, 40, 30};
    Color BannerTint = Color::White();
    bool LowerLayer = false;
    std::optional<Neighbour> Near;
};

// Near is null when the scene has no neighbour. DrawScene dereferences it whenever the scene has
// one, so the textures must be made from a scene that already has its neighbour.
struct SceneTextures {
    std::shared_ptr<Texture2D> Background, Tile, Banner, Near;
};

SceneTextures MakeSceneTextures(SdlGraphicsDevice& device, const Scene& scene)
{
    // Builds a patterned texture whose colours depend on position and seed, so a draw that is
    // shifted, swapped or stretched differently shows up as changed pixels. The colours are
    // multiplied by alpha, as the device expects.
    auto pattern = [&](int w, int h, int seed, bool translucent) {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Translucent texels get alphas from 128 to 255, so none of them vanishes.
                const auto a = static_cast<uint8_t>(translucent ? 128 + (x * 7 + y * 3) % 128 : 255);
                px[static_cast<size_t>(y) * w + x] =
                    (Color(static_cast<uint8_t>((x * 37 + seed) % 256), static_cast<uint8_t>((y * 53 + seed) % 256),
                           static_cast<uint8_t>((x * y + seed) % 256)) *
                     (a / 255.0f))
                        .PackedValue();
            }
        return device.CreateTexture(w, h, px, "scene");
    };
    return {pattern(80, 60, 11, false), pattern(12, 24, 90, true), pattern(40, 30, 170, false),
            scene.Near ? pattern(scene.Near->Width, scene.Near->Height, 60, false) : nullptr};
}

// Issues one frame. The order is part of the picture, since later layers blend over earlier ones.
// A redraw limited to the banner's area has to repeat all layers that reach into it, in this
// order.
void DrawScene(SdlGraphicsDevice& device, SpriteBatch& batch, const SceneTextures& t, const Scene& s)
{
    device.Clear(s.ClearColor);
    batch.Begin();
    batch.Draw(*t.Background, Rectangle{0, 0, 200, 150}, std::nullopt, s.BackgroundTint);
    // The origin (6, 12) is the centre of the 12x24 tile, which is doubled to 24x48 and turned
    // about (110, 70). It reaches into the banner's 100..140 by 60..90, so a fading banner must
    // redraw a part of a rotated quad.
    batch.Draw(*t.Tile, Vector2(110, 70), std::nullopt, Color::White(), std::numbers::pi_v<float> / 6,
               Vector2(6, 12), Vector2(2, 2), SpriteEffects::None, 0);
    batch.Draw(*t.Background, Rectangle{20, 100, 150, 30}, std::nullopt, Color(0, 0, 40, 120));
    if (s.Near)
        batch.Draw(*t.Near, s.Near->Dst, std::nullopt, Color::White());
    if (s.LowerLayer)
        batch.Draw(*t.Banner, s.Banner, std::nullopt, Color::White() * 0.5f);
    batch.Draw(*t.Banner, s.Banner, std::nullopt, s.BannerTint);
    batch.End();
}

// Start is drawn first, then Change edits that same scene for the second frame. Change must leave
// the presence of a neighbour alone, because the textures are made once, from Start.
struct RedrawCase {
    const char* Name;
    std::function<void(Scene&)> Change;
    bool OnlyTheChangedPart; // else the whole frame is drawn again
    Scene Start{};
};

void PrintTo(const RedrawCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PartialRedraw : public ::testing::TestWithParam<RedrawCase> {};

void FadeBanner(Scene& s)
{
    s.BannerTint = Color::White() * 0.4f;
}

Scene WithNeighbour(int width, int height, Rectangle dst)
{
    Scene s;
    s.Near = Neighbour{width, height, dst};
    return s;
}

// The mark also stays clear of the banner's other place in the table, which starts at x 30. The
// stretched background does cover it, so a whole redraw wipes it out.
constexpr int MARK_X = 5, MARK_Y = 5; // far from the banner

// A frame that changes only part of the picture draws only there: a mark put
// on the back buffer behind the device's back outside that part survives,
// and every other pixel is what drawing the new frame whole gives.
TEST_P(PartialRedraw, DrawsOnlyTheChangedPartAndTheSamePixelsAsAWholeFrame)
{
    SdlGraphicsDevice device(200, 150);
    device.SkipUnchangedFrames(true);
    SpriteBatch batch(device);
    Scene scene = GetParam().Start;
    // The textures are made once and used for both frames. New ones would count as a change in
    // every layer and force the whole frame to be drawn.
    const SceneTextures textures = MakeSceneTextures(device, scene);
    DrawScene(device, batch, textures, scene);
    device.Present();
    // The mark is written straight to SDL's renderer after the first Present, unknown to the
    // device. Blending is off so that the pixel becomes exactly (255, 0, 255), which the check at
    // the end can recognise.
    SDL_SetRenderDrawBlendMode(device.Renderer(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(device.Renderer(), 255, 0, 255, 255);
    const SDL_Rect mark{MARK_X, MARK_Y, 1, 1};
    SDL_RenderFillRect(device.Renderer(), &mark);

    GetParam().Change(scene);
    DrawScene(device, batch, textures, scene);
    device.Present();
    // Two presented frames prove that the second was really drawn. Had it been skipped, the mark
    // would have survived for the wrong reason.
    ASSERT_EQ(device.PresentedFrames(), 2);

    // The reference device draws the changed scene as its first frame, so nothing from an earlier
    // picture can be mixed in.
    SdlGraphicsDevice whole(200, 150);
    SpriteBatch wholeBatch(whole);
    DrawScene(whole, wholeBatch, MakeSceneTextures(whole, scene), scene);
    whole.Present();
    const auto got = device.ReadPixels({0, 0, 200, 150});
    const auto want = whole.ReadPixels({0, 0, 200, 150});
    ASSERT_EQ(got.size(), want.size());
    int worst = 0, worstAt = -1, off = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // The mark's own pixel, index 5 * 200 + 5 = 1005, is left out here because it differs by
        // design when the redraw is partial.
        if (i == size_t(MARK_Y * 200 + MARK_X))
            continue;
        const Rgba a = Unpack(got[i]), b = Unpack(want[i]);
        const int d = std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
        off += d > 1;
        if (d > worst)
            worst = d, worstAt = int(i);
    }
    EXPECT_LE(worst, 1) << off << " pixels off, the worst at (" << worstAt % 200 << ", " << worstAt / 200
                        << ")";
    const Rgba markPixel = Unpack(device.ReadPixel(MARK_X, MARK_Y));
    const bool markKept = markPixel.R == 255 && markPixel.G == 0 && markPixel.B == 255;
    // Checked in both directions: a partial redraw must keep the mark, and a change to the
    // background or the clear colour must remove it.
    EXPECT_EQ(markKept, GetParam().OnlyTheChangedPart) << Describe(markPixel);
}

// A moved banner needs both its old place at x 100..140 and its new one at 30..70 redrawn, or a
// ghost stays behind. The neighbours straddle the banner's corner at (100, 60): the first covers
// 85..115 by 50..80, so one part of it is redrawn and the other kept, and the pixels must meet at
// the cut without a seam.
INSTANTIATE_TEST_SUITE_P(
    Changes, PartialRedraw,
    ::testing::Values(RedrawCase{"BannerFades", [](Scene& s) { s.BannerTint = Color::White() * 0.4f; }, true},
                      RedrawCase{"LowerLayerAppears", [](Scene& s) { s.LowerLayer = true; }, true},
                      RedrawCase{"BannerMoves", [](Scene& s) { s.Banner.X = 30; }, true},
                      RedrawCase{"BackgroundChanges",
                                 [](Scene& s) { s.BackgroundTint = Color(200, 200, 200); }, false},
                      RedrawCase{"ClearColourChanges", [](Scene& s) { s.ClearColor = Color(0, 0, 90); }, false},
                      // Too small for a stretched copy: magnified, stretched both ways, shrunk.
                      RedrawCase{"FadesOverMagnifiedNeighbour", FadeBanner, true,
                                 WithNeighbour(6, 6, {85, 50, 30, 30})},
                      RedrawCase{"FadesOverStretchedNeighbour", FadeBanner, true,
                                 WithNeighbour(8, 12, {92, 52, 13, 19})},
                      RedrawCase{"FadesOverShrunkNeighbour", FadeBanner, true,
                                 WithNeighbour(40, 40, {88, 48, 25, 25})}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// The two back buffers of the software renderer: the offscreen one (RGBA) and
// a window's surface (the dummy driver's, in the window's own format as under X).
enum class BackBuffer { Offscreen, Window };

// The result goes into test names, so it must stay free of spaces and punctuation.
std::string Name(BackBuffer b)
{
    return b == BackBuffer::Offscreen ? "Offscreen" : "Window";
}

void PrintTo(BackBuffer b, std::ostream* os)
{
    *os << Name(b);
}

// A device on that back buffer; for a window, the window is kept with it.
struct DeviceOn {
    DeviceOn(BackBuffer b, int w, int h)
    {
        if (b == BackBuffer::Window) {
            // The last argument 0 keeps a driver that the environment already names; the dummy
            // driver, which needs no display, is just the fallback.
            setenv("SDL_VIDEODRIVER", "dummy", 0);
            // SDL counts these initialisations, so each one is paired with the SDL_QuitSubSystem
            // call in the destructor.
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                throw std::runtime_error(SDL_GetError());
            window = SDL_CreateWindow("test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
            if (!window)
                throw std::runtime_error(SDL_GetError());
            device = std::make_unique<SdlGraphicsDevice>(window);
        } else {
            device = std::make_unique<SdlGraphicsDevice>(w, h);
        }
    }
    ~DeviceOn()
    {
        // The device must go before the window it draws on. Left to the member order it would be
        // destroyed after this body, when the window is already gone.
        device.reset();
        if (window) {
            SDL_DestroyWindow(window);
            // Its resizes queued window events no one pumped: a later test's
            // host would take them for its own window's.
            SDL_FlushEvent(SDL_WINDOWEVENT);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    SDL_Window* window = nullptr;
    std::unique_ptr<SdlGraphicsDevice> device;
};

// SDL's software renderer alone, over a target of the kind the device draws
// on, with every texture in RGBA as the device kept them before: what the
// device must draw.
struct SdlAlone {
    // With a window's format the renderer draws directly on the surface. With RGBA32 it draws into
    // a target texture instead, so that the reference passes through the same kind of back buffer
    // as the device under test.
    SdlAlone(Uint32 format, int w, int h) : w(w), h(h)
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
        renderer = SDL_CreateSoftwareRenderer(surface);
        if (format == SDL_PIXELFORMAT_RGBA32) {
            // As the offscreen device: a target texture over a renderer of its own.
            target = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
            SDL_SetRenderTarget(renderer, target);
        }
    }
    // The order matters: textures go while their renderer is alive, the target is unset before it
    // is destroyed, and the surface goes last because the renderer draws on it.
    ~SdlAlone()
    {
        for (SDL_Texture* t : textures)
            SDL_DestroyTexture(t);
        if (target) {
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_DestroyTexture(target);
        }
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // Makes a texture from straight RGBA texels, converted to the wanted format. The pitch is 4
    // bytes a texel on both sides, so the format must be a 32-bit one. The struct owns the result
    // and frees it in its destructor; callers may set its modulation but must not destroy it.
    SDL_Texture* Texture(int tw, int th, const std::vector<uint8_t>& straight,
                         Uint32 format = SDL_PIXELFORMAT_RGBA32)
    {
        SDL_Texture* t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, tw, th);
        std::vector<uint8_t> converted(straight.size());
        SDL_ConvertPixels(tw, th, SDL_PIXELFORMAT_RGBA32, straight.data(), tw * 4, format, converted.data(),
                          tw * 4);
        SDL_UpdateTexture(t, nullptr, converted.data(), tw * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        textures.push_back(t);
        return t;
    }
    // SDL converts to RGBA32 on reading, so a window's pixels come back in the same layout as the
    // offscreen ones and can be compared with the device's directly.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> out(size_t(w) * h);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4);
        return out;
    }
    int w, h;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
    std::vector<SDL_Texture*> textures;
};

// Gives the reference renderer the format of the back buffer under test; SDL rounds differently
// from one format to another, so the comparison needs the same one on both sides.
Uint32 BackBufferFormat(const DeviceOn& on)
{
    return on.window ? SDL_GetWindowPixelFormat(on.window) : Uint32(SDL_PIXELFORMAT_RGBA32);
}

// Straight RGBA texels of an opaque picture; the device takes them premultiplied,
// which at full alpha is the same.
std::vector<uint8_t> OpaquePicture(int w, int h, int seed)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The casts wrap at 256: with seed 7 the red at x 50 is 257, stored as 1. The seed
            // shifts red and green, so two seeds give two different pictures of one size.
            p[0] = uint8_t(x * 5 + seed), p[1] = uint8_t(y * 9 + seed), p[2] = uint8_t((x ^ y) * 3),
            p[3] = 255;
        }
    return px;
}

// Reinterprets four bytes as one packed texel without changing them. On a little-endian machine
// the red byte ends up lowest, as Unpack expects. The byte count must be a multiple of 4.
std::vector<uint32_t> Packed(const std::vector<uint8_t>& straight)
{
    std::vector<uint32_t> out(straight.size() / 4);
    std::memcpy(out.data(), straight.data(), straight.size());
    return out;
}

// Straight alpha as SDL takes it, rounded as the device rounds.
SDL_Color StraightOf(Color c)
{
    // Half of the alpha is added before dividing, to round to the nearest value: a channel of 1 at
    // alpha 2 gives (255 + 1) / 2 = 128. Alpha 0 has no straight colour and yields 0 instead of a
    // division by zero, and a channel above its alpha is held at 255.
    auto un = [&](int v) { return uint8_t(c.A == 0 ? 0 : std::min(255, (v * 255 + c.A / 2) / c.A)); };
    return {un(c.R), un(c.G), un(c.B), c.A};
}

// Largest difference in a colour channel, and where.
std::pair<int, size_t> WorstChannel(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int(a[i] >> shift & 0xff) - int(b[i] >> shift & 0xff));
            if (d > worst)
                worst = d, at = i;
        }
    return {worst, at};
}

constexpr int OUT_W = 200, OUT_H = 150;

// Dst is the rectangle before any turn, and Angle is in degrees about its centre, as SDL counts
// it. Tolerance is the largest difference allowed in a colour channel.
struct OpaqueCase {
    const char* Name;
    SDL_FRect Dst;
    SDL_Color Tint; // straight
    double Angle = 0;
    bool Flip = false;
    int Tolerance = 0; // SDL's fast blitters round a constant-alpha blend their own way
};

void PrintTo(const OpaqueCase& c, std::ostream* os)
{
    *os << c.Name;
}

constexpr int PIC_W = 120, PIC_H = 90;

class OpaqueTextures : public ::testing::TestWithParam<std::tuple<BackBuffer, OpaqueCase>> {};

// An opaque picture, kept in a window's own format (RGBA offscreen), draws the pixels
// SDL draws from it in RGBA: exactly at full alpha, within SDL's own rounding
// while it fades, scaled, turned or flipped.
TEST_P(OpaqueTextures, DrawTheirRgbaPixels)
{
    const auto& [where, c] = GetParam();
    DeviceOn on(where, OUT_W, OUT_H);
    SdlGraphicsDevice& device = *on.device;
    const auto backgroundPixels = OpaquePicture(OUT_W, OUT_H, 40);
    const auto picturePixels = OpaquePicture(PIC_W, PIC_H, 7);

    SdlAlone sdl(BackBufferFormat(on), OUT_W, OUT_H);
    SDL_RenderCopy(sdl.renderer, sdl.Texture(OUT_W, OUT_H, backgroundPixels), nullptr, nullptr);
    SDL_Texture* picture = sdl.Texture(PIC_W, PIC_H, picturePixels);
    SDL_SetTextureColorMod(picture, c.Tint.r, c.Tint.g, c.Tint.b);
    SDL_SetTextureAlphaMod(picture, c.Tint.a);
    // The null centre makes SDL turn the picture about the middle of the destination. The batch
    // draw further down sets its origin to the picture's centre to match that.
    SDL_RenderCopyExF(sdl.renderer, picture, nullptr, &c.Dst, c.Angle, nullptr,
                      c.Flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    const auto expected = sdl.Pixels();

    auto background = device.CreateTexture(OUT_W, OUT_H, Packed(backgroundPixels), "background");
    auto texture = device.CreateTexture(PIC_W, PIC_H, Packed(picturePixels), "picture");
    SpriteBatch batch(device);
    const float a = c.Tint.a / 255.0f;
    // The straight tint is premultiplied for the batch: (200, 255, 90, 160) becomes (125, 160, 56,
    // 160).
    const Color tint(int(c.Tint.r * a + 0.5f), int(c.Tint.g * a + 0.5f), int(c.Tint.b * a + 0.5f), c.Tint.a);
    // Position, origin and scale are worked out from the destination rectangle. For the magnified
    // case the scale is 180 / 120 = 1.5 and the position is the centre, (100, 72.5); the origin
    // (60, 45) is in unscaled texels.
    const Vector2 half(PIC_W / 2.0f, PIC_H / 2.0f);
    const Vector2 scale(c.Dst.w / PIC_W, c.Dst.h / PIC_H);
    for (int frame = 0; frame < 2; ++frame) { // the second from what the first kept
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(*background, Rectangle{0, 0, OUT_W, OUT_H}, std::nullopt, Color::White());
        batch.Draw(*texture, Vector2(c.Dst.x + c.Dst.w / 2, c.Dst.y + c.Dst.h / 2), std::nullopt, tint,
                   float(c.Angle * std::numbers::pi / 180), half, scale,
                   c.Flip ? SpriteEffects::FlipHorizontally : SpriteEffects::None, 0);
        batch.End();
        // After Invalidate an equal frame has to be drawn again, so the second round really draws
        // from what the first one kept.
        device.Invalidate();
        device.Present();
        const auto got = device.ReadPixels({0, 0, OUT_W, OUT_H});
        ASSERT_EQ(got.size(), expected.size());
        const auto [worst, at] = WorstChannel(got, expected);
        EXPECT_LE(worst, c.Tolerance)
            << "frame " << frame << ": at " << at % OUT_W << "," << at / OUT_W << " got "
            << Describe(Unpack(got[at])) << ", SDL gives " << Describe(Unpack(expected[at]));
    }
}

// Nine cases on two back buffers make 18 tests, named like OffscreenWhole. Just the unscaled
// picture at full alpha keeps the default tolerance of 0; scaling, fading, flipping and turning
// are allowed 2.
INSTANTIATE_TEST_SUITE_P(
    BackBuffers, OpaqueTextures,
    ::testing::Combine(
        ::testing::Values(BackBuffer::Offscreen, BackBuffer::Window),
        ::testing::Values(
            OpaqueCase{"Whole", {30, 20, PIC_W, PIC_H}, {255, 255, 255, 255}},
            OpaqueCase{"FadedHalf", {30, 20, PIC_W, PIC_H}, {255, 255, 255, 128}, 0, false, 2},
            OpaqueCase{"AlmostGone", {30, 20, PIC_W, PIC_H}, {255, 255, 255, 1}, 0, false, 2},
            OpaqueCase{"AlmostWhole", {30, 20, PIC_W, PIC_H}, {255, 255, 255, 254}, 0, false, 2},
            OpaqueCase{"TintedAndFaded", {30, 20, PIC_W, PIC_H}, {200, 255, 90, 160}, 0, false, 2},
            OpaqueCase{"Magnified", {10, 5, 180, 135}, {255, 255, 255, 255}, 0, false, 2},
            OpaqueCase{"MagnifiedAndFaded", {10, 5, 180, 135}, {255, 255, 255, 90}, 0, false, 2},
            OpaqueCase{"FlippedAndFaded", {30, 20, PIC_W, PIC_H}, {255, 255, 255, 200}, 0, true, 2},
            OpaqueCase{"TurnedAndFaded", {40, 30, PIC_W, PIC_H}, {255, 255, 255, 170}, 30, false, 2})),
    [](const auto& info) { return Name(std::get<0>(info.param)) + std::get<1>(info.param).Name; });

// The colour is premultiplied, as the batch takes it. The reference side converts it with
// StraightOf.
struct FaintFill {
    const char* Name;
    Rectangle Area;
    Color Premultiplied;
};

void PrintTo(const FaintFill& c, std::ostream* os)
{
    *os << c.Name;
}

class FaintFills : public ::testing::TestWithParam<std::tuple<BackBuffer, FaintFill>> {};

constexpr int FILL_W = 320, FILL_H = 240;

// A faint translucent fill (a control's near-invisible background) leaves the
// pixels SDL's blend of it gives, over every value in every channel: skipped
// only where that blend rounds away everywhere. Small fills are SDL's own fill,
// large ones a copy of a texture of the colour without alpha.
TEST_P(FaintFills, LeaveThePixelsTheirBlendGives)
{
    const auto& [where, c] = GetParam();
    DeviceOn on(where, FILL_W, FILL_H);
    SdlGraphicsDevice& device = *on.device;
    std::vector<uint8_t> ramp(size_t(FILL_W) * FILL_H * 4);
    // The factors 7 and 13 are odd, so each channel runs through all 256 values in 256 pixels.
    // Each row starts 320 mod 256 = 64 further on, so even the 100-pixel-wide area meets each
    // value within four rows.
    for (size_t i = 0; i < ramp.size() / 4; ++i) {
        ramp[i * 4 + 0] = uint8_t(i), ramp[i * 4 + 1] = uint8_t(i * 7), ramp[i * 4 + 2] = uint8_t(i * 13);
        ramp[i * 4 + 3] = 255;
    }
    const SDL_Color straight = StraightOf(c.Premultiplied);
    const SDL_Rect area{c.Area.X, c.Area.Y, c.Area.Width, c.Area.Height};

    SdlAlone sdl(BackBufferFormat(on), FILL_W, FILL_H);
    SDL_RenderCopy(sdl.renderer, sdl.Texture(FILL_W, FILL_H, ramp), nullptr, nullptr);
    // The limit is 65536 pixels. The small area has 100 * 80 = 8000, the large ones 300 * 220 =
    // 66000 and 320 * 240 = 76800. The reference must take the same route as the device on each
    // side of the limit, since SDL rounds a fill and a texture copy differently.
    if (area.w * area.h >= 256 * 256) {
        std::vector<uint8_t> texels(size_t(area.w) * area.h * 4);
        for (size_t i = 0; i < texels.size(); i += 4)
            texels[i] = straight.r, texels[i + 1] = straight.g, texels[i + 2] = straight.b,
            texels[i + 3] = 255;
        // The texture has no alpha channel and the same channel order as the back buffer it is
        // copied to. Its translucency comes from the alpha modulation alone, which selects SDL's
        // constant-alpha path.
        const Uint32 opaque = BackBufferFormat(on) == SDL_PIXELFORMAT_RGBA32 ? Uint32(SDL_PIXELFORMAT_BGR888)
                                                                             : Uint32(SDL_PIXELFORMAT_RGB888);
        SDL_Texture* wash = sdl.Texture(area.w, area.h, texels, opaque);
        SDL_SetTextureAlphaMod(wash, straight.a);
        SDL_RenderCopy(sdl.renderer, wash, nullptr, &area);
    } else {
        SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl.renderer, straight.r, straight.g, straight.b, straight.a);
        SDL_RenderFillRect(sdl.renderer, &area);
    }
    const auto expected = sdl.Pixels();

    auto background = device.CreateTexture(FILL_W, FILL_H, Packed(ramp), "ramp");
    auto white = device.CreateTexture(1, 1, {Color::White().PackedValue()}, "white");
    SpriteBatch batch(device);
    device.Clear(Color::Black());
    batch.Begin();
    batch.Draw(*background, Rectangle{0, 0, FILL_W, FILL_H}, std::nullopt, Color::White());
    batch.Draw(*white, c.Area, std::nullopt, c.Premultiplied);
    batch.End();
    device.Present();
    const auto got = device.ReadPixels({0, 0, FILL_W, FILL_H});
    ASSERT_EQ(got.size(), expected.size());
    const auto [worst, at] = WorstChannel(got, expected);
    // No tolerance here: with alphas of 1 to 3 the whole effect of a fill is about as large as a
    // rounding error, so even a difference of 1 could hide a fill that was wrongly skipped.
    EXPECT_EQ(worst, 0) << "at " << at % FILL_W << "," << at / FILL_W << " got " << Describe(Unpack(got[at]))
                        << ", SDL gives " << Describe(Unpack(expected[at]));
}

// The sizes put white at alpha 1 on both sides of the limit. Straightened, Color(1, 1, 1, 2)
// becomes grey 128 at alpha 2, and Color(3, 3, 3, 3) becomes full white at alpha 3.
INSTANTIATE_TEST_SUITE_P(
    BackBuffers, FaintFills,
    ::testing::Combine(::testing::Values(BackBuffer::Offscreen, BackBuffer::Window),
                       ::testing::Values(FaintFill{"WhiteAtOneSmall", {10, 10, 100, 80}, Color(1, 1, 1, 1)},
                                         FaintFill{"WhiteAtOneLarge", {10, 10, 300, 220}, Color(1, 1, 1, 1)},
                                         FaintFill{
                                             "WhiteAtThreeLarge", {10, 10, 300, 220}, Color(3, 3, 3, 3)},
                                         FaintFill{"BlackAtOneLarge", {10, 10, 300, 220}, Color(0, 0, 0, 1)},
                                         FaintFill{"GreyAtTwoSmall", {10, 10, 100, 80}, Color(1, 1, 1, 2)},
                                         FaintFill{"DimmingLarge", {0, 0, 320, 240}, Color(0, 0, 0, 100)})),
    [](const auto& info) { return Name(std::get<0>(info.param)) + std::get<1>(info.param).Name; });

// A row of small pictures (glyphs) cut by the edge of the area a fading banner
// redraws is drawn from stretched copies, exact at the cut, but not through
// the cache: forty of them a frame would push the background's copy out, and
// making that again costs milliseconds a frame. Each is stretched in turn into
// the top-left of a scratch texture, one for translucent glyphs and, on a
// window, one in its own format for opaque ones; the glyphs' sizes vary, so a
// scratch grown for a larger one holds stale texels beside a smaller one. The
// pixels stay those of a whole frame.
class StretchedCopies : public ::testing::TestWithParam<BackBuffer> {};

TEST_P(StretchedCopies, CutGlyphsLeaveTheBackgroundsCopyKept)
{
    // The sheets hold 10 by 4 cells of 8x10 texels, one cell for each of the 40 glyphs. A change
    // to one of these numbers has to keep the cells within the sheet.
    constexpr int W = 400, H = 300, GLYPHS = 40, CELL_W = 8, CELL_H = 10;
    constexpr int BANNER_Y = 200;
    auto pattern = [](SdlGraphicsDevice& device, int w, int h, int seed, bool translucent) {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Alphas run from 192 to 255 for the translucent sheet and are 1 throughout for
                // the opaque one, so both kinds of scratch texture are used.
                const float a = translucent ? (255 - (x + y) % 64) / 255.0f : 1.0f;
                const Color straight(static_cast<uint8_t>((x * 37 + seed) % 256),
                                     static_cast<uint8_t>((y * 53 + seed) % 256),
                                     static_cast<uint8_t>((x * y + seed) % 256));
                px[static_cast<size_t>(y) * w + x] = (straight * a).PackedValue();
            }
        return device.CreateTexture(w, h, px, "picture");
    };
    struct Pictures {
        std::shared_ptr<Texture2D> Background, Translucent, Opaque, Banner;
    };
    auto pictures = [&](SdlGraphicsDevice& device) {
        return Pictures{
            pattern(device, 100, 75, 11, false), pattern(device, CELL_W * 10, CELL_H * 4, 60, true),
            pattern(device, CELL_W * 10, CELL_H * 4, 90, false), pattern(device, 300, 60, 170, true)};
    };
    // Only the banner's alpha differs between frames, so the area to redraw is the banner's,
    // 50..350 by 200..260. The glyphs start at y 192 or 195 and are at least 12 high, so each one
    // crosses y 200 and is cut there. Their widths are 10, 17 or 24, and the heights vary as well.
    auto draw = [&](SdlGraphicsDevice& device, const Pictures& p, float bannerAlpha) {
        SpriteBatch batch(device);
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(*p.Background, Rectangle{0, 0, W, H}, std::nullopt, Color::White());
        // Each glyph a part of its own of a sheet, magnified to a size of its
        // own (all below the cache's), across the banner's top edge.
        for (int i = 0; i < GLYPHS; ++i)
            batch.Draw(i % 2 ? *p.Opaque : *p.Translucent,
                       Rectangle{55 + (i % 20) * 14, BANNER_Y - 8 + (i / 20) * 3, 10 + (i * 7) % 21,
                                 12 + (i * 5) % 17},
                       Rectangle{(i % 10) * CELL_W, (i / 10) * CELL_H, CELL_W, CELL_H}, Color::White());
        batch.Draw(*p.Banner, Vector2(50, BANNER_Y), Color::White() * bannerAlpha);
        batch.End();
        device.Present();
    };
    DeviceOn on(GetParam(), W, H);
    SdlGraphicsDevice& device = *on.device;
    device.SkipUnchangedFrames(true);
    const Pictures kept = pictures(device);
    draw(device, kept, 1.0f);
    draw(device, kept, 0.5f); // the first partial frame
    // The count is taken after the first partial frame, so whatever that frame had to make for
    // itself is not held against the later ones.
    const long made = device.StretchedCopiesMade();
    for (float alpha : {0.6f, 0.7f, 0.8f})
        draw(device, kept, alpha);
    EXPECT_EQ(device.StretchedCopiesMade(), made) << "stretched copies made again in three partial frames";
    // One whole frame, the first partial one and three more. A skipped frame would make the
    // unchanged count above meaningless.
    ASSERT_EQ(device.PresentedFrames(), 5);

    DeviceOn whole(GetParam(), W, H);
    // The reference draws the last alpha as its first frame, with no earlier frame and no partial
    // redraw behind it.
    draw(*whole.device, pictures(*whole.device), 0.8f);
    const auto got = device.ReadPixels({0, 0, W, H});
    const auto want = whole.device->ReadPixels({0, 0, W, H});
    ASSERT_EQ(got.size(), want.size());
    const auto [worst, at] = WorstChannel(got, want);
    EXPECT_LE(worst, 1) << "the worst at (" << at % W << ", " << at / W << "): " << Describe(Unpack(got[at]))
                        << ", a whole frame gives " << Describe(Unpack(want[at]));
}

// A picture of its own texels (no single colour, which is drawn as a fill).
std::shared_ptr<Texture2D> Picture(SdlGraphicsDevice& device, int w, int h, int seed = 0)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                Color(static_cast<uint8_t>(x * 7 + seed), static_cast<uint8_t>(y * 5),
                      static_cast<uint8_t>(x + y))
                    .PackedValue();
    return device.CreateTexture(w, h, px, "picture");
}

// A window has to take its new size before the device is told, because its surface is what the
// device draws on. An offscreen device needs the second call alone.
void Resize(DeviceOn& on, int w, int h)
{
    if (on.window)
        SDL_SetWindowSize(on.window, w, h);
    on.device->ResizeBackBuffer(w, h);
}

// The size of a stretched copy at 4 bytes a pixel: Bytes(320, 240) is 307200.
size_t Bytes(int w, int h)
{
    return static_cast<size_t>(w) * h * 4;
}

// At a new back buffer size every picture is drawn at a new size: a picture's
// copy at the old size goes before its new one is made (the two are never held
// together), one the first frame at the new size does not draw goes after it,
// and one still drawn at the same size stays.
TEST_P(StretchedCopies, ANewBackBufferSizeLetsTheOldSizesCopiesGo)
{
    DeviceOn on(GetParam(), 320, 240);
    SdlGraphicsDevice& device = *on.device;
    device.SkipUnchangedFrames(false); // each draw runs at once: the cache is read between them
    const auto background = Picture(device, 100, 75), logo = Picture(device, 80, 50),
               badge = Picture(device, 40, 40), banner = Picture(device, 90, 30);
    SpriteBatch batch(device);
    // Each picture gets a batch of its own, so the kept bytes can be checked after one draw and
    // before the next.
    const auto draw = [&](const Texture2D& texture, Rectangle dst) {
        batch.Begin();
        batch.Draw(texture, dst, std::nullopt, Color::White());
        batch.End();
    };
    device.Clear(Color::Black());
    draw(*background, {0, 0, 320, 240});
    draw(*logo, {20, 20, 160, 100});
    draw(*badge, {200, 20, 80, 80});
    draw(*banner, {0, 180, 270, 60});
    device.Present();
    // All four pictures are drawn at sizes other than their own, so each leaves one copy: 307200 +
    // 64000 + 25600 + 64800 = 461600 bytes.
    ASSERT_EQ(device.StretchedCopiesBytes(),
              Bytes(320, 240) + Bytes(160, 100) + Bytes(80, 80) + Bytes(270, 60));

    Resize(on, 300, 200);
    ASSERT_EQ(device.BackBufferWidth(), 300);
    const long made = device.StretchedCopiesMade();
    device.Clear(Color::Black());
    // Drawing the background replaces its copy at once, 307200 bytes by 240000. The other three
    // are still held, because the frame may yet draw them at their old sizes.
    draw(*background, {0, 0, 300, 200});
    EXPECT_EQ(device.StretchedCopiesBytes(),
              Bytes(300, 200) + Bytes(160, 100) + Bytes(80, 80) + Bytes(270, 60))
        << "the background's copy at the old size is still held beside its new one";
    // The logo changes its size, the badge keeps it and the banner is not drawn. Present then
    // drops the banner's copy, which leaves 240000 + 56400 + 25600 = 322000 bytes.
    draw(*logo, {20, 20, 150, 94});
    draw(*badge, {200, 20, 80, 80});
    device.Present();
    EXPECT_EQ(device.StretchedCopiesBytes(), Bytes(300, 200) + Bytes(150, 94) + Bytes(80, 80))
        << "what the new size's first frame did not draw is still held";
    // Two new copies are expected, the background's and the logo's.
    EXPECT_EQ(device.StretchedCopiesMade(), made + 2)
        << "the badge, drawn at its old size, was stretched again";

    // Later frames draw from what was kept.
    device.Clear(Color::Black());
    draw(*background, {0, 0, 300, 200});
    draw(*badge, {200, 20, 80, 80});
    device.Present();
    EXPECT_EQ(device.StretchedCopiesMade(), made + 2);
}

// The kept copies are bounded by their bytes, to the order of the back
// buffer's: screens of window-sized pictures one after another do not all
// stay, the last ones drawn do. What one frame draws is kept whatever its
// bytes: a picture zoomed past the bound beside a background, frame after
// frame, is not stretched again each frame.
TEST_P(StretchedCopies, KeptCopiesStayWithinAFewBackBuffersOfBytes)
{
    // A back buffer here is 76800 bytes, so the bound checked below is 307200. Eight screens of
    // that size would need twice as much.
    constexpr int W = 160, H = 120;
    DeviceOn on(GetParam(), W, H);
    SdlGraphicsDevice& device = *on.device;
    device.SkipUnchangedFrames(true);
    SpriteBatch batch(device);
    // Each call is one frame, with the same tint on all its pictures. The pictures are borrowed as
    // plain pointers, so the caller keeps them alive until the call returns.
    const auto frame = [&](std::vector<std::pair<const Texture2D*, Rectangle>> pictures, Color tint) {
        device.Clear(Color::Black());
        batch.Begin();
        for (const auto& [texture, dst] : pictures)
            batch.Draw(*texture, dst, std::nullopt, tint);
        batch.End();
        device.Present();
    };
    const Rectangle whole{0, 0, W, H};
    std::vector<std::shared_ptr<Texture2D>> screens;
    for (int i = 0; i < 8; ++i)
        screens.push_back(Picture(device, 64, 48, i * 31));
    for (size_t i = 0; i < screens.size(); ++i) {
        frame({{screens[i].get(), whole}}, Color::White());
        EXPECT_LE(device.StretchedCopiesBytes(), 4 * Bytes(W, H)) << "after screen " << i;
    }
    long made = device.StretchedCopiesMade();
    // The last two screens are shown again in their order. Both must still be there, so the count
    // may not rise; letting the newest copies go first would fail here.
    frame({{screens[6].get(), whole}}, Color::White());
    frame({{screens[7].get(), whole}}, Color::White());
    EXPECT_EQ(device.StretchedCopiesMade(), made) << "the last screens drawn were let go";

    const auto zoomed = Picture(device, 50, 40, 7);
    // The zoomed picture is drawn at 800x600, which is 1920000 bytes or 25 back buffers, far past
    // the bound, and most of it lies outside the screen.
    const Rectangle large{-2 * W, -2 * H, 5 * W, 5 * H};
    made = device.StretchedCopiesMade();
    // The tint changes from frame to frame, so none is skipped as unchanged. The first makes the
    // zoomed copy and the next two must find it still kept, hence one more in total; the screen's
    // copy was there before.
    for (const Color tint : {Color::White(), Color::White() * 0.9f, Color::White() * 0.8f})
        frame({{screens[7].get(), whole}, {zoomed.get(), large}}, tint);
    EXPECT_EQ(device.StretchedCopiesMade(), made + 1) << "stretched again frame after frame";
}

// A QOI file of straight RGBA texels, each written whole.
void WriteQoi(const std::filesystem::path& path, int w, int h, const std::vector<uint8_t>& straight)
{
    std::string bytes = "qoif";
    for (int v : {w, h})
        for (int shift : {24, 16, 8, 0})
            bytes += char(v >> shift & 0xff);
    bytes += char(4);
    bytes += char(0);
    for (size_t i = 0; i < straight.size(); i += 4) {
        bytes += char(0xff);
        bytes.append(reinterpret_cast<const char*>(&straight[i]), 4);
    }
    bytes.append(7, '\0');
    bytes += char(1);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Draws of a picture: scaled to a rectangle, or unscaled at its corner.
struct Draw {
    Rectangle Dst;
    bool Scaled = true;
};

// Draws one complete frame holding the one picture in several places, Present included. The
// picture must belong to the device.
void DrawFrame(SdlGraphicsDevice& device, const Texture2D& picture, const std::vector<Draw>& draws)
{
    SpriteBatch batch(device);
    device.Clear(Color::Black());
    batch.Begin();
    for (const Draw& d : draws)
        if (d.Scaled)
            batch.Draw(picture, d.Dst, std::nullopt, Color::White());
        else
            batch.Draw(picture, Vector2(float(d.Dst.X), float(d.Dst.Y)), Color::White());
    batch.End();
    device.Present();
}

// What becomes of a picture's file.
struct FileChange {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Apply;
};

// Once decoded, a file picture's pixels stay for the session: its file is not
// read again, so whatever becomes of the file (an upgrade, a removal, a cut)
// changes nothing on screen, at a new size, unscaled or after a resize.
TEST_P(StretchedCopies, AFilesPixelsStayOnceDecoded)
{
    constexpr int W = 320, H = 240, PW = 100, PH = 75;
    testsupport::TempDir dir;
    // The original is kept under a name of its own and is not changed, so the reference devices
    // can load it at any time. The picture under test is a copy of it.
    const auto original = dir.Path() / "original.qoi";
    WriteQoi(original, PW, PH, OpaquePicture(PW, PH, 40));
    // The cut leaves 9 bytes after the header, which is one whole texel of 5 bytes and a part of
    // the next.
    const FileChange changes[] = {
        {"removed", [](const auto& file) { std::filesystem::remove(file); }},
        {"another picture of its size",
         [](const auto& file) { WriteQoi(file, PW, PH, OpaquePicture(PW, PH, 90)); }},
        {"cut after its header",
         [](const auto& file) { std::filesystem::resize_file(file, Qoi::HEADER_SIZE + 9); }},
    };
    for (const FileChange& change : changes) {
        SCOPED_TRACE(change.Name);
        const auto file = dir.Path() / "picture.qoi";
        // Each round starts from a good file again. Overwriting is allowed because the previous
        // round may have left a changed or shortened one at the same path.
        std::filesystem::copy_file(original, file, std::filesystem::copy_options::overwrite_existing);
        DeviceOn on(GetParam(), W, H);
        SdlGraphicsDevice& device = *on.device;
        device.SkipUnchangedFrames(true);
        const auto picture = device.LoadTexture(file, "picture");
        // The frame against the same draws of the original file on a fresh device.
        const auto expectAsTheOriginal = [&](const std::vector<Draw>& draws, const std::string& what) {
            // The reference is built at the device's present back buffer size, so the same check
            // also works after the resize.
            DeviceOn fresh(GetParam(), device.BackBufferWidth(), device.BackBufferHeight());
            DrawFrame(*fresh.device, *fresh.device->LoadTexture(original, "picture"), draws);
            const Rectangle all{0, 0, device.BackBufferWidth(), device.BackBufferHeight()};
            const auto got = device.ReadPixels(all), want = fresh.device->ReadPixels(all);
            ASSERT_EQ(got.size(), want.size()) << what;
            const auto [worst, at] = WorstChannel(got, want);
            EXPECT_LE(worst, 1) << what << ": the worst at (" << at % all.Width << ", " << at / all.Width
                                << "): " << Describe(Unpack(got[at])) << ", the original file gives "
                                << Describe(Unpack(want[at]));
        };
        const std::vector<Draw> first{{{0, 0, W, H}}, {{160, 120, 150, 110}}};
        // The first frame comes before the file is changed, because the pixels may be read as late
        // as the first draw. Changing the file earlier would test how a bad file is treated
        // instead.
        DrawFrame(device, *picture, first);
        expectAsTheOriginal(first, "its first frame");
        change.Apply(file);

        // The three sets ask for the kept pixels in different ways: at the sizes already drawn, at
        // a new size of 290x200, and unscaled at 100x75, which no stretched copy can serve.
        const std::vector<Draw> smaller{{{10, 20, W - 30, H - 40}}};
        const std::vector<Draw> withUnscaled{{{0, 0, W, H}}, {{30, 40, PW, PH}, false}};
        for (const auto& draws : {first, smaller, withUnscaled}) {
            DrawFrame(device, *picture, draws);
            expectAsTheOriginal(draws, "drawn again");
        }
        Resize(on, 300, 200);
        ASSERT_EQ(device.BackBufferWidth(), 300);
        const std::vector<Draw> resized{{{0, 0, 300, 200}}, {{20, 20, 150, 100}}};
        // The frame is drawn twice, so the comparison sees the state after a repeated frame at the
        // new size and not just after the first one.
        DrawFrame(device, *picture, resized);
        DrawFrame(device, *picture, resized);
        expectAsTheOriginal(resized, "after a resize");
    }
}

// A picture drawn at a new size leaves no copy at its old size behind (the
// two are never held together), unless the frame draws it at both.
TEST_P(StretchedCopies, APictureAtANewSizeLeavesNoCopyAtTheOldOne)
{
    constexpr int W = 320, H = 240;
    DeviceOn on(GetParam(), W, H);
    SdlGraphicsDevice& device = *on.device;
    device.SkipUnchangedFrames(true);
    const auto background = Picture(device, 100, 75), title = Picture(device, 80, 50, 9);
    SpriteBatch batch(device);
    // Draws the background and then the title once for each rectangle. The background keeps its
    // size throughout, so its copy is a constant part of the sums below.
    const auto frame = [&](std::vector<Rectangle> titles) {
        device.Clear(Color::Black());
        batch.Begin();
        batch.Draw(*background, Rectangle{0, 0, W, H}, std::nullopt, Color::White());
        for (const Rectangle& dst : titles)
            batch.Draw(*title, dst, std::nullopt, Color::White());
        batch.End();
        device.Present();
    };
    frame({{20, 20, 200, 125}});
    ASSERT_EQ(device.StretchedCopiesBytes(), Bytes(W, H) + Bytes(200, 125));
    frame({{20, 20, 160, 100}});
    EXPECT_EQ(device.StretchedCopiesBytes(), Bytes(W, H) + Bytes(160, 100)) << "the old size's copy is kept";
    // The 160x100 copy is still in use by this frame when the second size is made, so both must
    // stay: 64000 and 36000 bytes beside the background's 307200.
    frame({{20, 20, 160, 100}, {20, 130, 120, 75}});
    EXPECT_EQ(device.StretchedCopiesBytes(), Bytes(W, H) + Bytes(160, 100) + Bytes(120, 75))
        << "a copy the frame draws went";
}

// Each StretchedCopies test runs on both back buffers, because a window may keep its opaque
// pictures in another format than the offscreen one.
INSTANTIATE_TEST_SUITE_P(BackBuffers, StretchedCopies,
                         ::testing::Values(BackBuffer::Offscreen, BackBuffer::Window),
                         [](const auto& info) { return Name(info.param); });

// What a good picture file at the path is turned into.
struct BadContent {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Make;
    const char* Says; // what the log or the error says of it
};

// Runs `body` on a worker. A read that waits on a FIFO at `path` fails the
// test at the deadline, and is then let go by a writer opening it.
void WithinDeadline(const std::filesystem::path& path, const std::function<void()>& body)
{
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker([&] {
        body();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // This failure does not end the function, which still has to free the worker and join it.
        ADD_FAILURE() << "still reading after 30 s: it waits on the file";
        // Opening a FIFO for writing without blocking succeeds once a reader has it open, and
        // closing it again gives that reader the end of the file. It is repeated every 50 ms
        // because the worker may not be waiting yet, or may open the file once more.
        while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                ::close(fd);
    }
    worker.join();
}

// A picture file that is not what it should be, found at its load or at its
// first draw: the load refuses it with an error naming it, or the picture
// draws as nothing and says why once. Nothing waits on it, and no more of it
// is read than a picture of its header's size can need.
TEST(ContentPictures, ABadFileIsRefusedWithoutWaitingOrReadingPastItsPicture)
{
    constexpr int W = 160, H = 120, PW = 100, PH = 75;
    // The first two rows put something else at the path, the others change the length of the file
    // or remove it. The huge one grows to 1 GiB without taking up that space on most file systems,
    // its header and pixels staying as they were.
    const BadContent bad[] = {
        {"a FIFO",
         [](const auto& file) {
             std::filesystem::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "is not a regular file"},
        {"a folder",
         [](const auto& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "is not a regular file"},
        {"cut shorter than its header says",
         [](const auto& file) { std::filesystem::resize_file(file, Qoi::HEADER_SIZE + 9); }, "ends early"},
        {"sparse and huge, its header and pixels kept",
         [](const auto& file) { std::filesystem::resize_file(file, std::uintmax_t(1) << 30); }, "more than"},
        {"empty", [](const auto& file) { std::filesystem::resize_file(file, 0); }, "empty"},
        {"missing", [](const auto& file) { std::filesystem::remove(file); }, "is missing"},
    };
    // Each row runs twice: with the file bad before LoadTexture, and with a good file loaded first
    // that goes bad before it is drawn. The second run reaches the errors that are found when the
    // pixels are read.
    for (const BadContent& row : bad)
        for (const bool atLoad : {true, false}) {
            SCOPED_TRACE(std::string(row.Name) + (atLoad ? ", at its load" : ", at its first draw"));
            testsupport::TempDir dir;
            const auto file = dir.Path() / "picture.qoi";
            WriteQoi(file, PW, PH, OpaquePicture(PW, PH, 40));
            SdlGraphicsDevice device(W, H);
            std::shared_ptr<Texture2D> picture;
            if (!atLoad)
                picture = device.LoadTexture(file, "picture");
            row.Make(file);
            // The capture starts after the file is prepared, so what it collects comes from the
            // load and the draws alone.
            testing::internal::CaptureStderr();
            std::string refused;
            // The error text is carried out of the worker through a captured string. An exception
            // from the load skips the draws, so an empty string afterwards means that both frames
            // were drawn.
            WithinDeadline(file, [&] {
                try {
                    if (atLoad)
                        picture = device.LoadTexture(file, "picture");
                    for (int frame = 0; frame < 2; ++frame)
                        DrawFrame(device, *picture, {{{0, 0, W, H}}, {{10, 10, PW, PH}, false}});
                } catch (const std::runtime_error& e) {
                    refused = e.what();
                }
            });
            const std::string log = testing::internal::GetCapturedStderr();
            // A refusal is accepted from the load alone, and its message must name the file and
            // the reason. There is no picture to look at after that, so the pixel checks are
            // passed over.
            if (!refused.empty()) {
                EXPECT_TRUE(atLoad) << "a draw threw: " << refused;
                EXPECT_NE(refused.find(file.string()), std::string::npos) << refused;
                EXPECT_NE(refused.find(row.Says), std::string::npos) << refused;
                continue;
            }
            // The point (140, 100) lies in the scaled draw but outside the unscaled one, which
            // covers 10..109 by 10..84. Opaque black there, and at (20, 20) inside both, is the
            // bare clear colour.
            EXPECT_EQ(device.ReadPixel(W - 20, H - 20), 0xff000000u) << "drawn as something";
            EXPECT_EQ(device.ReadPixel(20, 20), 0xff000000u) << "drawn unscaled as something";
            const auto lines = std::count(log.begin(), log.end(), '\n');
            // The bad picture is drawn four times, twice in each of two frames, and must still
            // produce a single line in the log.
            EXPECT_EQ(lines, 1) << "said once, over two frames: " << log;
            EXPECT_NE(log.find(file.string()), std::string::npos) << log;
            EXPECT_NE(log.find(row.Says), std::string::npos) << log;
        }
}

} // namespace
