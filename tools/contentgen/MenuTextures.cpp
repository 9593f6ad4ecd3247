/*
 * Draws the pictures of the game's menus and dialogs from code. PaintAll ties each key of the
 * Textures table to a painter function and hands both to TexturePainter. The painters build on
 * shared helpers such as Plate, Label and MiniDomino, which composite in layers, so what is called
 * first lies underneath. Most shapes are signed distances in pixels, negative inside, turned into
 * soft-edged coverage; y grows downwards. The background thumbnails are read from the content
 * folder, so those pictures must exist before PaintAll runs.
 */
#include "MenuTextures.h"

#include "FontFace.h"
#include "Image.h"
#include "Palette.h"
#include "Shapes.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace contentgen {

const std::vector<TextureEntry>& MenuTextures::Textures()
{
    // Each key here has a painter of the same name in PaintAll, so add, rename or remove them
    // together. Several painters use fixed pixel positions, so a new size can also mean new
    // coordinates there.
    static const std::vector<TextureEntry> textures = {
        {"title", 654, 406},
        {"icon", 256, 256},
        {"closebutton", 64, 64},
        {"mainmenu/newgame", 300, 82},
        {"mainmenu/continue", 300, 64},
        {"mainmenu/howto", 300, 64},
        {"mainmenu/reviewbutton", 144, 54},
        // Wide and tall enough that the caption boxes of the menu's table lie on the face.
        {"mainmenu/optionsbutton", 150, 50},
        {"mainmenu/sounds", 150, 50},
        {"mainmenu/clearstats", 154, 36},
        {"mainmenu/stats", 420, 164},
        {"mainmenu/clearstatsdialog", 400, 250},
        {"mainmenu/yesbutton", 150, 48},
        {"mainmenu/nobutton", 150, 48},
        {"newgame/back", 480, 800},
        {"newgame/playerbutton", 88, 70},
        {"newgame/limitbutton", 88, 70},
        {"newgame/muggins", 270, 58},
        {"newgame/block", 270, 58},
        {"newgame/draw", 270, 58},
        {"newgame/mugginsoff", 270, 58},
        {"newgame/blockoff", 270, 58},
        {"newgame/drawoff", 270, 58},
        {"newgame/help", 58, 58},
        {"newgame/startgame", 400, 86},
        {"howtoplay/controls", 300, 86},
        {"howtoplay/title", 400, 64},
        {"gameover/dialog", 440, 600},
        {"gameover/continuebutton", 300, 60},
        {"reviewdialog/dialog", 400, 450},
        {"reviewdialog/reviewbutton", 260, 70},
        {"reviewdialog/starbutton", 300, 64},
        {"optionsmenu/background", 480, 800},
        {"optionsmenu/background0", 112, 84},
        {"optionsmenu/background1", 112, 84},
        {"optionsmenu/background2", 112, 84},
        {"optionsmenu/backgroundselector", 128, 100},
        {"optionsmenu/dominoselector", 140, 84},
        // Keys of the asset list that no screen draws yet (the how-to-play
        // picture and two spare board sheets): plain pictures so the list loads whole.
        {"gamemodel/tutorial", 1000, 560},
        {"gamemodel/halfdots", 450, 150},
        {"gamemodel/halfdominoback", 300, 75},
    };
    return textures;
}

namespace {

using namespace palette;

// A soft shadow under a rounded rectangle, offset downwards.
void Shadow(Image& image, float cx, float cy, float hw, float hh, float r, float drop, float strength)
{
    // Sampling the shape at y - drop moves the shadow down by drop pixels. It is not cut out under
    // the shape, so it has to be painted before the shape itself.
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y - drop, cx, cy, hw, hh, r);
        return Rgba{0, 0, 0, strength * Shapes::Shadow(d, drop)};
    });
}

// The colours and measures of a plate. It is filled by position from braced lists, so the order of
// the fields matters; trailing fields left out keep their defaults.
struct Face {
    Rgba Top, Bottom;      // vertical gradient of the face
    Rgba Rim;              // the outer rim
    float RimWidth = 3.0f; // in pixels
    float Gloss = 0.18f;   // pale band over the upper half
    // Opacity of the whole plate, rim included; the shadow beneath does not use it.
    float Alpha = 1.0f;
};

// A rounded plate over the whole image less a margin: gradient face, a rim
// with a lighter inner line, a gloss on top, and a shadow beneath.
void Plate(Image& image, const Face& face, float radius, float margin = 4.0f, float drop = 3.0f)
{
    const float w = W(image), h = H(image);
    const float cx = w / 2, hw = w / 2 - margin;
    // The bottom edge gives up drop extra pixels so the shadow has room. With h = 64, margin 4 and
    // drop 3 the plate runs from 2 to 57, so cy = 29.5 and hh = 27.5.
    const float top = margin * 0.5f, bottom = h - margin - drop;
    const float cy = (top + bottom) / 2, hh = (bottom - top) / 2;
    // A corner radius above half the shorter side would not fit the rectangle, so small plates end
    // up with fully round ends.
    const float r = std::min(radius, std::min(hw, hh));
    if (drop > 0)
        Shadow(image, cx, cy, hw, hh, r, drop, 0.4f);
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, cx, cy, hw, hh, r);
        const float cover = Shapes::Coverage(d);
        // A transparent result leaves the pixel as it is, so the shadow painted before stays
        // visible around the plate.
        if (cover <= 0)
            return Rgba{};
        const float t = std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
        Rgba c = Rgba::Lerp(face.Top, face.Bottom, t);
        // The gloss shape lies inside the rim and ends near t = 0.45, a little above the middle.
        // The factor 1 - 1.8 * t weakens it on the way down, to about 0.19 of its strength at that
        // lower edge.
        const float gloss = Shapes::Coverage(Shapes::RoundedRect(
            x, y, cx, top + hh * 0.45f, hw - face.RimWidth - 3, hh * 0.45f - 1, std::max(1.0f, r - 4)));
        c = Rgba::Lerp(c, Rgb(255, 255, 255), face.Gloss * gloss * std::max(0.0f, 1 - t * 1.8f));
        // Taking fabs of a shifted distance turns an edge into a line: this one is 1 pixel wide
        // and centred RimWidth + 1 inside the border, so 4 pixels in for a rim of 3.
        const float inner = Shapes::Coverage(std::fabs(d + face.RimWidth + 1.0f) - 0.5f);
        c = Rgba::Lerp(c, Rgba::Lerp(face.Rim, Rgb(255, 255, 255), 0.45f), 0.5f * inner);
        // Coverage of d + RimWidth is full only deeper than the rim, so the face shows there and
        // the rim colour outside it. It comes after gloss and inner line so that neither tints the
        // rim.
        c = Rgba::Lerp(face.Rim, c, Shapes::Coverage(d + face.RimWidth));
        // Scaling all four channels together keeps the colour premultiplied, as BlendOver expects.
        return c * (cover * face.Alpha);
    });
}

Face BlueButton()
{
    return {BLUE_LIGHT, BLUE, GOLD, 3.0f, 0.2f, 1.0f};
}

Face GreyButton()
{
    return {Rgb(112, 118, 138), Rgb(70, 74, 92), Rgb(150, 146, 136), 3.0f, 0.12f, 1.0f};
}

Face DarkPanel()
{
    // Gloss 0 leaves out the pale band, and alpha 0.97 lets a trace of what lies behind show
    // through.
    return {Rgb(38, 52, 112), BLUE_DARK, GOLD, 3.0f, 0.0f, 0.97f};
}

// Text centred on cx with its baseline at y, shrunk until it fits maxWidth.
void Label(Image& image, const std::filesystem::path& fontDir, const std::u32string& text, const char* file,
           int px, float cx, float baseline, Rgba colour, float maxWidth, bool shadow = true)
{
    std::unique_ptr<FontFace> face;
    for (;; --px) {
        // A FontFace has one fixed size, so each smaller try opens the file again. At 8 pixels the
        // loop accepts the text even if it is still too wide, which guarantees an end.
        face = std::make_unique<FontFace>(fontDir / file, px);
        if (face->MeasureText(text) <= maxWidth || px <= 8)
            break;
    }
    // Centring uses the width at the size finally chosen: 101 pixels around cx = 200 start at
    // 149.5, which DrawText rounds to a whole pixel.
    const float x = cx - face->MeasureText(text) / 2.0f;
    // The shadow goes first so that the letters cover it.
    if (shadow)
        face->DrawText(image, text, x + 1.5f, baseline + 2, Rgba{0, 0, 0, 0.5f});
    face->DrawText(image, text, x, baseline, colour);
}

// A small upright domino: ivory face, dark rim, a divider and round pips.
void MiniDomino(Image& image, float cx, float cy, float halfHeight, int top, int bottom, float alpha = 1.0f)
{
    // The other measures follow from the half height: 54 gives a half width of 28.08 and a corner
    // radius of about 7.9.
    const float hw = halfHeight * 0.52f, hh = halfHeight;
    const float r = hw * 0.28f;
    // The shadow is weakened by alpha too, so a dimmed tile does not keep a full-strength shadow.
    Shadow(image, cx, cy, hw, hh, r, 2.0f, 0.35f * alpha);
    // Pip places of a half, in fractions of its half-size.
    static const std::map<int, std::vector<std::pair<float, float>>> pips = {
        {0, {}},
        {1, {{0, 0}}},
        {2, {{-1, -1}, {1, 1}}},
        {3, {{-1, -1}, {0, 0}, {1, 1}}},
        {4, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}},
        {5, {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}}},
        {6, {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}}},
    };
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, cx, cy, hw, hh, r);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(Rgb(255, 252, 240), Rgb(228, 218, 196), (y - (cy - hh)) / (2 * hh));
        // The rim covers distances from -1.6 to 0, a 1.6 pixel line just inside the edge.
        c = Rgba::Lerp(c, Rgb(60, 48, 36), Shapes::Coverage(std::fabs(d + 0.8f) - 0.8f));
        // Multiplying two coverages intersects them: a band 1.4 pixels high, cut to 70 % of the
        // half width on either side of the centre.
        c = Rgba::Lerp(c, Rgb(90, 76, 60),
                       Shapes::Coverage(std::fabs(y - cy) - 0.7f) *
                           Shapes::Coverage(std::fabs(x - cx) - hw * 0.7f));
        // The smallest distance to any pip joins them all into one shape. The huge start value
        // means that a tile with two blank halves shows no pips.
        float pip = 1e9f;
        const float step = hw * 0.5f, pipR = hw * 0.17f;
        for (int half = 0; half < 2; ++half) {
            const float hy = cy + (half == 0 ? -hh / 2 : hh / 2);
            // The at lookup throws std::out_of_range for a half outside 0 to 6, so callers must
            // keep to that range.
            for (const auto& [px, py] : pips.at(half == 0 ? top : bottom))
                pip = std::min(pip, Shapes::Circle(x, y, cx + px * step, hy + py * step, pipR));
        }
        c = Rgba::Lerp(c, Rgb(30, 30, 36), Shapes::Coverage(pip));
        return c * (cover * alpha);
    });
}

// Signed distance to a five-pointed star of outer radius r, point up.
float StarDistance(float x, float y, float cx, float cy, float r)
{
    // Builds the ten corners, alternating between r and 0.42 * r, then takes the distance to the
    // nearest edge and gives it a sign. The first corner is at -90 degrees, which points up
    // because y grows downwards.
    const float pi = 3.14159265f;
    float px[10], py[10];
    for (int k = 0; k < 10; ++k) {
        const float a = -pi / 2 + k * pi / 5;
        const float radius = k % 2 == 0 ? r : r * 0.42f;
        px[k] = cx + radius * std::cos(a);
        py[k] = cy + radius * std::sin(a);
    }
    float d = 1e9f;
    bool inside = false;
    // j trails k by one corner and starts at 9, so the first edge closes the outline from the last
    // corner to the first.
    for (int k = 0, j = 9; k < 10; j = k++) {
        d = std::min(d, Shapes::Segment(x, y, px[j], py[j], px[k], py[k], 0));
        // Even-odd test: each edge crossed to the right of the point flips the answer. The two
        // strict comparisons count a shared corner once and skip horizontal edges, so the division
        // never sees a zero height.
        if ((py[k] > y) != (py[j] > y) && x < (px[j] - px[k]) * (y - py[k]) / (py[j] - py[k]) + px[k])
            inside = !inside;
    }
    return inside ? -d : d;
}

void Star(Image& image, float cx, float cy, float r)
{
    // The shadow is a separate pass with the star moved down by 2 pixels, painted before the star
    // covers it.
    image.Paint([&](float x, float y) {
        return Rgba{0, 0, 0, 0.35f * Shapes::Shadow(StarDistance(x, y - 2, cx, cy, r), 2.0f)};
    });
    image.Paint([&](float x, float y) {
        const float d = StarDistance(x, y, cx, cy, r);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(GOLD_LIGHT, GOLD_DARK, (y - (cy - r)) / (2 * r));
        // The outermost 1.5 pixels keep the brown colour as an outline; the gold gradient shows
        // further in.
        c = Rgba::Lerp(Rgb(120, 78, 28), c, Shapes::Coverage(d + 1.5f));
        return c * cover;
    });
}

// A round plate filling the image: gradient face, rim and a shadow beneath.
void RoundPlate(Image& image, Rgba top, Rgba bottom, Rgba rim, float rimWidth)
{
    // Everything is derived from the width, so the picture is expected to be square. At 64 pixels
    // the disc has its centre at y = 31 and radius 27, ending at 58, which leaves the lower rows
    // for the shadow.
    const float w = W(image), cx = w / 2, cy = w / 2 - 1, r = w / 2 - 5;
    Shadow(image, cx, cy, r, r, r, 2.5f, 0.4f);
    image.Paint([&](float x, float y) {
        const float d = Shapes::Circle(x, y, cx, cy, r);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(top, bottom, (y - (cy - r)) / (2 * r));
        c = Rgba::Lerp(rim, c, Shapes::Coverage(d + rimWidth));
        return c * cover;
    });
}

// A round button with a white cross (closing) on it.
void CloseCross(Image& image, Face face)
{
    RoundPlate(image, face.Top, face.Bottom, face.Rim, face.RimWidth);
    // The centre and the radius w / 2 - 5 repeat those in RoundPlate and must change with them. At
    // 64 pixels the arms reach 11.34 from the centre along each axis.
    const float w = W(image), cx = w / 2, cy = w / 2 - 1, s = (w / 2 - 5) * 0.42f,
                stroke = (w / 2 - 5) * 0.11f;
    image.Paint([&](float x, float y) {
        // The minimum of the two distances joins both strokes, so their crossing is not blended
        // twice.
        const float cross = std::min(Shapes::Segment(x, y, cx - s, cy - s, cx + s, cy + s, stroke),
                                     Shapes::Segment(x, y, cx - s, cy + s, cx + s, cy - s, stroke));
        return Rgb(255, 255, 255) * Shapes::Coverage(cross);
    });
}

// A background picture of the content, shrunk into a rounded frame.
void Thumbnail(Image& image, const std::filesystem::path& source)
{
    SDL_Surface* loaded = IMG_Load(source.string().c_str());
    if (!loaded)
        throw std::runtime_error("cannot read " + source.string() + ": " + IMG_GetError());
    // The sampling below reads four bytes per pixel in the order R, G, B, A, whatever format the
    // file was loaded in. The loaded surface is released before the result is checked, so a failed
    // conversion does not leak it.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        throw std::runtime_error("cannot convert " + source.string());
    const float w = W(image), h = H(image), inset = 5.0f;
    // Source pixels per thumbnail pixel, worked out separately for each axis, so the picture is
    // stretched to fill the frame and its proportions are not kept.
    const float sx = rgba->w / (w - 2 * inset), sy = rgba->h / (h - 2 * inset);
    Shadow(image, w / 2, h / 2 - 1, w / 2 - 3, h / 2 - 4, 8, 2.5f, 0.45f);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const float d =
                Shapes::RoundedRect(x + 0.5f, y + 0.5f, w / 2, h / 2 - 1, w / 2 - 3, h / 2 - 4, 8);
            const float cover = Shapes::Coverage(d);
            if (cover <= 0)
                continue;
            Rgba c = GOLD;
            // Nearer the edge only the gold frame shows, so the averaging is skipped there.
            if (d < -2.5f) {
                // Box filter over the source pixels under this one.
                const int x0 = static_cast<int>((x - inset) * sx), y0 = static_cast<int>((y - inset) * sy);
                float r = 0, g = 0, b = 0;
                int n = 0;
                // Each thumbnail pixel averages the block it stands for: a scale of 4.7 reads 5
                // columns. The limits keep the block inside the source, and if nothing is left, n
                // stays 0 and the pixel remains gold.
                for (int v = std::max(0, y0); v < std::min(rgba->h, y0 + static_cast<int>(sy) + 1); ++v)
                    for (int u = std::max(0, x0); u < std::min(rgba->w, x0 + static_cast<int>(sx) + 1); ++u) {
                        // Rows are found through pitch, since a surface may pad them beyond w * 4
                        // bytes.
                        const auto* p = static_cast<const uint8_t*>(rgba->pixels) + v * rgba->pitch + u * 4;
                        r += p[0];
                        g += p[1];
                        b += p[2];
                        ++n;
                    }
                if (n > 0)
                    c = Rgba::FromBytes(int(r / n), int(g / n), int(b / n));
                // Blends from frame to picture around 3 pixels inside the edge, so the inner
                // border of the frame is smooth.
                c = Rgba::Lerp(GOLD, c, Shapes::Coverage(d + 3.0f));
            }
            image.BlendOver(x, y, c * cover);
        }
    }
    SDL_FreeSurface(rgba);
}

// A frame ring around a choice: gold with a soft outer glow.
void SelectorFrame(Image& image, float radius)
{
    const float w = W(image), h = H(image);
    image.Paint([&](float x, float y) {
        // The outline lies 7 pixels inside the picture, which gives the glow room to fade before
        // it is cut off.
        const float d = Shapes::RoundedRect(x, y, w / 2, h / 2, w / 2 - 7, h / 2 - 7, radius);
        const float ring = Shapes::Coverage(std::fabs(d) - 2.5f);
        // The glow is 0.55 on the outline, about 0.20 at 4.5 pixels and about 0.05 at 7, the
        // picture's edge. It falls off inwards as well, so the middle stays clear for the choice
        // behind it.
        const float glow = std::exp(-std::pow(d / 4.5f, 2.0f)) * 0.55f;
        // Taking the larger of ring and glow, not their sum, keeps the opacity from passing 1.
        return Rgba::Lerp(GOLD_LIGHT, Rgb(255, 240, 200), ring) * std::max(ring, glow);
    });
}

// A cream card with a blue header band of the given height.
void Card(Image& image, float header, float radius)
{
    const float w = W(image), h = H(image);
    // The card's top edge is at y = 4, but header is measured from the top of the picture, so a
    // header of 48 shows as a band 44 pixels high.
    Shadow(image, w / 2, h / 2 - 2, w / 2 - 4, h / 2 - 6, radius, 3.0f, 0.45f);
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, w / 2, h / 2 - 2, w / 2 - 4, h / 2 - 6, radius);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        Rgba c = Rgba::Lerp(CREAM, CREAM_DARK, y / h);
        // y - header serves as the signed distance to a horizontal line: negative above it, so the
        // band fills everything upwards.
        const float band = Shapes::Coverage(y - header);
        c = Rgba::Lerp(c, Rgba::Lerp(BLUE_LIGHT, BLUE, y / header), band);
        c = Rgba::Lerp(c, GOLD, Shapes::Coverage(std::fabs(y - header) - 1.0f));
        // The gold rim is laid on last so that it runs unbroken over the band and the dividing
        // line.
        c = Rgba::Lerp(GOLD, c, Shapes::Coverage(d + 2.5f));
        return c * cover;
    });
}

// A full-height menu panel: the dark plate with thin gold rules under each
// section heading (y of the rules in pixels).
void MenuPanel(Image& image, std::initializer_list<float> rules)
{
    // Drop 0 leaves out the shadow, and alpha 0.82 lets the background show through the panel.
    Plate(image, {Rgb(30, 42, 96), Rgb(14, 20, 52), GOLD, 3.0f, 0.0f, 0.82f}, 30, 6, 0);
    const float w = W(image);
    for (float ry : rules)
        image.Paint([&](float x, float y) {
            // Each rule is strongest in the middle and fades to nothing at 40 % of the width on
            // either side: 192 pixels from the centre of a 480 pixel panel.
            const float fade = std::max(0.0f, 1 - std::fabs(x - w / 2) / (w * 0.4f));
            return GOLD * (0.7f * fade * Shapes::Coverage(std::fabs(y - ry) - 0.8f));
        });
}

void Title(Image& image, const std::filesystem::path& fontDir)
{
    const float w = W(image), h = H(image);
    // The card leaves the lowest rows clear: the main menu's first button
    // sits just below the picture's centre line at 2/3 scale.
    Image card(image.Width(), 372);
    // Plate fills the whole image it gets, so the shorter card is painted on its own and then
    // composited 6 rows down. It takes up rows 6 to 377 of the 406.
    Plate(card, {Rgb(44, 62, 140), Rgb(18, 26, 70), GOLD, 5.0f, 0.12f, 1.0f}, 40, 8, 6);
    for (int y = 0; y < card.Height(); ++y)
        for (int x = 0; x < card.Width(); ++x)
            image.BlendOver(x, y + 6, card.At(x, y));
    // A fan of dominoes above the name.
    const int faces[][2] = {{6, 6}, {5, 3}, {2, 4}, {1, 6}, {5, 5}};
    // Centres are 62 pixels apart and each tile is about 56 wide, so neighbours stay just clear of
    // each other. The outer tiles sit lower, at y = 126 against 106 in the middle, which makes the
    // arch.
    for (int i = 0; i < 5; ++i)
        MiniDomino(image, w / 2 + (i - 2) * 62.0f, 106 + std::fabs(i - 2.0f) * 10.0f, 54, faces[i][0],
                   faces[i][1]);
    Label(image, fontDir, U"Velmora", "DejaVuSerif-Bold.ttf", 92, w / 2, 264, GOLD_LIGHT, w - 70);
    Label(image, fontDir, U"DOMINOES", "DejaVuSansCondensed-Bold.ttf", 46, w / 2, 326, CREAM, w - 160);
    image.Paint([&](float x, float y) {
        const float d =
            std::min(Shapes::Circle(x, y, w / 2 - 180, 310, 7), Shapes::Circle(x, y, w / 2 + 180, 310, 7));
        return GOLD * Shapes::Coverage(d);
    });
    (void)h;
}

// A variant button: the plate and a small tile at its left end, where the
// caption box leaves room.
void VariantButton(Image& image, int top, int bottom, bool on)
{
    Plate(image, on ? BlueButton() : GreyButton(), 14);
    const float h = H(image);
    // A height of 58 gives tiles of half height 20. They are dimmed to 0.55 on the grey plate to
    // show that the variant is off.
    MiniDomino(image, 40, h / 2 - 2, h / 2 - 9, top, bottom, on ? 1.0f : 0.55f);
    // The second tile starts with the first one's lower number, so the two match as in play, and
    // ends with top + 1. A 6 goes to 5 to stay within the pips: 3|1 is followed by 1|4, and 6|6 by
    // 6|5.
    MiniDomino(image, 76, h / 2 - 2, h / 2 - 9, bottom, top == 6 ? 5 : top + 1, on ? 1.0f : 0.55f);
}

void GameOverPanel(Image& image)
{
    Plate(image, DarkPanel(), 30, 4, 4);
    const float w = W(image);
    // Off the dialog's centre at (240, 400): design y = pixel y + 100, x = pixel x + 20.
    const float top = 292 - 100.0f, bottom = 610 - 100.0f;
    // The striped table lies between pixel rows 192 and 510 and is painted over the dark panel.
    image.Paint([&](float x, float y) {
        const float d =
            Shapes::RoundedRect(x, y, w / 2, (top + bottom) / 2, w / 2 - 16, (bottom - top) / 2, 14);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0)
            return Rgba{};
        // Stripes are 77 pixels high and start at pixel y = 198. The cast truncates towards zero,
        // so the few rows above that still count as stripe 0.
        const int row = static_cast<int>((y + 100 - 298) / 77);
        Rgba c = row % 2 == 0 ? CREAM : Rgb(236, 228, 206);
        c = Rgba::Lerp(GOLD, c, Shapes::Coverage(d + 2.0f));
        return c * cover;
    });
    // A gold rule under the title and under the column headings.
    for (float ry : {236.0f - 100, 289.0f - 100})
        image.Paint([&](float x, float y) {
            const float fade = std::max(0.0f, 1 - std::fabs(x - w / 2) / (w * 0.45f));
            return GOLD * (0.8f * fade * Shapes::Coverage(std::fabs(y - ry) - 0.8f));
        });
}

void HelpButton(Image& image, const std::filesystem::path& fontDir)
{
    RoundPlate(image, GOLD_LIGHT, GOLD_DARK, Rgb(110, 72, 24), 2.5f);
    const float w = W(image), cx = w / 2, cy = w / 2 - 1;
    // The baseline is set 12 pixels below the disc's centre so that the tall sign looks centred on
    // it.
    Label(image, fontDir, U"?", "DejaVuSans-Bold.ttf", 34, cx, cy + 12, BLUE_DARK, w, false);
}

void Thumb(Image& image, const std::filesystem::path& contentDir, int index)
{
    // Index 0 reads background0.qoi, and so on; Thumbnail throws if the picture cannot be read.
    Thumbnail(image, contentDir / ("background" + std::to_string(index) + ".qoi"));
}

} // namespace

void MenuTextures::PaintAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir)
{
    using Painter = std::function<void(Image&)>;
    // Makes a painter for buttons that are just a plate with the default margin and drop. The face
    // and radius are captured by copy because the parameters are gone when the painter runs.
    const auto plate = [](Face face, float radius) -> Painter {
        return [face, radius](Image& i) { Plate(i, face, radius); };
    };
    // Some painters capture the two folder paths by reference, so the map must not be used beyond
    // this call.
    const std::map<std::string, Painter> painters = {
        {"title", [&](Image& i) { Title(i, fontDir); }},
        {"icon",
         [](Image& i) {
             // Margin 10 and drop 6 put the plate between y = 5 and 240, so the domino at y = 122
             // sits at its middle.
             Plate(i, {Rgb(52, 72, 156), BLUE_DARK, GOLD, 8.0f, 0.15f, 1.0f}, 48, 10, 6);
             MiniDomino(i, 128, 122, 92, 6, 3);
         }},
        {"closebutton",
         [](Image& i) {
             // CloseCross uses the three colours and the rim width, so gloss and alpha are left at
             // their defaults.
             CloseCross(i, {Rgb(200, 70, 60), Rgb(140, 36, 30), GOLD, 2.5f});
         }},
        {"mainmenu/newgame", plate(BlueButton(), 22)},
        {"mainmenu/continue", plate(BlueButton(), 20)},
        {"mainmenu/howto", plate(BlueButton(), 20)},
        {"mainmenu/reviewbutton", plate(BlueButton(), 14)},
        {"mainmenu/optionsbutton", plate(BlueButton(), 14)},
        {"mainmenu/sounds", plate(BlueButton(), 14)},
        {"mainmenu/clearstats", plate({Rgb(200, 86, 70), Rgb(150, 48, 38), GOLD, 2.0f, 0.15f, 1.0f}, 10)},
        {"mainmenu/stats", [](Image& i) { Card(i, 48, 18); }},
        {"mainmenu/clearstatsdialog", [](Image& i) { Plate(i, DarkPanel(), 26, 4, 4); }},
        {"mainmenu/yesbutton", plate(BlueButton(), 14)},
        {"mainmenu/nobutton", plate(GreyButton(), 14)},
        {"newgame/back",
         [](Image& i) {
             MenuPanel(i, {172, 312, 447, 690});
         }},
        {"newgame/playerbutton", plate(BlueButton(), 14)},
        {"newgame/limitbutton", plate(BlueButton(), 14)},
        {"newgame/muggins", [](Image& i) { VariantButton(i, 5, 5, true); }},
        {"newgame/block", [](Image& i) { VariantButton(i, 6, 6, true); }},
        {"newgame/draw", [](Image& i) { VariantButton(i, 3, 1, true); }},
        {"newgame/mugginsoff", [](Image& i) { VariantButton(i, 5, 5, false); }},
        {"newgame/blockoff", [](Image& i) { VariantButton(i, 6, 6, false); }},
        {"newgame/drawoff", [](Image& i) { VariantButton(i, 3, 1, false); }},
        {"newgame/help", [&](Image& i) { HelpButton(i, fontDir); }},
        {"newgame/startgame", plate(BlueButton(), 26)},
        {"howtoplay/controls", plate(BlueButton(), 22)},
        {"howtoplay/title",
         [&](Image& i) {
             // This picture has no plate: the lettering stands on a transparent ground.
             Label(i, fontDir, U"How to Play", "DejaVuSerif-Bold.ttf", 44, W(i) / 2, 48, GOLD_LIGHT,
                   W(i) - 20);
         }},
        {"gameover/dialog", [](Image& i) { GameOverPanel(i); }},
        {"gameover/continuebutton", plate(BlueButton(), 20)},
        {"reviewdialog/dialog", [](Image& i) { Plate(i, DarkPanel(), 30, 4, 4); }},
        {"reviewdialog/reviewbutton", plate(BlueButton(), 22)},
        {"reviewdialog/starbutton",
         [](Image& i) {
             // The centres fall at 30, 90, 150, 210 and 270, which spreads five stars of radius 26
             // over 300 pixels with gaps of 8.
             for (int s = 0; s < 5; ++s)
                 Star(i, 30 + s * 60.0f, H(i) / 2 - 1, 26);
         }},
        {"optionsmenu/background",
         [](Image& i) {
             MenuPanel(i, {240, 538});
         }},
        {"optionsmenu/background0", [&](Image& i) { Thumb(i, contentDir, 0); }},
        {"optionsmenu/background1", [&](Image& i) { Thumb(i, contentDir, 1); }},
        {"optionsmenu/background2", [&](Image& i) { Thumb(i, contentDir, 2); }},
        {"optionsmenu/backgroundselector", [](Image& i) { SelectorFrame(i, 12); }},
        {"optionsmenu/dominoselector", [](Image& i) { SelectorFrame(i, 12); }},
        {"gamemodel/tutorial",
         [&](Image& i) {
             // Painted from back to front: the panel first, then the hint, then a large sample
             // tile below it.
             Plate(i, DarkPanel(), 30, 6, 6);
             Label(i, fontDir, U"Drag a tile from your hand to a glowing end", "DejaVuSans-Bold.ttf", 36,
                   W(i) / 2, 120, CREAM, W(i) - 80);
             MiniDomino(i, W(i) / 2, 320, 120, 5, 2);
         }},
        {"gamemodel/halfdots", plate({CREAM, CREAM_DARK, Rgb(60, 48, 36), 1.5f, 0.0f, 1.0f}, 10)},
        {"gamemodel/halfdominoback", plate(BlueButton(), 10)},
    };
    TexturePainter::PaintEach(Textures(), painters, contentDir);
}

} // namespace contentgen
