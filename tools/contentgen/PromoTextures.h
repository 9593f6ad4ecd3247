#pragma once
#include <filesystem>
#include <vector>

#include "TexturePainter.h"

namespace contentgen {

// Paints the textures of the cross-promotion grid button and carousel and of
// the pop-up dialog, in the menus' deep blue and gold: frames with a clear
// window where the offers' images show through, the mascot, the dots, the
// arrows and the buttons (light enough to take the offer's own tint).
class PromoTextures {
public:
    static const std::vector<TextureEntry>& Textures();
    static void PaintAll(const std::filesystem::path& contentDir);
};

} // namespace contentgen
