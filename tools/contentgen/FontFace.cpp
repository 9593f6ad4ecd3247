/*
 * Opens one font file through FreeType at a fixed pixel size and turns its characters into
 * coverage bitmaps, whole-pixel metrics and drawn text. The methods share the one face that the
 * constructor opened. MeasureText and DrawText move the pen in the same way, by the advance from
 * Render plus the Kerning between neighbours, so a measured width matches the text drawn later.
 */
#include "FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace contentgen {

struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The destructor does not run for an object whose constructor throws, so each failure branch here
// releases by hand what was acquired up to that point.
FontFace::FontFace(const std::filesystem::path& file, int pixelSize)
    : impl(new Impl), file(file), pixelSize(pixelSize)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        delete impl;
        throw FontFileMissing("font file not found: " + file.string() +
                              " (install the Debian package fonts-dejavu-core)");
    }
    if (FT_Init_FreeType(&impl->library) != 0) {
        delete impl;
        throw std::runtime_error("cannot initialise FreeType");
    }
    // The size is set only once the face is open; width 0 means the same as the height. If that
    // second call fails, the face is open and must be closed before the library.
    if (FT_New_Face(impl->library, file.c_str(), 0, &impl->face) != 0 ||
        FT_Set_Pixel_Sizes(impl->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        if (impl->face != nullptr) {
            FT_Done_Face(impl->face);
        }
        FT_Done_FreeType(impl->library);
        delete impl;
        throw std::runtime_error("cannot read font file " + file.string());
    }
}

FontFace::~FontFace()
{
    // The face belongs to the library, so it has to go first.
    FT_Done_Face(impl->face);
    FT_Done_FreeType(impl->library);
    delete impl;
}

std::string FontFace::FamilyName() const
{
    // A style called Book adds nothing: "DejaVu Sans" stays as it is, while style Bold makes it
    // "DejaVu Sans Bold".
    std::string name = impl->face->family_name != nullptr ? impl->face->family_name : "";
    if (impl->face->style_name != nullptr && std::string(impl->face->style_name) != "Book") {
        name += std::string(" ") + impl->face->style_name;
    }
    return name;
}

bool FontFace::IsBold() const
{
    return (impl->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}
bool FontFace::IsItalic() const
{
    return (impl->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}
bool FontFace::HasKerning() const
{
    return FT_HAS_KERNING(impl->face);
}

int FontFace::Ascender() const
{
    // FreeType gives this metric in 1/64 pixel: 1184 / 64.0 = 18.5 rounds to 19.
    return static_cast<int>(std::lround(impl->face->size->metrics.ascender / 64.0));
}

int FontFace::LineHeight() const
{
    return static_cast<int>(std::lround(impl->face->size->metrics.height / 64.0));
}

bool FontFace::HasGlyph(char32_t c) const
{
    return FT_Get_Char_Index(impl->face, c) != 0;
}

GlyphBitmap FontFace::Render(char32_t c) const
{
    // A character the face lacks gets index 0 and is drawn as the face's missing-glyph shape;
    // HasGlyph tells the two apart.
    const FT_UInt index = FT_Get_Char_Index(impl->face, c);
    // Light hinting keeps the shapes true while snapping heights to the pixel grid.
    if (FT_Load_Glyph(impl->face, index, FT_LOAD_TARGET_LIGHT) != 0 ||
        FT_Render_Glyph(impl->face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        throw std::runtime_error("cannot render character " + std::to_string(static_cast<uint32_t>(c)) +
                                 " of " + file.string());
    }
    const FT_GlyphSlot slot = impl->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The result is a copy because the next load reuses the face's glyph slot.
    GlyphBitmap glyph;
    glyph.Width = static_cast<int>(bitmap.width);
    glyph.Height = static_cast<int>(bitmap.rows);
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    glyph.Advance = static_cast<int>(std::lround(slot->advance.x / 64.0));
    glyph.Coverage.resize(static_cast<size_t>(glyph.Width) * glyph.Height);
    for (int y = 0; y < glyph.Height; ++y) {
        // Rows lie pitch bytes apart, which can be more than the width; Coverage packs them
        // without gaps.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < glyph.Width; ++x) {
            glyph.Coverage[static_cast<size_t>(y) * glyph.Width + x] = row[x];
        }
    }
    return glyph;
}

int FontFace::Kerning(char32_t left, char32_t right) const
{
    FT_Vector kern{0, 0};
    const FT_UInt a = FT_Get_Char_Index(impl->face, left);
    const FT_UInt b = FT_Get_Char_Index(impl->face, right);
    if (a == 0 || b == 0 || FT_Get_Kerning(impl->face, a, b, FT_KERNING_UNFITTED, &kern) != 0) {
        return 0;
    }
    // Rounded per pair: -40 / 64.0 = -0.625 becomes -1 pixel, -20 / 64.0 = -0.3125 becomes 0.
    return static_cast<int>(std::lround(kern.x / 64.0));
}

int FontFace::MeasureText(const std::u32string& text) const
{
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        width += Render(text[i]).Advance;
        if (i + 1 < text.size()) {
            width += Kerning(text[i], text[i + 1]);
        }
    }
    return width;
}

void FontFace::DrawText(Image& image, const std::u32string& text, float x, float baseline, Rgba color) const
{
    const int penY = static_cast<int>(std::lround(baseline));
    float pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const GlyphBitmap glyph = Render(text[i]);
        const int left = static_cast<int>(std::lround(pen)) + glyph.Left;
        // Top counts upwards from the baseline while image rows count downwards, hence the
        // subtraction.
        const int top = penY - glyph.Top;
        for (int gy = 0; gy < glyph.Height; ++gy) {
            for (int gx = 0; gx < glyph.Width; ++gx) {
                const float cover = glyph.Coverage[static_cast<size_t>(gy) * glyph.Width + gx] / 255.0f;
                if (cover > 0) {
                    image.BlendOver(left + gx, top + gy, color * cover);
                }
            }
        }
        pen += glyph.Advance;
        if (i + 1 < text.size()) {
            pen += Kerning(text[i], text[i + 1]);
        }
    }
}

} // namespace contentgen
