#pragma once
#include "Image.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace contentgen {

// A font file that is not there; the message names it and the package to install.
class FontFileMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One rendered glyph: 8-bit coverage rows plus its placement from the pen.
struct GlyphBitmap {
    int Width = 0;
    int Height = 0;
    int Left = 0;    // from the pen to the left edge
    int Top = 0;     // from the baseline up to the top edge
    int Advance = 0; // whole pixels
    std::vector<uint8_t> Coverage;
};

// A FreeType face at one pixel size (the em height in pixels).
class FontFace {
public:
    FontFace(const std::filesystem::path& file, int pixelSize);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::filesystem::path& File() const { return file; }
    int PixelSize() const { return pixelSize; }
    std::string FamilyName() const;
    bool IsBold() const;
    bool IsItalic() const;
    bool HasKerning() const;
    int Ascender() const;
    int LineHeight() const;

    bool HasGlyph(char32_t c) const;
    GlyphBitmap Render(char32_t c) const;
    // Kerning between two characters in whole pixels (rounded), 0 when none.
    int Kerning(char32_t left, char32_t right) const;

    int MeasureText(const std::u32string& text) const;
    // Draws text in a colour with its baseline at y, starting at pen x.
    void DrawText(Image& image, const std::u32string& text, float x, float baseline, Rgba color) const;

private:
    struct Impl;
    Impl* impl;
    std::filesystem::path file;
    int pixelSize;
};

} // namespace contentgen
