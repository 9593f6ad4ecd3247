#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/GraphicsDevice.h"
#include "platform/graphics/PartialRedraw.h"
#include "platform/graphics/SdlRendererChoice.h"
#include "platform/graphics/SoftwareShortcuts.h"

#include <SDL_render.h>

namespace platform {

struct SdlTextureLife;

// Draws through an SDL renderer: a window's, or a software renderer over an
// offscreen surface (tests, screenshots). Premultiplied colours are turned
// into straight alpha for SDL's blend modes.
//
// With SkipUnchangedFrames on (always, on a window) the calls of a frame are
// gathered and issued at Present, and a frame whose calls are exactly those of
// the last one drawn is not drawn or presented again: an idle screen costs its
// update and draw lists, not a software render of every pixel. A frame that
// differs from the last only in a small part (a banner's cross-fade) is drawn
// again only there, clipped, on a back buffer that keeps its pixels: the
// offscreen one, a software window's surface, or a target texture that an
// accelerated window's renderer draws into and copies to the window.
class SdlGraphicsDevice final : public GraphicsDevice {
public:
    // On the renderer CreateWindowRenderer chooses for the window.
    explicit SdlGraphicsDevice(SDL_Window* window, const SdlRendererFactory& makeRenderer = {});
    // Offscreen, on a software renderer over a width x height RGBA surface.
    SdlGraphicsDevice(int width, int height);
    ~SdlGraphicsDevice() override;
    SdlGraphicsDevice(const SdlGraphicsDevice&) = delete;
    SdlGraphicsDevice& operator=(const SdlGraphicsDevice&) = delete;

    std::shared_ptr<Texture2D> LoadTextureFromMemory(const std::vector<uint8_t>& pngOrJpeg,
                                                     std::string name) override;
    void Clear(Color color) override;
    void DrawQuad(const SpriteQuad& quad) override;
    void Present() override;
    int BackBufferWidth() const override;
    int BackBufferHeight() const override;
    // Offscreen: cleared at a new size.
    void ResizeBackBuffer(int width, int height) override;

    // The back buffer as a PNG; false (and a line on stderr) on failure.
    bool SavePng(const std::filesystem::path& path);
    // Straight-alpha RGBA of one back-buffer pixel, packed 0xAABBGGRR (tests).
    uint32_t ReadPixel(int x, int y);
    // The same for a rectangle, row by row; empty when it leaves the back buffer.
    std::vector<uint32_t> ReadPixels(Rectangle area);

    SDL_Renderer* Renderer() const { return renderer; }

    void SkipUnchangedFrames(bool on);
    // The next Present draws even an unchanged frame (the window was uncovered).
    void Invalidate();
    long PresentedFrames() const { return presentedFrames; }
    long SkippedFrames() const { return skippedFrames; }
    // Software renderer: the stretched copies of scaled pictures made and kept so far.
    long StretchedCopiesMade() const { return shortcuts.CopiesMade(); }
    size_t StretchedCopiesBytes() const { return shortcuts.KeptBytes(); }

protected:
    std::shared_ptr<Texture2D> LoadTextureFile(const std::filesystem::path& png, std::string name) override;
    std::shared_ptr<Texture2D> MakeTexture(int w, int h, const std::vector<uint32_t>& rgbaPremultiplied,
                                           std::string name) override;
    std::shared_ptr<Texture2D> CopyRegion(const Texture2D& source, Rectangle sourceRect,
                                          std::string name) override;

private:
    // The back buffer (SdlGraphicsDevice.cpp).
    void CreateTarget(int width, int height);
    SDL_Surface* ReadBackBuffer();
    // Texture making (SdlGraphicsDeviceTextures.cpp).
    // A static texture of w x h RGBA32 pixels; null (SDL's error set) on failure.
    SDL_Texture* CreateStaticTexture(int w, int h, const void* rgba, int pitch, bool opaque);
    std::shared_ptr<Texture2D> UploadSurface(SDL_Surface* rgba, const std::string& what, std::string name);
    void DestroyPendingTextures();
    // The partial redraw (PartialRedraw.cpp).
    void Submit(const SdlDrawCommand& command);
    void Execute(const SdlDrawCommand& command);
    // False when the command lies wholly outside the area being redrawn.
    bool ApplyClip(const std::optional<Rectangle>& scissor);
    void RunPendingClear();
    void PresentTarget();

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr; // offscreen: the renderer's own 1x1 surface
    SDL_Texture* target = nullptr;  // the back buffer, resizable without losing textures (offscreen, or
                                    // an accelerated window's, copied to it at Present)
    int targetWidth = 0;
    int targetHeight = 0;
    std::shared_ptr<SdlTextureLife> life;
    SoftwareShortcuts shortcuts;
    std::optional<Rectangle> currentClip;  // as SDL has it
    std::optional<Rectangle> redrawClip;   // the changed area while only it is drawn again
    bool retained = false;                 // the back buffer keeps its pixels between presents
    std::optional<SDL_Color> pendingClear; // a Clear not run yet
    bool skipUnchanged = false;
    bool redrawNeeded = true;
    std::vector<SdlDrawCommand> frame;         // gathered since the last Present
    std::vector<SdlDrawCommand> lastPresented; // what the screen shows
    long presentedFrames = 0;
    long skippedFrames = 0;
};

} // namespace platform
