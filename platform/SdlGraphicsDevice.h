#pragma once
#include <filesystem>
#include <functional>

#include "platform/GraphicsDevice.h"

#include <SDL_render.h>

namespace platform {

// One SDL drawing call of a frame, as SdlGraphicsDevice issues it; kept so that
// a frame can be compared with the last one drawn.
struct SdlDrawCommand {
    enum Type : uint8_t { Clear, Copy, Geometry, Fill };
    Type Kind = Clear;
    SDL_Texture* Handle = nullptr;
    uint64_t TextureSerial = 0; // which texture, even where a freed one's handle is reused
    SDL_Color Tint{};           // straight alpha; the clear colour for Clear
    SDL_BlendMode Blend = SDL_BLENDMODE_BLEND;
    bool Clipped = false;
    SDL_Rect Clip{};
    SDL_Rect Src{};  // Copy
    SDL_FRect Dst{}; // Copy, Fill
    double Angle = 0;
    int Flip = 0;
    SDL_Vertex Vertices[4]{}; // Geometry
};
bool operator==(const SdlDrawCommand& a, const SdlDrawCommand& b);

// How a window's renderer is made and judged; tests put fakes in their places.
struct SdlRendererFactory {
    // As SDL_CreateRenderer (that when empty).
    std::function<SDL_Renderer*(SDL_Window* window, int driverIndex, Uint32 flags)> Create;
    // True for a GL that rasterises on the CPU (asks the GL when empty).
    std::function<bool(SDL_Renderer* renderer)> DrawsOnTheCpu;
};

// Shared by a device and its textures: a texture outliving the renderer skips its
// destroy; one destroyed while a frame is being gathered waits for the Present.
struct SdlTextureLife {
    bool RendererAlive = true;
    bool DeferDestroy = false;
    bool SoftwareRenderer = false; // textures are plain memory, locked and written in place
    std::vector<SDL_Texture*> PendingDestroy;
};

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
    // On a renderer of the window, logged: the driver SDL_RENDER_DRIVER names,
    // as named and with vsync; otherwise, or when that cannot be made, an
    // accelerated one with vsync, unless its GL draws on the CPU: then SDL's
    // software renderer on the window's own pixels, or the accelerated one
    // again where the video back end has none.
    explicit SdlGraphicsDevice(SDL_Window* window, const SdlRendererFactory& makeRenderer = {});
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

    void SkipUnchangedFrames(bool on);
    // The next Present draws even an unchanged frame (the window was uncovered).
    void Invalidate();
    long PresentedFrames() const { return presentedFrames; }
    long SkippedFrames() const { return skippedFrames; }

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
    // A static texture of w x h RGBA32 pixels; null (SDL's error set) on failure.
    SDL_Texture* CreateStaticTexture(int w, int h, const void* rgba, int pitch, bool opaque);
    std::shared_ptr<Texture2D> UploadSurface(SDL_Surface* rgba, const std::string& what, std::string name);
    void Submit(const SdlDrawCommand& command);
    void Execute(const SdlDrawCommand& command);
    void DestroyPendingTextures();
    // False when the command lies wholly outside the area being redrawn.
    bool ApplyClip(const std::optional<Rectangle>& scissor);
    // The part of the back buffer the gathered frame changes against the last
    // one presented; none when it is not worth drawing only there.
    std::optional<Rectangle> ChangedArea() const;
    void PresentTarget();
    SDL_Surface* ReadBackBuffer();
    void FillSolid(const SdlDrawCommand& command);
    // Software renderer: whether a blended fill of the colour (as a wash, or
    // as SDL's fill) leaves every pixel of the current target as it was.
    bool FillChangesNothing(const SDL_Color& tint, bool wash);
    Uint32 OpaqueTargetFormat() const;
    bool CoversBackBuffer(const SdlDrawCommand& command) const;
    void RunPendingClear();
    bool CopiedFromStretched(const SDL_Rect& src, const SDL_FRect& dst) const;
    SDL_Texture* Stretched(const SdlDrawCommand& command);
    // A scaled copy that SDL would have to cut to the current clip itself.
    bool CutScaledByClip(const SdlDrawCommand& command) const;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr; // offscreen: the renderer's own 1x1 surface
    SDL_Texture* target = nullptr;  // the back buffer, resizable without losing textures (offscreen, or
                                    // an accelerated window's, copied to it at Present)
    int targetWidth = 0;
    int targetHeight = 0;
    std::shared_ptr<SdlTextureLife> life;
    // Software renderer: the back buffer's format without alpha, which opaque
    // textures are kept in. SDL then blends them at a constant alpha (a fade)
    // with its fast blitters, where an RGBA texture goes through a plain C
    // loop about five times slower.
    Uint32 opaqueFormat = SDL_PIXELFORMAT_UNKNOWN;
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
    // Software renderer: a texture drawn scaled (64 x 64 pixels or more) is
    // stretched into a texture of the size it is drawn at once, not on every
    // frame, and that is copied unscaled: at any window size but the design's,
    // every screen draws all its pictures scaled. Textures never change once
    // made, so their serial, the source part and the size name the copy; the
    // least recently used goes, so a picture that changes size each frame (a
    // pulse, a fade) does not push out the others. A smaller one goes the same
    // way while a partial redraw's clip cuts it.
    struct StretchedCopy {
        uint64_t Serial = 0;
        SDL_Rect Src{};
        int Width = 0, Height = 0;
        SDL_Texture* Handle = nullptr;
        uint64_t LastUse = 0;
    };
    static constexpr size_t MAX_STRETCHED_COPIES = 32;
    std::vector<StretchedCopy> stretched;
    uint64_t stretchUses = 0;
    // Software renderer: a large translucent fill is drawn as an unscaled copy
    // of this texture of its size and colour, kept while they stay the same.
    SDL_Texture* wash = nullptr;
    int washWidth = 0, washHeight = 0;
    Uint32 washFormat = 0;
    SDL_Color washColor{};
    // What FillChangesNothing found, by target format, colour and path.
    struct InvisibleFill {
        Uint32 Format = 0;
        SDL_Color Tint{};
        bool Wash = false;
        bool ChangesNothing = false;
    };
    std::vector<InvisibleFill> invisibleFills;
};

} // namespace platform
