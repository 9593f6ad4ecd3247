/*
 * Draws textures pixel by pixel from signed distances, gradients and noise. PaintAll pairs each
 * key with a painter and hands the map to PaintEach, which creates an image of the listed size,
 * runs the painter on it and saves the result. Backgrounds are functions of one position that
 * PaintFullWindow evaluates over the whole image, while buttons and the panel are built from
 * shapes through Image::Paint, the buttons with their shadow first. Distances are negative inside
 * a shape, and Shapes::Coverage turns them into the weight of a soft edge.
 */
#include "TexturePainter.h"

#include "FontFace.h"
#include "Image.h"
#include "Random.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace contentgen {

// This list and the painter map in PaintAll go together: an entry added here alone makes PaintEach
// throw.
const std::vector<TextureEntry>& TexturePainter::Textures()
{
    static const std::vector<TextureEntry> textures = {
        {"textures/white", 4, 4},         {"background0", 1366, 768},
        {"background1", 1366, 768},       {"background2", 1366, 768},
        {"background3", 1366, 768},       {"buttons/button", 300, 80},
        {"buttons/buttongrey", 300, 80},  {"buttons/buttonhighlight", 300, 80},
        {"buttons/smallbutton", 140, 60}, {"buttons/back", 80, 80},
        {"dialog/panel", 440, 500},
    };
    return textures;
}

namespace {

Rgba Opaque(float r, float g, float b)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

Rgba Scale(const Rgba& c, float f)
{
    return {c.R * f, c.G * f, c.B * f, c.A};
}

// Darkens towards the corners, strongest at the edge of the window.
float Vignette(float x, float y, float w, float h, float strength)
{
    // Both offsets run from -1 to 1 across the image. In a corner the sum is (0.6 + 1) * 0.55 =
    // 0.88, so a strength of 0.35 leaves about 0.69 of the light.
    const float dx = (x / w - 0.5f) * 2.0f;
    const float dy = (y / h - 0.5f) * 2.0f;
    return 1.0f - strength * std::min(1.0f, (dx * dx * 0.6f + dy * dy) * 0.55f);
}

// A soft light centred across the window at `centreY` (fractions of the size),
// 1 at its centre and falling off over `spreadX` and `spreadY`.
float Glow(float x, float y, float w, float h, float spreadX, float centreY, float spreadY)
{
    return std::exp(-(std::pow((x - w * 0.5f) / (w * spreadX), 2.0f) +
                      std::pow((y - h * centreY) / (h * spreadY), 2.0f)));
}

// Deep blue with a soft glow above the centre and a faint lattice of diamonds.
Rgba Background0(float x, float y, float w, float h)
{
    const Rgba base = Opaque(29, 42, 101);
    const float glow = Glow(x, y, w, h, 0.45f, 0.35f, 0.6f);
    Rgba c = Scale(base, (0.72f + 0.45f * glow) * Vignette(x, y, w, h, 0.35f));
    const float cell = 48.0f;
    // Folds the diagonal coordinate into a distance from 0 to 48 that reaches 0 at x + y = 48,
    // 144, 240 and so on; the lines lie on those zeros. v does the same for the other diagonal.
    const float u = std::fabs(std::fmod(x + y, cell * 2) - cell);
    // std::fmod keeps the sign of its first argument, so 4 * w lifts x - y above zero. Without it
    // the area where y exceeds x would fold to 48 and more and show no lines in this direction.
    const float v = std::fabs(std::fmod(x - y + 4 * w, cell * 2) - cell);
    const float line = std::max(Shapes::Coverage(u - 0.6f), Shapes::Coverage(v - 0.6f));
    c = Rgba::Lerp(c, Opaque(90, 110, 190), 0.07f * line);
    return c;
}

// Green baize: a fine fibre noise under a wide vignette. Deep enough that the light
// tiles and the target slots of a drag stand out on it.
Rgba Background1(float x, float y, float w, float h)
{
    const Rgba base = Opaque(20, 74, 42);
    // The first noise varies faster along x and the second along y, so the fibres cross. The
    // weights add up to 1, and subtracting 0.5 below lets the mix both lighten and darken.
    const float fibre =
        static_cast<float>(ValueNoise(x * 0.9, y * 0.25, 11) * 0.6 + ValueNoise(x * 0.3, y * 1.1, 12) * 0.4);
    const float mottle = static_cast<float>(ValueNoise(x / 160.0, y / 160.0, 13));
    const float light =
        (0.88f + 0.1f * (fibre - 0.5f) + 0.1f * (mottle - 0.5f)) * Vignette(x, y, w, h, 0.45f);
    return Scale(base, light * 1.08f);
}

// Horizontal wooden planks with a flowing grain.
Rgba Background2(float x, float y, float w, float h)
{
    const float plankHeight = 128.0f;
    const int plank = static_cast<int>(y / plankHeight);
    const float inPlank = y - plank * plankHeight;
    // The hash depends on the plank number alone, so one shift holds for the whole plank and the
    // grain does not simply run on into the next.
    const float shift = static_cast<float>(HashNoise(plank, 0, 21)) * 900.0f;
    const float warp = static_cast<float>(ValueNoise((x + shift) / 260.0, y / 40.0, 22)) * 6.0f;
    // The sine is mapped to 0..1 and repeats about every 26 pixels downwards; warp varies slowly
    // along x and bends the streaks.
    const float grain = 0.5f + 0.5f * std::sin((y + warp * 8.0f) * 0.24f + warp * 2.0f);
    const float fine = static_cast<float>(ValueNoise((x + shift) * 0.5, y * 3.0, 23));
    const float tone = 0.9f + 0.12f * static_cast<float>(HashNoise(plank, 1, 24));
    // Dark walnut: the light tiles and the target slots of a drag stand out on it.
    Rgba c = Rgba::Lerp(Opaque(88, 54, 30), Opaque(68, 40, 22), 0.35f * grain + 0.25f * fine);
    c = Scale(c, tone * Vignette(x, y, w, h, 0.4f));
    // A dark seam between planks, lit on its lower side.
    const float seam = Shapes::Coverage(std::fabs(inPlank - 0.5f) - 1.0f);
    // Pixel centres lie at .5, so the first row of a plank has inPlank 0.5, the middle of the
    // seam; the lip below is centred on the third row, at 2.5.
    c = Rgba::Lerp(c, Opaque(45, 25, 12), 0.75f * seam);
    const float lip = Shapes::Coverage(std::fabs(inPlank - 2.5f) - 0.5f);
    c = Rgba::Lerp(c, Opaque(160, 110, 70), 0.25f * lip);
    return c;
}

// Dark red with a faint damask of interlocking rings.
Rgba Background3(float x, float y, float w, float h)
{
    const Rgba base = Opaque(104, 22, 28);
    const float glow = Glow(x, y, w, h, 0.5f, 0.45f, 0.55f);
    Rgba c = Scale(base, (0.7f + 0.4f * glow) * Vignette(x, y, w, h, 0.4f));
    const float cell = 64.0f;
    const float cx = std::fmod(x, cell) - cell / 2;
    const float cy = std::fmod(y, cell) - cell / 2;
    const float ring = Shapes::Coverage(std::fabs(std::hypot(cx, cy) - cell * 0.42f) - 0.7f);
    // Shifted by half a cell, so the dots sit on the cell corners while the rings are centred in
    // the cells.
    const float ox = std::fmod(x + cell / 2, cell) - cell / 2;
    const float oy = std::fmod(y + cell / 2, cell) - cell / 2;
    const float dot = Shapes::Coverage(std::hypot(ox, oy) - 2.5f);
    c = Rgba::Lerp(c, Opaque(170, 60, 60), 0.06f * std::max(ring, dot));
    return c;
}

// A rounded button face in three tones with a gloss on its upper half, over a soft shadow.
void PaintButton(Image& image, Rgba light, Rgba mid, Rgba dark, Rgba rim)
{
    const float w = static_cast<float>(image.Width());
    const float h = static_cast<float>(image.Height());
    const float margin = 4.0f;
    const float cx = w / 2, hw = w / 2 - margin;
    // The face ends 7 pixels above the bottom to leave room for the shadow, which is moved down by
    // 3.5. On an 80-pixel button it runs from 2 to 73, so cy is 37.5, hh 35.5 and the radius 18.
    const float top = 2.0f, bottom = h - 7.0f;
    const float cy = (top + bottom) / 2, hh = (bottom - top) / 2;
    const float radius = std::min(hh, 18.0f);
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y - 3.5f, cx, cy, hw, hh, radius);
        return Rgba{0, 0, 0, 0.38f * Shapes::Shadow(d, 3.5f)};
    });
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, cx, cy, hw, hh, radius);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        const float t = (y - top) / (bottom - top);
        // Two ramps that meet at mid: t = 0.25 is halfway from light to mid, t = 0.75 halfway from
        // mid to dark.
        Rgba c = t < 0.5f ? Rgba::Lerp(light, mid, t * 2) : Rgba::Lerp(mid, dark, (t - 0.5f) * 2);
        // Gloss: a pale band on the upper half, fading downwards.
        const float gloss = Shapes::Coverage(
            Shapes::RoundedRect(x, y, cx, top + hh * 0.5f + 2, hw - 5, hh * 0.5f - 1, radius - 5));
        c = Rgba::Lerp(c, Opaque(255, 255, 255), 0.22f * gloss * std::max(0.0f, 1 - t * 1.6f));
        // A two-pixel rim inside the edge.
        const float rimCover = Shapes::Coverage(d + 2.0f);
        // rimCover drops to 0 towards the edge, where rim replaces the face. Done after the gloss,
        // so the gloss does not lighten the rim.
        c = Rgba::Lerp(rim, c, rimCover);
        return c * cover;
    });
}

// Layers a disc the way PaintButton layers its face. The geometry comes from the width alone, so
// the image has to be square: at 80 the centre is 40, 38 and the radius 35, which leaves 7 pixels
// below for the shadow.
void PaintBackButton(Image& image)
{
    const float w = static_cast<float>(image.Width());
    const float cx = w / 2, cy = w / 2 - 2, r = w / 2 - 5;
    const Rgba light = Opaque(242, 200, 120), mid = Opaque(215, 160, 75), dark = Opaque(176, 122, 52);
    const Rgba rim = Opaque(140, 92, 36), arrow = Opaque(70, 42, 16);
    image.Paint([&](float x, float y) {
        return Rgba{0, 0, 0, 0.38f * Shapes::Shadow(Shapes::Circle(x, y - 3.5f, cx, cy, r), 3.5f)};
    });
    image.Paint([&](float x, float y) {
        const float d = Shapes::Circle(x, y, cx, cy, r);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        const float t = (y - (cy - r)) / (2 * r);
        Rgba c = t < 0.5f ? Rgba::Lerp(light, mid, t * 2) : Rgba::Lerp(mid, dark, (t - 0.5f) * 2);
        c = Rgba::Lerp(rim, c, Shapes::Coverage(d + 2.0f));
        // The arrow: a shaft and two strokes of its head, pointing left.
        const float s = r * 0.42f;
        const float stroke = 3.6f;
        // The smallest of the three distances describes the union of the strokes, so the arrow is
        // blended once as a single shape, with no darker spots where strokes overlap.
        float a = Shapes::Segment(x, y, cx - s, cy, cx + s, cy, stroke);
        a = std::min(a, Shapes::Segment(x, y, cx - s, cy, cx - s * 0.1f, cy - s * 0.9f, stroke));
        a = std::min(a, Shapes::Segment(x, y, cx - s, cy, cx - s * 0.1f, cy + s * 0.9f, stroke));
        c = Rgba::Lerp(c, arrow, Shapes::Coverage(a));
        return c * cover;
    });
}

void PaintPanel(Image& image)
{
    const float w = static_cast<float>(image.Width());
    const float h = static_cast<float>(image.Height());
    const float radius = 26.0f;
    const Rgba gold = Opaque(215, 160, 75);
    image.Paint([&](float x, float y) {
        // Half sizes one pixel short of the image keep the soft edge from being cut off.
        const float d = Shapes::RoundedRect(x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, radius);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        const float t = y / h;
        Rgba c = Rgba::Lerp(Opaque(40, 44, 62), Opaque(22, 24, 36), t);
        // Thin gold border and a fainter inner line.
        c = Rgba::Lerp(c, gold, Shapes::Coverage(std::fabs(d + 2.5f) - 1.0f));
        // This line is centred 8 pixels inside the edge; the border above covers the depths from
        // 1.5 to 3.5.
        c = Rgba::Lerp(c, gold, 0.3f * Shapes::Coverage(std::fabs(d + 8.0f) - 0.5f));
        return c * (cover * 0.96f);
    });
}

// Assigns each pixel directly instead of going through Image::Paint. The painter gets pixel
// centres, so x runs from 0.5 to w - 0.5.
void PaintFullWindow(Image& image, Rgba (*painter)(float, float, float, float))
{
    const float w = static_cast<float>(image.Width());
    const float h = static_cast<float>(image.Height());
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            image.At(x, y) = painter(x + 0.5f, y + 0.5f, w, h);
        }
    }
}

} // namespace

void TexturePainter::PaintAll(const std::filesystem::path&, const std::filesystem::path& contentDir)
{
    const Rgba gold = Opaque(215, 160, 75);
    // Some lambdas refer to the local gold, so the map must not outlive this call; PaintEach runs
    // them before it returns.
    const Painters painters = {
        {"textures/white", [](Image& i) { i.Paint([](float, float) {
                                              return Rgba{1, 1, 1, 1};
                                          }); }},
        {"background0", [](Image& i) { PaintFullWindow(i, Background0); }},
        {"background1", [](Image& i) { PaintFullWindow(i, Background1); }},
        {"background2", [](Image& i) { PaintFullWindow(i, Background2); }},
        {"background3", [](Image& i) { PaintFullWindow(i, Background3); }},
        {"buttons/button",
         [&](Image& i) {
             PaintButton(i, Opaque(240, 196, 112), gold, Opaque(182, 128, 56), Opaque(140, 92, 36));
         }},
        {"buttons/buttongrey",
         [](Image& i) {
             PaintButton(i, Opaque(178, 178, 178), Opaque(150, 150, 150), Opaque(118, 118, 118),
                         Opaque(96, 96, 96));
         }},
        {"buttons/buttonhighlight",
         [](Image& i) {
             PaintButton(i, Opaque(255, 226, 160), Opaque(240, 192, 110), Opaque(212, 156, 76),
                         Opaque(170, 118, 50));
         }},
        {"buttons/smallbutton",
         [&](Image& i) {
             PaintButton(i, Opaque(240, 196, 112), gold, Opaque(182, 128, 56), Opaque(140, 92, 36));
         }},
        {"buttons/back", [](Image& i) { PaintBackButton(i); }},
        {"dialog/panel", [](Image& i) { PaintPanel(i); }},
    };
    PaintEach(Textures(), painters, contentDir);
}

void TexturePainter::PaintEach(const std::vector<TextureEntry>& entries, const Painters& painters,
                               const std::filesystem::path& contentDir)
{
    for (const TextureEntry& entry : entries) {
        const auto painter = painters.find(entry.Key);
        // Checked entry by entry: when a later key has no painter, the textures before it are
        // already saved. A painter without an entry is not run.
        if (painter == painters.end())
            throw std::logic_error("no painter for texture " + entry.Key);
        Image image(entry.Width, entry.Height);
        painter->second(image);
        // The desktop reads the icon as PNG; the game's textures are QOI.
        if (entry.Key == "icon")
            image.SavePng(contentDir / (entry.Key + ".png"));
        else
            image.SaveTexture(contentDir / entry.Key);
    }
}

} // namespace contentgen
