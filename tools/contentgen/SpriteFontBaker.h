#pragma once
#include <filesystem>

namespace contentgen {

// Bakes the content's sprite fonts: a glyph sheet "<key>.qoi" in rows of
// cells and "<key>.spritefont", one "spritefont" line with the line spacing
// and one "glyph" line per character with its cell, its offset from the pen
// and the line's top, and its advance.
class SpriteFontBaker {
public:
    static void BakeAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir);
};

} // namespace contentgen
