#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace contentgen {

// One bitmap font of the content: its key, the face it is drawn from and its size.
struct FontEntry {
    std::string Key;      // "fonts/segoeui22": written as <key>.fnt and <key>.qoi
    std::string FontFile; // a file name in the font folder
    int PixelSize;        // the em height in pixels
    // Room added below the descender: a text fitted to the height of its box keeps its
    // descenders that far above the box's bottom edge, clear of what lies under it.
    int ExtraDescent = 0;
};

// Bakes a face into one page texture and a text descriptor of glyph
// rectangles, offsets, advances and kerning pairs.
class FontBaker {
public:
    // The characters every font covers, as code points.
    static const std::vector<char32_t>& Characters();
    // The fonts of the content, by key.
    static const std::vector<FontEntry>& Fonts();
    // Face whose kerning table stands in for a face without one.
    static const char* KERNING_FALLBACK;

    static void Bake(const FontEntry& entry, const std::filesystem::path& fontDir,
                     const std::filesystem::path& contentDir);
};

} // namespace contentgen
