#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace contentgen {

// A texture of the content with the size it is drawn at.
struct TextureEntry {
    std::string Key;
    int Width;
    int Height;
};

// Paints the framework's textures: backgrounds, buttons and the dialog panel.
class TexturePainter {
public:
    static const std::vector<TextureEntry>& Textures();
    // Paints and saves every texture.
    static void PaintAll(const std::filesystem::path& fontDir, const std::filesystem::path& contentDir);
};

} // namespace contentgen
