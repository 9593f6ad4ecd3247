#pragma once
#include <filesystem>
#include <vector>

#include "TexturePainter.h"

namespace contentgen {

// Paints the board screen's textures: tile faces and pips in every style, the spinner
// indicator, the destination highlight, the bottom bar, the score boxes and turn banners,
// the board's buttons and the style pictures "domino1" to "domino5".
class BoardTextures {
public:
    static const std::vector<TextureEntry>& Textures();
    static void PaintAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir);
};

} // namespace contentgen
