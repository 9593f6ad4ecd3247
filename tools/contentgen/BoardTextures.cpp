#include "BoardTextures.h"

#include "FontFace.h"
#include "Image.h"
#include "Random.h"
#include "Shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace contentgen {

namespace {

// One tile is 75 x 150 frame pixels; each half a 75 x 75 square.
constexpr int TILE_W = 75;
constexpr int TILE_H = 150;
constexpr int ARM = 30; // a spinner arm frame
constexpr int NUM_BACKS = 4;
constexpr int NUM_DOTS = 4;

} // namespace

const std::vector<TextureEntry>& BoardTextures::Textures()
{
    static const std::vector<TextureEntry> textures = {
        {"gamemodel/dominoback", TILE_W * NUM_BACKS, TILE_H},
        {"gamemodel/dots", TILE_W * 6, TILE_W * NUM_DOTS},
        {"gamemodel/values", ARM * 6, ARM * NUM_DOTS},
        {"gamemodel/zeroes", ARM * NUM_DOTS, ARM},
        {"gamemodel/spinnerdomino", ARM * NUM_BACKS, ARM},
        {"gamemodel/spinner", 100, 100},
        {"gamemodel/highlight", 48, 48},
        {"gamemodel/bottom", 1366, 360},
        {"gamemodel/infoholder", 300, 50},
        {"gamemodel/scorebox", 72, 72},
        {"gamemodel/scoreboxglow", 96, 96},
        {"gamemodel/pointholder", 96, 30},
        {"gamemodel/largepointholder", 120, 40},
        {"gamemodel/draw", 110, 84},
        {"gamemodel/passbutton", 120, 70},
        {"backbutton", 100, 100},
        {"playernamebutton", 200, 44},
        {"domino1", 150, 75},
        {"domino2", 150, 75},
        {"domino3", 150, 75},
        {"domino4", 150, 75},
        {"domino5", 150, 75},
    };
    return textures;
}

namespace {

Rgba Opaque(int r, int g, int b)
{
    return Rgba::FromBytes(r, g, b);
}

// A tile face: its light and dark tone, the rim and the line across the middle.
struct Face {
    Rgba Light, Dark, Rim, Divider;
};

// Back styles 0 to 3: ivory, pearl, celadon, sky. Every face is light enough that the
// hand's grey tint for an unplayable tile (half of each channel) reads at once, and that
// a tile stands out on every table.
const std::array<Face, NUM_BACKS> FACES = {{
    {Opaque(250, 245, 230), Opaque(226, 215, 188), Opaque(150, 132, 100), Opaque(160, 142, 108)},
    {Opaque(238, 238, 242), Opaque(200, 202, 212), Opaque(112, 114, 128), Opaque(124, 126, 140)},
    {Opaque(196, 234, 212), Opaque(146, 204, 174), Opaque(48, 108, 82), Opaque(60, 120, 92)},
    {Opaque(204, 224, 252), Opaque(154, 184, 234), Opaque(52, 76, 140), Opaque(62, 90, 160)},
}};

// Dot styles 0 to 3: black, one colour per value, crimson, bronze; all dark on the light faces.
Rgba PipColour(int style, int value)
{
    static const std::array<Rgba, 6> classic = {Opaque(30, 136, 206), Opaque(38, 146, 62),
                                                Opaque(206, 44, 44),  Opaque(122, 70, 32),
                                                Opaque(32, 52, 150),  Opaque(146, 58, 166)};
    switch (style) {
    case 1:
        return classic[std::clamp(value, 1, 6) - 1];
    case 2:
        return Opaque(164, 24, 44);
    case 3:
        return Opaque(120, 72, 14);
    default:
        return Opaque(26, 26, 30);
    }
}

// The face of a vertical tile (75 x 150) at local point (u, v), shaded like a polished
// tile lit from the top left, with a rim that keeps neighbours apart on the table.
Rgba TileFace(float u, float v, const Face& face, bool divider)
{
    const float d = Shapes::RoundedRect(u, v, TILE_W / 2.0f, TILE_H / 2.0f, TILE_W / 2.0f - 0.5f,
                                        TILE_H / 2.0f - 0.5f, 10);
    const float cover = Shapes::Coverage(d);
    if (cover <= 0)
        return {};
    const float t = std::clamp((u / TILE_W) * 0.35f + (v / TILE_H) * 0.65f, 0.0f, 1.0f);
    Rgba c = Rgba::Lerp(face.Light, face.Dark, t * 0.8f);
    // Bevel: light along the top-left inside edge, dark along the bottom-right.
    const float inner = Shapes::Coverage(d + 5.0f);
    const float edge = 1.0f - inner;
    const float side = (u - TILE_W / 2.0f) / TILE_W + (v - TILE_H / 2.0f) / TILE_H;
    c = Rgba::Lerp(c, side < 0 ? Opaque(255, 255, 250) : face.Dark * 0.75f + Rgba{0, 0, 0, 0.25f},
                   edge * (side < 0 ? 0.35f : 0.45f));
    c = Rgba::Lerp(face.Rim, c, Shapes::Coverage(d + 3.0f));
    if (divider) {
        const float line = Shapes::Segment(u, v, 12, TILE_H / 2.0f, TILE_W - 12, TILE_H / 2.0f, 1.4f);
        c = Rgba::Lerp(c, face.Divider, Shapes::Coverage(line));
        // The brass pin at the centre.
        const float pin = Shapes::Circle(u, v, TILE_W / 2.0f, TILE_H / 2.0f, 4.2f);
        const float lit = std::clamp(0.5f - ((u - 36) + (v - 74)) * 0.12f, 0.0f, 1.0f);
        c = Rgba::Lerp(c, Rgba::Lerp(Opaque(150, 110, 40), Opaque(240, 206, 120), lit),
                       Shapes::Coverage(pin));
    }
    return c * cover;
}

// The pip centres of a value in a 75 x 75 half, as offsets from its centre.
std::vector<std::pair<float, float>> PipOffsets(int value)
{
    const float a = 19;
    switch (value) {
    case 1:
        return {{0, 0}};
    case 2:
        return {{-a, -a}, {a, a}};
    case 3:
        return {{-a, -a}, {0, 0}, {a, a}};
    case 4:
        return {{-a, -a}, {a, -a}, {-a, a}, {a, a}};
    case 5:
        return {{-a, -a}, {a, -a}, {0, 0}, {-a, a}, {a, a}};
    case 6:
        return {{-a, -a}, {-a, 0}, {-a, a}, {a, -a}, {a, 0}, {a, a}};
    default:
        return {};
    }
}

// Round, slightly sunken pips of a value, centred on (cx, cy).
Rgba Pips(float x, float y, float cx, float cy, int value, int style, float radius = 7.6f)
{
    float d = 1e9f;
    float dx = 0, dy = 0;
    for (auto [ox, oy] : PipOffsets(value)) {
        const float di = Shapes::Circle(x, y, cx + ox, cy + oy, radius);
        if (di < d) {
            d = di;
            dx = x - (cx + ox);
            dy = y - (cy + oy);
        }
    }
    const float cover = Shapes::Coverage(d);
    if (cover <= 0)
        return {};
    const Rgba base = PipColour(style, value);
    // Sunken: darker towards the top-left inside, a faint lip of light at the bottom right.
    const float shade = std::clamp((dx + dy) / (radius * 2.0f), -0.5f, 0.5f);
    Rgba c = shade < 0 ? Rgba::Lerp(base, base * 0.55f + Rgba{0, 0, 0, 0.45f}, -shade * 0.9f)
                       : Rgba::Lerp(base, Opaque(255, 255, 255), shade * 0.35f);
    return c * cover;
}

// A rounded panel of parchment with a thin gold rim; cornerTop and cornerBottom radii.
Rgba Parchment(float x, float y, float cx, float cy, float hw, float hh, float radius)
{
    const float d = Shapes::RoundedRect(x, y, cx, cy, hw, hh, radius);
    const float cover = Shapes::Coverage(d);
    if (cover <= 0)
        return {};
    const float t = std::clamp((y - (cy - hh)) / (2 * hh), 0.0f, 1.0f);
    Rgba c = Rgba::Lerp(Opaque(252, 247, 232), Opaque(234, 222, 192), t);
    const float grain = static_cast<float>(ValueNoise(x / 6.0, y / 6.0, 91));
    c = Rgba::Lerp(c, Opaque(222, 206, 170), 0.12f * grain);
    c = Rgba::Lerp(Opaque(190, 142, 60), c, Shapes::Coverage(d + 2.0f));
    c = Rgba::Lerp(c, Opaque(240, 200, 110), Shapes::Coverage(std::fabs(d + 2.5f) - 0.6f) * 0.7f);
    return c * cover;
}

Rgba Shadow(float d, float blur, float strength)
{
    return Rgba{0, 0, 0, strength * Shapes::Shadow(d, blur)};
}

// A domino tile of the given styles drawn horizontally into a 150 x 75 picture.
void PaintHorizontalTile(Image& image, int back, int dots, int left, int right)
{
    image.Paint([&](float x, float y) {
        // A horizontal tile is the vertical one turned: u runs down the picture, v across.
        return TileFace(y, x, FACES[back], true);
    });
    image.Paint([&](float x, float y) {
        if (x < TILE_H / 2.0f)
            return Pips(y, x, TILE_W / 2.0f, TILE_W / 2.0f, left, dots);
        return Pips(y, x, TILE_W / 2.0f, TILE_W * 1.5f, right, dots);
    });
}

// A rounded button in three tones with a gloss and a rim.
Rgba ButtonFace(float x, float y, float cx, float cy, float hw, float hh, float radius, Rgba light, Rgba mid,
                Rgba dark, Rgba rim)
{
    const float d = Shapes::RoundedRect(x, y, cx, cy, hw, hh, radius);
    const float cover = Shapes::Coverage(d);
    if (cover <= 0)
        return {};
    const float t = std::clamp((y - (cy - hh)) / (2 * hh), 0.0f, 1.0f);
    Rgba c = t < 0.5f ? Rgba::Lerp(light, mid, t * 2) : Rgba::Lerp(mid, dark, (t - 0.5f) * 2);
    const float gloss =
        Shapes::Coverage(Shapes::RoundedRect(x, y, cx, cy - hh * 0.45f, hw - 5, hh * 0.45f, radius - 3));
    c = Rgba::Lerp(c, Opaque(255, 255, 255), 0.2f * gloss * std::max(0.0f, 1 - t * 1.6f));
    c = Rgba::Lerp(rim, c, Shapes::Coverage(d + 2.0f));
    return c * cover;
}

const Rgba GOLD_LIGHT = Opaque(244, 204, 124), GOLD = Opaque(218, 164, 78), GOLD_DARK = Opaque(178, 124, 52),
           GOLD_RIM = Opaque(128, 84, 32);

// A round gold button with an arrow pointing left (dir -1) or right (dir 1).
void PaintArrowButton(Image& image, int dir)
{
    const float w = static_cast<float>(image.Width());
    const float cx = w / 2, cy = w / 2 - 2, r = w / 2 - 6;
    image.Paint([&](float x, float y) { return Shadow(Shapes::Circle(x, y - 4, cx, cy, r), 4, 0.4f); });
    image.Paint([&](float x, float y) {
        Rgba c = ButtonFace(x, y, cx, cy, r, r, r, GOLD_LIGHT, GOLD, GOLD_DARK, GOLD_RIM);
        if (c.A <= 0)
            return c;
        const float s = r * 0.45f * dir, stroke = r * 0.09f;
        float a = Shapes::Segment(x, y, cx - s, cy, cx + s, cy, stroke);
        a = std::min(a, Shapes::Segment(x, y, cx + s, cy, cx + s * 0.15f, cy - std::fabs(s) * 0.8f, stroke));
        a = std::min(a, Shapes::Segment(x, y, cx + s, cy, cx + s * 0.15f, cy + std::fabs(s) * 0.8f, stroke));
        const float k = Shapes::Coverage(a) * c.A;
        return Rgba::Lerp(c, Opaque(72, 42, 14) * c.A, k);
    });
}

// Text centred on (cx, baseline) in a font fitted to maxWidth.
void DrawCentredText(Image& image, const std::filesystem::path& fontFile, const std::u32string& text,
                     int size, float cx, float baseline, float maxWidth, Rgba colour)
{
    std::unique_ptr<FontFace> face;
    for (int px = size;; --px) {
        face = std::make_unique<FontFace>(fontFile, px);
        if (face->MeasureText(text) <= maxWidth || px <= 8)
            break;
    }
    face->DrawText(image, text, cx - face->MeasureText(text) / 2.0f, baseline, colour);
}

// The points a double at an arm counts, in the pip colour of each dot style.
void PaintValues(Image& image, const std::filesystem::path& bold, bool zeroes)
{
    for (int style = 0; style < NUM_DOTS; ++style) {
        for (int value = zeroes ? 0 : 1; value <= (zeroes ? 0 : 6); ++value) {
            const float ox = zeroes ? style * ARM : (value - 1) * ARM;
            const float oy = zeroes ? 0 : style * ARM;
            const std::string digits = std::to_string(value * 2);
            const std::u32string text(digits.begin(), digits.end());
            // A light halo keeps the dark digits readable on the arm and on the disc.
            const Rgba halo{1, 1, 1, 0.7f};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        DrawCentredText(image, bold, text, 19, ox + ARM / 2.0f + dx, oy + 22 + dy, ARM - 4,
                                        halo);
            DrawCentredText(image, bold, text, 19, ox + ARM / 2.0f, oy + 22, ARM - 4,
                            PipColour(style, std::max(value, 3)));
        }
    }
}

void PaintBottom(Image& image)
{
    const int frame = image.Height() / 3;
    struct Bar {
        Rgba Top, Bottom;
        double Grain;
    };
    const Bar bars[3] = {
        {Opaque(40, 52, 112), Opaque(16, 22, 54), 0.05}, // leather under the blue table
        {Opaque(92, 60, 34), Opaque(48, 30, 16), 0.16},  // a wooden rail round the baize
        {Opaque(70, 42, 24), Opaque(34, 20, 10), 0.2},   // dark walnut on the plank table
    };
    image.Paint([&](float x, float y) {
        const int k = std::min(2, static_cast<int>(y / frame));
        const float local = y - k * frame;
        const Bar& bar = bars[k];
        Rgba c = Rgba::Lerp(bar.Top, bar.Bottom, std::clamp(local / frame, 0.0f, 1.0f));
        const double grain =
            ValueNoise(x / 90.0, local / 3.0, 40 + k) * 0.6 + ValueNoise(x / 14.0, local / 1.5, 50 + k) * 0.4;
        c = Rgba::Lerp(c, bar.Bottom * 0.7f + Rgba{0, 0, 0, 0.3f}, static_cast<float>(bar.Grain * grain));
        // Gold trim along the top with a thin shadow under it.
        c = Rgba::Lerp(c, Opaque(232, 190, 104), Shapes::Coverage(std::fabs(local - 3.0f) - 1.3f));
        c = Rgba::Lerp(c, Opaque(0, 0, 0), 0.35f * Shapes::Coverage(std::fabs(local - 6.0f) - 1.0f));
        c.A = 1;
        return c;
    });
}

} // namespace

void BoardTextures::PaintAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir)
{
    const auto bold = fontDir / "DejaVuSans-Bold.ttf";
    // Style pictures "domino1" to "domino5": the back and dots each domino style combines.
    const int styleBack[5] = {0, 1, 3, 2, 0};
    const int styleDots[5] = {1, 2, 2, 3, 0};

    std::map<std::string, std::function<void(Image&)>> painters = {
        {"gamemodel/dominoback",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 const int k = std::min(NUM_BACKS - 1, static_cast<int>(x / TILE_W));
                 return TileFace(x - k * TILE_W, y, FACES[k], true);
             });
         }},
        {"gamemodel/dots",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 const int value = std::min(5, static_cast<int>(x / TILE_W)) + 1;
                 const int style = std::min(NUM_DOTS - 1, static_cast<int>(y / TILE_W));
                 return Pips(x, y, (value - 0.5f) * TILE_W, (style + 0.5f) * TILE_W, value, style);
             });
         }},
        {"gamemodel/values", [&](Image& i) { PaintValues(i, bold, false); }},
        {"gamemodel/zeroes", [&](Image& i) { PaintValues(i, bold, true); }},
        {"gamemodel/spinnerdomino",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 const int k = std::min(NUM_BACKS - 1, static_cast<int>(x / ARM));
                 const float u = x - k * ARM;
                 // A tile's end: rounded where it points out (the top), square at the hub.
                 const float d = std::min(Shapes::RoundedRect(u, y, 15, 15, 14, 14, 6),
                                          Shapes::RoundedRect(u, y, 15, 22, 14, 7, 0));
                 const float cover = Shapes::Coverage(d);
                 if (cover <= 0)
                     return Rgba{};
                 const Face& f = FACES[k];
                 Rgba c = Rgba::Lerp(f.Light, f.Dark, y / ARM * 0.7f);
                 c = Rgba::Lerp(f.Rim, c, Shapes::Coverage(d + 1.8f));
                 return c * cover;
             });
         }},
        {"gamemodel/spinner",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 const float d = Shapes::Circle(x, y, 50, 50, 48.5f);
                 const float cover = Shapes::Coverage(d);
                 if (cover <= 0)
                     return Shadow(Shapes::Circle(x, y - 1.5f, 50, 50, 48), 2, 0.4f);
                 Rgba c = Rgba::Lerp(Opaque(96, 62, 36), Opaque(52, 32, 18), y / 100.0f);
                 c = Rgba::Lerp(c, Opaque(232, 190, 104), Shapes::Coverage(std::fabs(d + 1.5f) - 1.2f));
                 // The hub where the open total is written.
                 const float hub = Shapes::Circle(x, y, 51, 51, 17);
                 Rgba h = Rgba::Lerp(Opaque(252, 246, 228), Opaque(230, 216, 182), (y - 34) / 34.0f);
                 h = Rgba::Lerp(Opaque(200, 150, 62), h, Shapes::Coverage(hub + 1.8f));
                 c = Rgba::Lerp(c, h, Shapes::Coverage(hub));
                 return c * cover;
             });
         }},
        {"gamemodel/highlight",
         [](Image& i) {
             // One half of a tile's outline: its top is the tile's end, its bottom the middle,
             // open so that two halves join into one outline. Opaque and light, so that even
             // at the half strength of a candidate slot it stands out on every table.
             i.Paint([](float x, float y) {
                 const float outer = std::min(Shapes::RoundedRect(x, y, 24, 24, 23, 23, 9),
                                              Shapes::RoundedRect(x, y, 24, 36, 23, 12, 0));
                 const float cover = Shapes::Coverage(outer);
                 if (cover <= 0)
                     return Rgba{};
                 const float inner = std::min(Shapes::RoundedRect(x, y, 24, 24, 17, 17, 5),
                                              Shapes::RoundedRect(x, y, 24, 38, 17, 10, 0));
                 const float rim = 1.0f - Shapes::Coverage(inner);
                 const Rgba fill = Opaque(255, 226, 96);
                 const Rgba edge = Opaque(255, 248, 200);
                 return Rgba::Lerp(fill, edge, rim) * cover;
             });
         }},
        {"gamemodel/bottom", [](Image& i) { PaintBottom(i); }},
        {"gamemodel/infoholder",
         [](Image& i) { i.Paint([](float x, float y) { return Parchment(x, y, 150, 30, 148, 29, 14); }); }},
        {"gamemodel/scorebox",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 Rgba c = Parchment(x, y, 36, 36, 35, 35, 12);
                 if (c.A <= 0)
                     return c;
                 const float line = Shapes::Segment(x, y, 12, 31, 60, 31, 0.7f);
                 return Rgba::Lerp(c, Opaque(196, 160, 96) * c.A, Shapes::Coverage(line) * 0.8f);
             });
         }},
        {"gamemodel/scoreboxglow",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 const float d = Shapes::RoundedRect(x, y, 48, 48, 36, 36, 12);
                 const float glow = std::exp(-std::max(d, 0.0f) / 4.0f) * (d < 12 ? 1.0f : 0.0f);
                 return Opaque(255, 220, 110) * (0.9f * glow * std::clamp((12 - d) / 3.0f, 0.0f, 1.0f));
             });
         }},
        {"gamemodel/pointholder",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 return Shadow(Shapes::RoundedRect(x, y - 1.5f, 48, 15, 46, 13, 13), 2, 0.45f);
             });
             i.Paint([](float x, float y) { return Parchment(x, y, 48, 14.5f, 46, 13, 13); });
         }},
        {"gamemodel/largepointholder",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 return Shadow(Shapes::RoundedRect(x, y - 2, 60, 20, 57, 17, 17), 2.5f, 0.45f);
             });
             i.Paint([](float x, float y) { return Parchment(x, y, 60, 19, 57, 17, 17); });
         }},
        {"gamemodel/draw",
         [&](Image& i) {
             i.Paint([](float x, float y) {
                 return Shadow(Shapes::RoundedRect(x, y - 3, 55, 40, 52, 38, 14), 3, 0.4f);
             });
             i.Paint([](float x, float y) {
                 return ButtonFace(x, y, 55, 40, 52, 38, 14, GOLD_LIGHT, GOLD, GOLD_DARK, GOLD_RIM);
             });
             DrawCentredText(i, bold, U"DRAW", 15, 55, 19, 80, Opaque(84, 50, 16));
         }},
        {"gamemodel/passbutton",
         [](Image& i) {
             i.Paint([](float x, float y) {
                 return Shadow(Shapes::RoundedRect(x, y - 3, 60, 33, 57, 31, 16), 3, 0.4f);
             });
             i.Paint([](float x, float y) {
                 return ButtonFace(x, y, 60, 33, 57, 31, 16, Opaque(216, 84, 62), Opaque(176, 46, 36),
                                   Opaque(128, 26, 22), Opaque(232, 190, 104));
             });
         }},
        {"backbutton", [](Image& i) { PaintArrowButton(i, -1); }},
        {"playernamebutton",
         [](Image& i) {
             // A touch area over a name; the screen never shows it.
             i.Paint([](float x, float y) {
                 return Rgba{1, 1, 1, 0.12f} *
                        Shapes::Coverage(Shapes::RoundedRect(x, y, 100, 22, 99, 21, 10));
             });
         }},
    };
    for (int s = 0; s < 5; ++s)
        painters["domino" + std::to_string(s + 1)] = [&, s](Image& i) {
            PaintHorizontalTile(i, styleBack[s], styleDots[s], 6, 3);
        };

    TexturePainter::PaintEach(Textures(), painters, contentDir);
}

} // namespace contentgen
