#include "TutorialTextures.h"

#include "Image.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace contentgen {

// Sizes follow the header layout: drawn at half scale, the trough centred on x 683 spans
// 523..843, the bar from x 532 ends at 834, and the buttons sit at 431 and 935.
const std::vector<TextureEntry>& TutorialTextures::Textures()
{
    static const std::vector<TextureEntry> textures = {
        {"gamemodel/progressback", 640, 80},   {"gamemodel/progressbar", 604, 64},
        {"gamemodel/arrow", 120, 80},          {"gamemodel/nextbutton", 168, 88},
        {"gamemodel/previousbutton", 168, 88},
    };
    return textures;
}

namespace {

Rgba Opaque(float r, float g, float b)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

Rgba Vertical(Rgba top, Rgba mid, Rgba bottom, float t)
{
    return t < 0.5f ? Rgba::Lerp(top, mid, t * 2) : Rgba::Lerp(mid, bottom, (t - 0.5f) * 2);
}

// Distance (negative inside) to a convex polygon given clockwise on screen; exact inside,
// close enough outside for a one-pixel edge.
float Convex(float x, float y, const std::vector<std::pair<float, float>>& points)
{
    float d = -1e9f;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto [ax, ay] = points[i];
        const auto [bx, by] = points[(i + 1) % points.size()];
        const float ex = bx - ax, ey = by - ay;
        const float len = std::hypot(ex, ey);
        // Outward normal of a clockwise (y down) edge.
        d = std::max(d, ((x - ax) * -ey + (y - ay) * ex) / len * -1.0f);
    }
    return d;
}

void PaintTrough(Image& image)
{
    const float w = static_cast<float>(image.Width()), h = static_cast<float>(image.Height());
    const Rgba gold = Opaque(215, 160, 75);
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, h / 2 - 1);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        Rgba c = Rgba::Lerp(Opaque(12, 14, 22), Opaque(34, 38, 54), y / h);
        c = Rgba::Lerp(c, gold, Shapes::Coverage(std::fabs(d + 2.0f) - 1.2f));
        return c * (cover * 0.9f);
    });
}

// Filled from the left by a source rectangle, so the colour runs along x and any cut reads
// as the bar's front.
void PaintBar(Image& image)
{
    const float w = static_cast<float>(image.Width()), h = static_cast<float>(image.Height());
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, w / 2, h / 2, w / 2 - 1, h / 2 - 1, h / 2 - 1);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        const float t = y / h;
        const Rgba start = Vertical(Opaque(92, 170, 96), Opaque(46, 128, 60), Opaque(28, 88, 40), t);
        const Rgba end = Vertical(Opaque(132, 206, 110), Opaque(70, 164, 72), Opaque(40, 112, 48), t);
        Rgba c = Rgba::Lerp(start, end, x / w);
        // Gloss on the upper third.
        const float gloss =
            Shapes::Coverage(Shapes::RoundedRect(x, y, w / 2, h * 0.28f, w / 2 - 10, h * 0.14f, h * 0.14f));
        c = Rgba::Lerp(c, Opaque(255, 255, 255), 0.25f * gloss);
        return c * cover;
    });
}

// A thick arrow pointing right, gold with a dark outline over a soft shadow, so it reads on
// every table colour.
void PaintArrow(Image& image)
{
    const float w = static_cast<float>(image.Width()), h = static_cast<float>(image.Height());
    const float cy = h / 2 - 2;
    const float headBase = w - 52;
    auto shape = [&](float x, float y) {
        const float shaft = Shapes::Segment(x, y, 14, cy, headBase + 4, cy, 11);
        const float head = Convex(x, y, {{w - 8, cy}, {headBase, cy + 30}, {headBase, cy - 30}});
        return std::min(shaft, head);
    };
    image.Paint([&](float x, float y) { return Rgba{0, 0, 0, 0.45f * Shapes::Shadow(shape(x, y - 4), 4)}; });
    image.Paint([&](float x, float y) {
        const float d = shape(x, y);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        const float t = std::clamp((y - (cy - 30)) / 60.0f, 0.0f, 1.0f);
        Rgba c = Vertical(Opaque(255, 240, 180), Opaque(240, 190, 90), Opaque(196, 132, 48), t);
        c = Rgba::Lerp(Opaque(70, 40, 14), c, Shapes::Coverage(d + 3.0f));
        return c * cover;
    });
}

// A gold pill with a dark triangle pointing the way the button steps.
void PaintStepButton(Image& image, bool forward)
{
    const float w = static_cast<float>(image.Width()), h = static_cast<float>(image.Height());
    const float cx = w / 2, cy = h / 2 - 3, hw = w / 2 - 4, hh = h / 2 - 7;
    const Rgba light = Opaque(242, 200, 120), mid = Opaque(215, 160, 75), dark = Opaque(176, 122, 52);
    const Rgba rim = Opaque(140, 92, 36), mark = Opaque(70, 42, 16);
    image.Paint([&](float x, float y) {
        return Rgba{0, 0, 0,
                    0.38f * Shapes::Shadow(Shapes::RoundedRect(x, y - 3.5f, cx, cy, hw, hh, hh), 3.5f)};
    });
    image.Paint([&](float x, float y) {
        const float d = Shapes::RoundedRect(x, y, cx, cy, hw, hh, hh);
        const float cover = Shapes::Coverage(d);
        if (cover <= 0) {
            return Rgba{};
        }
        Rgba c = Vertical(light, mid, dark, (y - (cy - hh)) / (2 * hh));
        c = Rgba::Lerp(rim, c, Shapes::Coverage(d + 2.5f));
        const float s = forward ? 1.0f : -1.0f;
        const float tri =
            Convex(s * (x - cx) + cx, y, {{cx + 22, cy}, {cx - 14, cy + 22}, {cx - 14, cy - 22}});
        c = Rgba::Lerp(c, mark, Shapes::Coverage(tri + 1.5f));
        return c * cover;
    });
}

} // namespace

void TutorialTextures::PaintAll(const std::filesystem::path& contentDir)
{
    const TexturePainter::Painters painters = {
        {"gamemodel/progressback", PaintTrough},
        {"gamemodel/progressbar", PaintBar},
        {"gamemodel/arrow", PaintArrow},
        {"gamemodel/nextbutton", [](Image& i) { PaintStepButton(i, true); }},
        {"gamemodel/previousbutton", [](Image& i) { PaintStepButton(i, false); }},
    };
    TexturePainter::PaintEach(Textures(), painters, contentDir);
}

} // namespace contentgen
