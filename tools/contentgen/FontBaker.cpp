/*
 * Turns each font entry into one texture page of glyphs plus a text descriptor in the BMFont
 * layout. Bake renders the characters the face has, lets Pack place them on ever larger square
 * pages until they fit, then copies the bitmaps and writes the metrics from the same glyph list.
 * Pack's positions therefore feed both the image and the descriptor, and must be final before
 * either is produced.
 */
#include "FontBaker.h"

#include "AtomicFile.h"
#include "FontFace.h"
#include "Image.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace contentgen {

const char* FontBaker::KERNING_FALLBACK = "DejaVuSans.ttf";

// Skips 127 to 159, which are control codes. The list is built once, in ascending order, and the
// descriptor's char and kerning lines follow that order.
const std::vector<char32_t>& FontBaker::Characters()
{
    static const std::vector<char32_t> characters = [] {
        std::vector<char32_t> list;
        for (char32_t c = 32; c <= 126; ++c) {
            list.push_back(c);
        }
        for (char32_t c = 0xA0; c <= 0xFF; ++c) {
            list.push_back(c);
        }
        // Dashes, quotes, the bullet of list items, the ellipsis and the euro sign.
        for (char32_t c :
             {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022, 0x2026, 0x20AC}) {
            list.push_back(c);
        }
        return list;
    }();
    return characters;
}

const std::vector<FontEntry>& FontBaker::Fonts()
{
    static const std::vector<FontEntry> fonts = {
        {"fonts/calibribold40", "DejaVuSans-Bold.ttf", 40},
        {"fonts/calibribold", "DejaVuSans-Bold.ttf", 28},
        {"fonts/smallbuttonfont", "DejaVuSansCondensed-Bold.ttf", 22},
        {"fonts/buttonfont", "DejaVuSansCondensed-Bold.ttf", 30},
        {"fonts/chunkfive40", "DejaVuSerif-Bold.ttf", 40},
        {"fonts/myriardbold40", "DejaVuSansCondensed-Bold.ttf", 40},
        {"fonts/segoeui22", "DejaVuSans.ttf", 22},
        // The header's names: a tile row starts right under their boxes.
        {"fonts/segoeui32", "DejaVuSans.ttf", 32, 7},
        {"fonts/myriardgameover72", "DejaVuSansCondensed-Bold.ttf", 72},
    };
    return fonts;
}

namespace {

struct PlacedGlyph {
    char32_t Code;
    GlyphBitmap Bitmap;
    int X = 0;
    int Y = 0;
};

// Gap between glyphs so that filtering never picks up a neighbour.
constexpr int SPACING = 2;

// Shelf packing, tallest glyphs first, on a square page; usedHeight receives
// the bottom of the last shelf. False when the page is too small.
bool Pack(std::vector<PlacedGlyph>& glyphs, int pageSize, int& usedHeight)
{
    // Sorts indices instead of glyphs, so the caller's list keeps its character order. The stable
    // sort also keeps equal heights in that order, which makes the layout repeatable.
    std::vector<size_t> order(glyphs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return glyphs[a].Bitmap.Height > glyphs[b].Bitmap.Height; });
    int x = SPACING, y = SPACING, shelf = 0;
    for (size_t i : order) {
        PlacedGlyph& g = glyphs[i];
        // A blank glyph such as the space takes no room on the page but stays in the list, because
        // its advance is still needed.
        if (g.Bitmap.Width == 0 || g.Bitmap.Height == 0) {
            g.X = 0;
            g.Y = 0;
            continue;
        }
        // On a 128 page, a glyph 17 wide at x = 110 needs 110 + 17 + 2 = 129, so it starts a new
        // shelf below the tallest glyph of this one.
        if (x + g.Bitmap.Width + SPACING > pageSize) {
            x = SPACING;
            y += shelf + SPACING;
            shelf = 0;
        }
        // The width test catches a glyph too wide even for an empty shelf. After false, positions
        // are only partly set; the next attempt starts over.
        if (g.Bitmap.Width + 2 * SPACING > pageSize || y + g.Bitmap.Height + SPACING > pageSize) {
            return false;
        }
        g.X = x;
        g.Y = y;
        x += g.Bitmap.Width + SPACING;
        shelf = std::max(shelf, g.Bitmap.Height);
    }
    usedHeight = y + shelf + SPACING;
    return true;
}

std::string FileName(const std::string& key)
{
    const auto slash = key.find_last_of('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

} // namespace

void FontBaker::Bake(const FontEntry& entry, const std::filesystem::path& fontDir,
                     const std::filesystem::path& contentDir)
{
    FontFace face(fontDir / entry.FontFile, entry.PixelSize);
    std::unique_ptr<FontFace> fallback;
    // The fallback is opened at the same pixel size so that its kerning amounts suit the glyphs,
    // which still come from the main face.
    if (!face.HasKerning()) {
        fallback = std::make_unique<FontFace>(fontDir / KERNING_FALLBACK, entry.PixelSize);
    }
    const FontFace& kerning = fallback ? *fallback : face;

    std::vector<PlacedGlyph> glyphs;
    for (char32_t c : Characters()) {
        if (face.HasGlyph(c)) {
            glyphs.push_back({c, face.Render(c)});
        }
    }

    int pageWidth = 128;
    int usedHeight = 0;
    // Tries sides of 128, 256 and so on up to 4096 before giving up.
    while (!Pack(glyphs, pageWidth, usedHeight)) {
        pageWidth *= 2;
        if (pageWidth > 4096) {
            throw std::runtime_error("the glyphs of " + entry.Key + " do not fit on one page");
        }
    }
    // The page keeps power-of-two sides but drops the empty rows below the last shelf.
    int pageHeight = pageWidth;
    // With a side of 512 and 200 rows used, the height halves to 256 and stops, since 128 would
    // cut glyphs off.
    while (pageHeight / 2 >= usedHeight) {
        pageHeight /= 2;
    }

    Image page(pageWidth, pageHeight);
    for (const PlacedGlyph& g : glyphs) {
        for (int y = 0; y < g.Bitmap.Height; ++y) {
            for (int x = 0; x < g.Bitmap.Width; ++x) {
                // Coverage from 0 to 255 becomes 0 to 1 and goes into all four channels, which is
                // white with premultiplied alpha.
                const float a = g.Bitmap.Coverage[static_cast<size_t>(y) * g.Bitmap.Width + x] / 255.0f;
                page.At(g.X + x, g.Y + y) = {a, a, a, a};
            }
        }
    }

    const int base = face.Ascender();
    std::ostringstream fnt;
    fnt << "info face=\"" << face.FamilyName() << "\" size=" << entry.PixelSize
        << " bold=" << (face.IsBold() ? 1 : 0) << " italic=" << (face.IsItalic() ? 1 : 0)
        << " charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1"
        << " padding=0,0,0,0 spacing=" << SPACING << "," << SPACING << "\n";
    fnt << "common lineHeight=" << face.LineHeight() + entry.ExtraDescent << " base=" << base
        << " scaleW=" << pageWidth << " scaleH=" << pageHeight << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << FileName(entry.Key) << ".qoi\"\n";
    fnt << "chars count=" << glyphs.size() << "\n";
    // yoffset runs from the top of the line down to the bitmap: with base 38 and Top 29 it is 9.
    for (const PlacedGlyph& g : glyphs) {
        fnt << "char id=" << static_cast<uint32_t>(g.Code) << " x=" << g.X << " y=" << g.Y
            << " width=" << g.Bitmap.Width << " height=" << g.Bitmap.Height << " xoffset=" << g.Bitmap.Left
            << " yoffset=" << (base - g.Bitmap.Top) << " xadvance=" << g.Bitmap.Advance
            << " page=0 chnl=15\n";
    }
    // Collected separately because the count has to stand before the pair lines. Every ordered
    // pair is tried, as first and second are not interchangeable.
    std::ostringstream pairs;
    size_t pairCount = 0;
    for (const PlacedGlyph& first : glyphs) {
        for (const PlacedGlyph& second : glyphs) {
            const int amount = kerning.Kerning(first.Code, second.Code);
            if (amount != 0) {
                pairs << "kerning first=" << static_cast<uint32_t>(first.Code)
                      << " second=" << static_cast<uint32_t>(second.Code) << " amount=" << amount << "\n";
                ++pairCount;
            }
        }
    }
    fnt << "kernings count=" << pairCount << "\n" << pairs.str();

    const auto stem = contentDir / entry.Key;
    page.SaveTexture(stem);
    AtomicFile::Write(std::filesystem::path(stem.string() + ".fnt"), fnt.str());
}

} // namespace contentgen
