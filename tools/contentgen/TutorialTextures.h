#pragma once
#include <filesystem>
#include <vector>

#include "TexturePainter.h"

namespace contentgen {

// The tutorial's textures on the board screen: the progress header (trough and bar), the
// arrow that points at the board, and the NEXT and PREVIOUS buttons.
class TutorialTextures {
public:
    static const std::vector<TextureEntry>& Textures();
    static void PaintAll(const std::filesystem::path& contentDir);
};

} // namespace contentgen
