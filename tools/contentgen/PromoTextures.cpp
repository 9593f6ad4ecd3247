#include "PromoTextures.h"

#include "Image.h"
#include "Palette.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace contentgen {

// Sizes follow the dialogs' layouts: the carousel frame is drawn at 1.2 over
// its 1050 x 900 (600 x 1030) design, so its window of 960 x 540 design pixels
// (centred 35 below the middle) is 800 x 450 texture pixels; the pop-up frame
// is drawn at its natural size on the 960 x 960 design, and its buttons are
// 260 x 94, the face on which their caption box (35, 15, 190, 64) is centred.
const std::vector<TextureEntry>& PromoTextures::Textures()
{
    static const std::vector<TextureEntry> textures = {
        {"ads_crosspromo/button", 120, 120},
        {"ads_crosspromo/arrowleft", 60, 100},
        {"ads_crosspromo/arrowright", 60, 100},
        {"ads_crosspromo/close_cross", 64, 64},
        {"ads_crosspromo/dialog", 875, 750},
        {"ads_crosspromo/dialog_vert", 500, 858},
        {"ads_crosspromo/selected", 36, 36},
        {"ads_crosspromo/unselected", 36, 36},
        {"ads_crosspromo/defaultgrid", 160, 160},
        {"ads_crosspromo/gridglow", 224, 224},
        {"ads_crosspromo/zvq_guy", 200, 200},
        {"ads_popup/popup_dialog", 756, 522},
        {"ads_popup/buttonGreen", 260, 94},
        {"ads_popup/buttonRed", 260, 94},
        {"ads_popup/close_cross", 64, 64},
    };
    return textures;
}

namespace {

using namespace palette;

struct Box {
    float X0, Y0, X1, Y1, Radius;
    float Cx() const { return (X0 + X1) / 2; }
    float Cy() const { return (Y0 + Y1) / 2; }
    float Hw() const { return (X1 - X0) / 2; }
    float Hh() const { return (Y1 - Y0) / 2; }
    float Distance(float x, float y) const { return Shapes::RoundedRect(x, y, Cx(), Cy(), Hw(), Hh(), Radius); }
};

void Shadow(Image& image, const Box& b, float drop, float strength)
{
    image.Paint([&](float x, float y) { return Rgba{0, 0, 0, strength * Shapes::Shadow(b.Distance(x, y - drop), drop * 2)}; });
}

// The carousel frame: a blue panel with a gold rim, a lighter band behind the
// title, a faint diamond lattice, and a window (fully clear) framed in gold
// where the offers' images show.
void CarouselFrame(Image& image, const Box& window, float bandTop, float bandBottom)
{
    const Box outer{4, 4, W(image) - 4, H(image) - 8, 34};
    Shadow(image, outer, 4, 0.5f);
    image.Paint([&](float x, float y) {
        const float d = outer.Distance(x, y);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        const float t = y / H(image);
        Rgba c = Rgba::Lerp(Rgb(44, 62, 140), BLUE_DARK, t);
        // A faint lattice of diamonds, as on the menus' backgrounds.
        const float u = std::fmod(std::fabs(x + y), 48.0f), v = std::fmod(std::fabs(x - y + 1000), 48.0f);
        const float lattice = Shapes::Coverage(std::min(std::fabs(u - 24), std::fabs(v - 24)) - 0.6f);
        c = Rgba::Lerp(c, BLUE_LIGHT, 0.12f * lattice);
        // The title band.
        const float inBand = Shapes::Coverage(bandTop - y) * Shapes::Coverage(y - bandBottom);
        c = Rgba::Lerp(c, Rgba::Lerp(BLUE_LIGHT, BLUE, (y - bandTop) / std::max(1.0f, bandBottom - bandTop)),
                       0.85f * inBand * Shapes::Coverage(std::fabs(x - W(image) / 2) - (W(image) / 2 - 40)));
        for (float edge : {bandTop, bandBottom})
            c = Rgba::Lerp(c, GOLD, Shapes::Coverage(std::fabs(y - edge) - 1.2f) *
                                        Shapes::Coverage(std::fabs(x - W(image) / 2) - (W(image) / 2 - 40)));
        // Rim: gold with a light inner line.
        c = Rgba::Lerp(c, GOLD_LIGHT, 0.6f * Shapes::Coverage(std::fabs(d + 6.5f) - 0.7f));
        c = Rgba::Lerp(GOLD, c, Shapes::Coverage(d + 4.0f));
        // The window: clear inside, a gold frame around it with a dark inner shadow line.
        const float dw = window.Distance(x, y);
        c = Rgba::Lerp(c, GOLD_DARK, Shapes::Coverage(std::fabs(dw - 6.0f) - 3.0f));
        c = Rgba::Lerp(c, GOLD_LIGHT, Shapes::Coverage(std::fabs(dw - 4.5f) - 0.8f));
        return c * cover;
    });
    // Clear the window, the panel's shadow included.
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.At(x, y) = image.At(x, y) * Shapes::Coverage(-window.Distance(x + 0.5f, y + 0.5f));
}

void RoundPlate(Image& image, Rgba top, Rgba bottom, Rgba rim, float rimWidth)
{
    const float w = W(image), cx = w / 2, cy = w / 2 - 1, r = w / 2 - 5;
    Shadow(image, {cx - r, cy - r, cx + r, cy + r, r}, 2.5f, 0.4f);
    image.Paint([&](float x, float y) {
        const float d = Shapes::Circle(x, y, cx, cy, r);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(top, bottom, (y - (cy - r)) / (2 * r));
        c = Rgba::Lerp(c, WHITE, 0.25f * Shapes::Coverage(Shapes::Circle(x, y, cx, cy - r * 0.35f, r * 0.55f)) *
                                     std::max(0.0f, 1 - (y - (cy - r)) / r));
        c = Rgba::Lerp(rim, c, Shapes::Coverage(d + rimWidth));
        return c * cover;
    });
}

void CloseCross(Image& image)
{
    RoundPlate(image, Rgb(214, 84, 70), Rgb(140, 36, 30), GOLD, 2.5f);
    const float w = W(image), cx = w / 2, cy = w / 2 - 1, s = (w / 2 - 5) * 0.40f, stroke = (w / 2 - 5) * 0.12f;
    image.Paint([&](float x, float y) {
        const float cross = std::min(Shapes::Segment(x, y, cx - s, cy - s, cx + s, cy + s, stroke),
                                     Shapes::Segment(x, y, cx - s, cy + s, cx + s, cy - s, stroke));
        return WHITE * Shapes::Coverage(cross);
    });
}

// A rounded plate with a vertical gradient, a gloss over its upper half and a rim.
void Plate(Image& image, Rgba top, Rgba bottom, Rgba rim, float radius, float rimWidth, float gloss)
{
    const Box b{3, 2, W(image) - 3, H(image) - 5, std::min(radius, (H(image) - 7) / 2)};
    Shadow(image, b, 2.5f, 0.45f);
    image.Paint([&](float x, float y) {
        const float d = b.Distance(x, y);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        const float t = std::clamp((y - b.Y0) / (b.Y1 - b.Y0), 0.0f, 1.0f);
        Rgba c = Rgba::Lerp(top, bottom, t);
        c = Rgba::Lerp(c, WHITE, gloss * std::max(0.0f, 1 - t * 2.2f));
        c = Rgba::Lerp(rim, c, Shapes::Coverage(d + rimWidth));
        return c * cover;
    });
}

void Arrow(Image& image, bool left)
{
    Plate(image, Rgba{0.16f * 0.8f, 0.22f * 0.8f, 0.47f * 0.8f, 0.8f}, Rgba{0.06f * 0.8f, 0.09f * 0.8f, 0.24f * 0.8f, 0.8f},
          GOLD, 16, 2.5f, 0.08f);
    const float w = W(image), h = H(image);
    const float tip = left ? w * 0.3f : w * 0.7f, back = left ? w * 0.64f : w * 0.36f;
    image.Paint([&](float x, float y) {
        const float d = std::min(Shapes::Segment(x, y, back, h * 0.28f, tip, h * 0.47f, 5.0f),
                                 Shapes::Segment(x, y, tip, h * 0.47f, back, h * 0.66f, 5.0f));
        return GOLD_LIGHT * Shapes::Coverage(d);
    });
}

void Dot(Image& image, bool selected)
{
    const float c = W(image) / 2;
    image.Paint([&](float x, float y) {
        const float d = Shapes::Circle(x, y, c, c, c - 4);
        if (selected) {
            Rgba col = Rgba::Lerp(GOLD_LIGHT, GOLD_DARK, (y - 4) / (2 * c - 8));
            col = Rgba::Lerp(col, WHITE, 0.5f * Shapes::Coverage(Shapes::Circle(x, y, c - 3, c - 4, c * 0.3f)));
            col = Rgba::Lerp(Rgb(110, 72, 24), col, Shapes::Coverage(d + 2));
            return col * Shapes::Coverage(d);
        }
        // A dim ring with a faint fill.
        const Rgba ring = Rgb(150, 160, 196) * Shapes::Coverage(std::fabs(d + 2.5f) - 1.5f);
        return ring + Rgba{0.18f * 0.45f, 0.22f * 0.45f, 0.4f * 0.45f, 0.45f} * Shapes::Coverage(d + 3);
    });
}

void Glow(Image& image)
{
    const float w = W(image), c = w / 2;
    image.Paint([&](float x, float y) {
        const float r = std::hypot(x - c, y - c) / c;
        const float a = std::exp(-std::pow((r - 0.70f) / 0.17f, 2.0f)) * (r < 1 ? 1.0f : 0.0f);
        return GOLD_LIGHT * (0.9f * a);
    });
}

// The default grid picture: a blue tile holding four small game tiles in the
// theme's colours, read as "more games".
void DefaultGrid(Image& image)
{
    Plate(image, BLUE_LIGHT, BLUE, GOLD, 26, 4, 0.18f);
    const Rgba faces[4][2] = {{Rgb(236, 98, 82), Rgb(176, 48, 40)},
                              {Rgb(96, 196, 104), Rgb(40, 130, 56)},
                              {GOLD_LIGHT, GOLD_DARK},
                              {Rgb(120, 170, 240), Rgb(50, 96, 190)}};
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col) {
            const float cx = 54 + col * 52.0f, cy = 52 + r * 52.0f;
            const Box b{cx - 20, cy - 20, cx + 20, cy + 20, 9};
            const auto& f = faces[r * 2 + col];
            Shadow(image, b, 2, 0.4f);
            image.Paint([&](float x, float y) {
                const float d = b.Distance(x, y);
                Rgba c = Rgba::Lerp(f[0], f[1], (y - b.Y0) / 40);
                c = Rgba::Lerp(c, WHITE, 0.3f * std::max(0.0f, 1 - (y - b.Y0) / 18));
                c = Rgba::Lerp(CREAM, c, Shapes::Coverage(d + 2));
                return c * Shapes::Coverage(d);
            });
        }
    // A white play mark on the green tile.
    image.Paint([&](float x, float y) {
        const float cx = 106, cy = 52;
        const bool inside = x > cx - 7 && (std::fabs(y - cy) < (cx + 9 - x) * 0.6f);
        return WHITE * (inside ? 0.95f : 0.0f);
    });
}

// The mascot: a cheerful upright domino with pip eyes and a smile on a gold medallion.
void Mascot(Image& image)
{
    RoundPlate(image, GOLD_LIGHT, GOLD_DARK, Rgb(110, 72, 24), 4);
    const float cx = W(image) / 2, cy = H(image) / 2 - 2, hw = 38, hh = 70;
    const Box tile{cx - hw, cy - hh, cx + hw, cy + hh, 14};
    Shadow(image, tile, 3, 0.45f);
    image.Paint([&](float x, float y) {
        const float d = tile.Distance(x, y);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(Rgb(255, 252, 240), Rgb(226, 214, 190), (y - tile.Y0) / (2 * hh));
        c = Rgba::Lerp(Rgb(60, 48, 36), c, Shapes::Coverage(d + 2));
        // The divider.
        c = Rgba::Lerp(c, Rgb(90, 76, 60), Shapes::Coverage(std::fabs(y - cy) - 1.2f) * Shapes::Coverage(std::fabs(x - cx) - hw * 0.72f));
        // Eyes (two pips with a glint) on the top half.
        float eye = std::min(Shapes::Circle(x, y, cx - 15, cy - 36, 8), Shapes::Circle(x, y, cx + 15, cy - 36, 8));
        c = Rgba::Lerp(c, Rgb(30, 30, 40), Shapes::Coverage(eye));
        const float glint = std::min(Shapes::Circle(x, y, cx - 12, cy - 39, 2.5f), Shapes::Circle(x, y, cx + 18, cy - 39, 2.5f));
        c = Rgba::Lerp(c, WHITE, Shapes::Coverage(glint));
        // Cheeks.
        const float cheek = std::min(Shapes::Circle(x, y, cx - 24, cy - 20, 6), Shapes::Circle(x, y, cx + 24, cy - 20, 6));
        c = Rgba::Lerp(c, Rgb(240, 140, 130), 0.45f * Shapes::Coverage(cheek));
        // A smile on the bottom half: an arc.
        const float r = std::hypot(x - cx, y - (cy + 12));
        const float arc = std::fabs(r - 20) - 2.8f;
        const float below = y > cy + 20 ? 1.0f : 0.0f;
        c = Rgba::Lerp(c, Rgb(30, 30, 40), Shapes::Coverage(arc) * below);
        // Two pips under the smile.
        const float pips = std::min(Shapes::Circle(x, y, cx - 14, cy + 52, 5), Shapes::Circle(x, y, cx + 14, cy + 52, 5));
        c = Rgba::Lerp(c, Rgb(30, 30, 40), Shapes::Coverage(pips));
        return c * cover;
    });
}

// The pop-up: a cream card with a gold rim, a thin rule under the subtitle and
// a framed well where the offer's image sits. No band across the top: a strip
// of another colour above the title reads as a card cut off.
// The texture is the card and its shadow alone (4 px beside and above it, 8 below),
// since the dialog takes a tap anywhere on the texture (scaled 1.1) for its yes.
// Drawn with its top-left at the dialog's (102, 210): the card covers the dialog's
// (106, 214)-(854, 724), under the buttons, image and texts placed there.
void PopupFrame(Image& image)
{
    const Box card{4, 4, W(image) - 4, H(image) - 8, 30};
    const Box well{270, 162, 486, 374, 14};
    Shadow(image, card, 4, 0.55f);
    image.Paint([&](float x, float y) {
        const float d = card.Distance(x, y);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(CREAM, CREAM_DARK, (y - card.Y0) / (card.Y1 - card.Y0));
        c = Rgba::Lerp(c, GOLD, 0.8f * Shapes::Coverage(std::fabs(y - 146) - 0.8f) *
                                    std::max(0.0f, 1 - std::fabs(x - card.Cx()) / 300));
        // The image well.
        const float dw = well.Distance(x, y);
        c = Rgba::Lerp(c, Rgb(214, 200, 168), Shapes::Coverage(dw));
        c = Rgba::Lerp(c, GOLD_DARK, Shapes::Coverage(std::fabs(dw) - 1.5f));
        // Rim.
        c = Rgba::Lerp(c, GOLD_LIGHT, 0.7f * Shapes::Coverage(std::fabs(d + 7) - 0.8f));
        c = Rgba::Lerp(GOLD, c, Shapes::Coverage(d + 4.5f));
        return c * cover;
    });
}

} // namespace

void PromoTextures::PaintAll(const std::filesystem::path& contentDir)
{
    using Painter = std::function<void(Image&)>;
    const std::map<std::string, Painter> painters = {
        // Light and neutral: the offer's button colour tints it.
        {"ads_crosspromo/button",
         [](Image& i) { Plate(i, Rgb(196, 202, 220), Rgb(118, 126, 156), Rgb(70, 76, 100), 22, 3, 0.3f); }},
        {"ads_crosspromo/arrowleft", [](Image& i) { Arrow(i, true); }},
        {"ads_crosspromo/arrowright", [](Image& i) { Arrow(i, false); }},
        {"ads_crosspromo/close_cross", [](Image& i) { CloseCross(i); }},
        // Window: design (45, 215)-(1005, 755) through the 1.2 scale about (525, 450).
        {"ads_crosspromo/dialog",
         [](Image& i) { CarouselFrame(i, Box{37.5f, 179, 837.5f, 629, 10}, 62, 162); }},
        // Window: design (47, 115)-(553, 967) about (300, 515).
        {"ads_crosspromo/dialog_vert",
         [](Image& i) { CarouselFrame(i, Box{39.5f, 96, 460.5f, 806, 10}, 20, 94); }},
        {"ads_crosspromo/selected", [](Image& i) { Dot(i, true); }},
        {"ads_crosspromo/unselected", [](Image& i) { Dot(i, false); }},
        {"ads_crosspromo/defaultgrid", [](Image& i) { DefaultGrid(i); }},
        {"ads_crosspromo/gridglow", [](Image& i) { Glow(i); }},
        {"ads_crosspromo/zvq_guy", [](Image& i) { Mascot(i); }},
        {"ads_popup/popup_dialog", [](Image& i) { PopupFrame(i); }},
        {"ads_popup/buttonGreen", [](Image& i) { Plate(i, Rgb(110, 204, 104), Rgb(34, 124, 48), GOLD, 24, 3, 0.22f); }},
        {"ads_popup/buttonRed", [](Image& i) { Plate(i, Rgb(222, 100, 84), Rgb(150, 40, 32), GOLD, 24, 3, 0.22f); }},
        {"ads_popup/close_cross", [](Image& i) { CloseCross(i); }},
    };
    TexturePainter::PaintEach(Textures(), painters, contentDir);
}

} // namespace contentgen
