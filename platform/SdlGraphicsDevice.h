#pragma once
#include <filesystem>

#include "platform/GraphicsDevice.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace platform {

// Draws through an SDL renderer: a window's, or a software renderer over an
// offscreen surface (tests, screenshots). Premultiplied colours are turned
// into straight alpha for SDL's blend modes.
class SdlGraphicsDevice final : public GraphicsDevice {
public:
    // On the window's renderer (accelerated when available, else software).
    explicit SdlGraphicsDevice(SDL_Window* window);
    // Offscreen, on a software renderer over a width x height RGBA surface.
    SdlGraphicsDevice(int width, int height);
    ~SdlGraphicsDevice() override;
    SdlGraphicsDevice(const SdlGraphicsDevice&) = delete;
    SdlGraphicsDevice& operator=(const SdlGraphicsDevice&) = delete;

    std::shared_ptr<Texture2D> LoadTextureFromMemory(const std::vector<uint8_t>& pngOrJpeg,
                                                     std::string name) override;
    std::shared_ptr<Texture2D> CreateTexture(int w, int h, const std::vector<uint32_t>& rgbaPremultiplied,
                                             std::string name) override;

    std::shared_ptr<Texture2D> CopyTextureRegion(const Texture2D& source, Rectangle sourceRect,
                                                 std::string name) override;
    void Clear(Color color) override;
    void DrawQuad(const SpriteQuad& quad) override;
    void Present() override;
    int BackBufferWidth() const override;
    int BackBufferHeight() const override;

    // Offscreen: a new surface of the given size (contents cleared). Window:
    // follows the window's output size; the arguments are ignored.
    void ResizeBackBuffer(int width, int height);
    // The back buffer as a PNG; false (and a line on stderr) on failure.
    bool SavePng(const std::filesystem::path& path);
    // Straight-alpha RGBA of one back-buffer pixel, packed 0xAABBGGRR (tests).
    uint32_t ReadPixel(int x, int y);
    // The same for a rectangle, row by row; empty when it leaves the back buffer.
    std::vector<uint32_t> ReadPixels(Rectangle area);

    SDL_Renderer* Renderer() const { return renderer; }

    // Angles this close to a multiple of 90 degrees are drawn as that multiple: float
    // arithmetic rarely lands on one exactly, and SDL's software renderer copies exact
    // quarter turns about nine times faster than any other angle.
    static constexpr double QUARTER_TURN_SNAP_DEGREES = 1e-3;
    // The angle SDL is given for a quad turned by `degrees`, in (-180, 180] when snapped.
    static double SnapQuarterTurn(double degrees);

protected:
    std::shared_ptr<Texture2D> LoadTextureFile(const std::filesystem::path& png, std::string name) override;

private:
    void CreateTarget(int width, int height);
    void ApplyClip(const std::optional<Rectangle>& scissor);
    SDL_Surface* ReadBackBuffer();

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr; // offscreen: the renderer's own 1x1 surface
    SDL_Texture* target = nullptr;  // offscreen: the back buffer, resizable without losing textures
    int targetWidth = 0;
    int targetHeight = 0;
    std::shared_ptr<bool> alive; // textures skip their destroy once the renderer is gone
    std::optional<Rectangle> currentClip;
};

} // namespace platform
