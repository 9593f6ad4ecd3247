#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace contentgen {

class Image;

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

    // Paints each entry at its size with the painter of its key and saves it below contentDir;
    // throws std::logic_error for an entry without a painter.
    using Painters = std::map<std::string, std::function<void(Image&)>>;
    static void PaintEach(const std::vector<TextureEntry>& entries, const Painters& painters,
                          const std::filesystem::path& contentDir);
};

} // namespace contentgen
