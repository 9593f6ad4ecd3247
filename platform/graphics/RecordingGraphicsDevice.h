#pragma once
#include <string>
#include <vector>

#include "platform/graphics/GraphicsDevice.h"

namespace platform {

struct RecordedDraw {
    SpriteQuad Quad;
    std::string TextureName;
    std::array<Vector2, 4> Corners; // QuadCorners(Quad), for layout asserts
};

// Keeps every draw call instead of drawing. Its textures read only the image
// size, so tests can load the real Content without a renderer.
class RecordingGraphicsDevice final : public GraphicsDevice {
public:
    RecordingGraphicsDevice(int width, int height);

    std::shared_ptr<Texture2D> LoadTextureFromMemory(const std::vector<uint8_t>& pngOrJpeg,
                                                     std::string name) override;
    void Clear(Color color) override;
    void DrawQuad(const SpriteQuad& quad) override;
    void Present() override;
    int BackBufferWidth() const override { return width; }
    int BackBufferHeight() const override { return height; }
    void ResizeBackBuffer(int w, int h) override;

    const std::vector<RecordedDraw>& Draws() const { return draws; }
    const std::vector<Color>& Clears() const { return clears; }
    int PresentCount() const { return presentCount; }
    // Forgets draws, clears and presents (not the textures).
    void Reset();
    // While set, CreateTexture throws, as a device that cannot make a texture does.
    void FailTextureCreation(bool fail) { failTextures = fail; }

protected:
    std::shared_ptr<Texture2D> LoadTextureFile(const std::filesystem::path& png, std::string name) override;
    std::shared_ptr<Texture2D> MakeTexture(int w, int h, const std::vector<uint32_t>& rgbaPremultiplied,
                                           std::string name) override;
    std::shared_ptr<Texture2D> CopyRegion(const Texture2D& source, Rectangle sourceRect,
                                          std::string name) override;

private:
    int width;
    int height;
    std::vector<RecordedDraw> draws;
    std::vector<Color> clears;
    int presentCount = 0;
    bool failTextures = false;
};

} // namespace platform
