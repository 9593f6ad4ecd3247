#pragma once
#include <filesystem>
#include <vector>

#include "TexturePainter.h"

namespace contentgen {

// Paints the textures of the game's menus and dialogs: the title card, the
// main menu, the new game and options screens, the rules, review, question
// and round-end dialogs. Everything is
// drawn from the two theme colours: deep blue panels and buttons under gold
// rims, with light cards wherever the screens write dark text.
class MenuTextures {
public:
    static const std::vector<TextureEntry>& Textures();
    // Needs the backgrounds already written (the options screen shows them
    // small) and the font folder (the title and the few drawn labels).
    static void PaintAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir);
};

} // namespace contentgen
