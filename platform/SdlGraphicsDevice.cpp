#include "platform/SdlGraphicsDevice.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/Log.h"
#include "platform/QoiImage.h"
#include "platform/SdlImageLibrary.h"

namespace platform {

namespace {

class SdlTexture final : public Texture2D {
public:
    SdlTexture(SDL_Texture* handle, int w, int h, std::string name, std::shared_ptr<SdlTextureLife> life,
               std::optional<SDL_Color> solid = std::nullopt, bool opaque = false)
        : Texture2D(w, h, std::move(name)), handle(handle), serial(++nextSerial), life(std::move(life)),
          solid(solid), opaque(opaque)
    {
    }
    // A QOI file whose pixels are decoded when the texture is first drawn or copied.
    SdlTexture(std::filesystem::path qoi, int w, int h, std::string name,
               std::shared_ptr<SdlTextureLife> life)
        : Texture2D(w, h, std::move(name)), handle(nullptr), serial(++nextSerial), life(std::move(life)),
          source(std::move(qoi))
    {
    }
    ~SdlTexture() override
    {
        // SDL_DestroyRenderer already freed the texture when the device went first.
        if (!handle || !life->RendererAlive)
            return;
        // A frame not drawn yet may still name it.
        if (life->DeferDestroy)
            life->PendingDestroy.push_back(handle);
        else
            SDL_DestroyTexture(handle);
    }
    // Null only for a file that could not be decoded (logged once).
    SDL_Texture* Handle(SDL_Renderer* renderer) const
    {
        if (!handle && !source.empty())
            Decode(renderer);
        return handle;
    }
    // Unique for the run: a texture made where a freed one was is another texture.
    uint64_t Serial() const { return serial; }
    // The straight colour of a one-texel texture, which draws as a plain fill.
    const std::optional<SDL_Color>& Solid() const { return solid; }
    // Every texel at full alpha (known once decoded): drawn at full alpha it
    // covers what lies under it, so it needs no blending.
    bool Opaque() const { return opaque; }

private:
    void Decode(SDL_Renderer* renderer) const;

    static inline uint64_t nextSerial = 0;
    mutable SDL_Texture* handle;
    uint64_t serial;
    std::shared_ptr<SdlTextureLife> life;
    std::optional<SDL_Color> solid;
    mutable bool opaque = false;
    mutable std::filesystem::path source; // cleared once decoded or failed
};

// True when every pixel of an RGBA32 surface has full alpha.
bool AllOpaque(const SDL_Surface* rgba)
{
    if (!rgba || rgba->format->format != SDL_PIXELFORMAT_RGBA32)
        return false;
    const auto* row = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y, row += rgba->pitch)
        for (int x = 0; x < rgba->w; ++x)
            if (row[x * 4 + 3] != 255)
                return false;
    return true;
}

// Largest side of a content texture; a damaged header asks for no more.
constexpr int MAX_CONTENT_SIDE = 8192;

// A file mapped read-only with its pages filled in one call: no copy of the
// bytes, and none of the page faults a fresh buffer of that size would take.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& file)
    {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open texture \"" + file.string() + "\"");
        struct stat info {};
        if (fstat(fd, &info) == 0 && info.st_size > 0) {
            size = size_t(info.st_size);
            void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            data = p == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(p);
        }
        close(fd);
        if (!data)
            throw std::runtime_error("cannot read texture \"" + file.string() + "\"");
    }
    ~MappedFile() { munmap(const_cast<uint8_t*>(data), size); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* Data() const { return data; }
    size_t Size() const { return size; }

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
};

void SdlTexture::Decode(SDL_Renderer* renderer) const
{
    const std::filesystem::path file = std::exchange(source, {});
    SDL_Texture* made = nullptr;
    try {
        const MappedFile bytes(file);
        int w = 0;
        int h = 0;
        if (!Qoi::ReadHeaderSize(bytes.Data(), bytes.Size(), w, h) || w != Width() || h != Height())
            throw std::runtime_error("the file changed since it was loaded");
        const bool software = life->SoftwareRenderer;
        // The software renderer's texture is plain memory: decode straight into it.
        // Elsewhere a streaming texture would keep a second copy, so upload once.
        made = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                 software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
        if (!made)
            throw std::runtime_error(SDL_GetError());
        if (software) {
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(made, nullptr, &pixels, &pitch) != 0)
                throw std::runtime_error(SDL_GetError());
            try {
                opaque =
                    Qoi::DecodeRgba(bytes.Data(), bytes.Size(), static_cast<uint8_t*>(pixels), size_t(pitch));
            } catch (...) {
                SDL_UnlockTexture(made);
                throw;
            }
            SDL_UnlockTexture(made);
        } else {
            std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
            opaque = Qoi::DecodeRgba(bytes.Data(), bytes.Size(), rgba.data(), size_t(w) * 4);
            if (SDL_UpdateTexture(made, nullptr, rgba.data(), w * 4) != 0)
                throw std::runtime_error(SDL_GetError());
        }
        SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
        handle = made;
    } catch (const std::exception& e) {
        if (made)
            SDL_DestroyTexture(made);
        // Drawn as nothing from now on; the game goes on.
        std::cerr << "texture \"" << Name() << "\" cannot be decoded (" << file.string() << "): " << e.what()
                  << '\n';
    }
}

// A hint set to another value, over the environment's too, until this goes.
class HintSetAside {
public:
    HintSetAside(const char* name, const char* value) : name(name)
    {
        if (const char* old = SDL_GetHint(name))
            saved = old;
        SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
    }
    ~HintSetAside()
    {
        SDL_ResetHint(name); // back to the environment's value
        if (Current() == saved)
            return;
        const char* value = saved ? saved->c_str() : nullptr;
        if (!SDL_SetHint(name, value)) // a value that overrode the environment's
            SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
    }
    HintSetAside(const HintSetAside&) = delete;
    HintSetAside& operator=(const HintSetAside&) = delete;

private:
    std::optional<std::string> Current() const
    {
        const char* value = SDL_GetHint(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    const char* name;
    std::optional<std::string> saved;
};

// An OpenGL renderer whose GL draws on the CPU (Mesa's llvmpipe under Xvfb
// or in a virtual machine): it redraws and sends the whole window at every
// present, where SDL's own software renderer sends only what changed.
bool RasterisesOnTheCpu(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || !SDL_GL_GetCurrentContext())
        return false;
    const std::string driver = info.name;
    if (driver != "opengl" && driver != "opengles2" && driver != "opengles")
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const unsigned char* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
    if (!name)
        return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (text.find(cpu) != std::string::npos)
            return true;
    return false;
}

std::string RendererSummary(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return "unknown";
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(info.flags));
    return std::string(info.name ? info.name : "unnamed") + " (flags " + flags + ")";
}

// The driver the player names is taken as named (SDL looks at the hint before
// the flags). Otherwise an accelerated renderer, unless its GL draws on the
// CPU: then SDL's software renderer on the window's own pixels, which the
// partial redraw updates only where a frame changed, and the accelerated one
// again where the video back end has no window pixels to give.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window, const SdlRendererFactory& factory)
{
    constexpr Uint32 ACCELERATED = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    const auto make = factory.Create ? factory.Create : decltype(factory.Create)(SDL_CreateRenderer);
    const auto onTheCpu =
        factory.DrawsOnTheCpu ? factory.DrawsOnTheCpu : decltype(factory.DrawsOnTheCpu)(RasterisesOnTheCpu);
    std::string notes;
    const char* hinted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const std::string named = hinted ? hinted : "";
    const bool namedSoftware = SDL_strcasecmp(named.c_str(), "software") == 0;
    if (!named.empty() && !namedSoftware) {
        const std::string asked = "SDL_RENDER_DRIVER=" + LoggableText(named);
        if (SDL_Renderer* made = make(window, -1, ACCELERATED)) {
            Log::Write("window renderer: " + RendererSummary(made) + ", for " + asked);
            return made;
        }
        notes = "; " + asked + " could not be made: " + SDL_GetError();
    }
    // Else SDL would answer every request with the named driver again.
    const HintSetAside noDriver(SDL_HINT_RENDER_DRIVER, "");
    std::string acceleratedError;
    if (!namedSoftware) {
        SDL_Renderer* made = make(window, -1, ACCELERATED);
        if (made && !onTheCpu(made)) {
            Log::Write("window renderer: " + RendererSummary(made) + notes);
            return made;
        }
        if (made) {
            notes += "; " + RendererSummary(made) + " draws on the CPU";
            SDL_DestroyRenderer(made); // a window has one renderer at a time
        } else {
            acceleratedError = SDL_GetError();
        }
    }
    std::string softwareError;
    {
        // The window's own pixels, not a GL texture showing them.
        const HintSetAside windowPixels(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Renderer* made = make(window, -1, SDL_RENDERER_SOFTWARE)) {
            Log::Write("window renderer: " + RendererSummary(made) + notes);
            return made;
        }
        softwareError = SDL_GetError();
    }
    // No window pixels: the GL that draws on the CPU still draws.
    SDL_Renderer* made = acceleratedError.empty() ? make(window, -1, ACCELERATED) : nullptr;
    if (!made) {
        if (acceleratedError.empty())
            acceleratedError = SDL_GetError();
        throw std::runtime_error("cannot create a renderer for the window: the software renderer: " +
                                 softwareError + "; an accelerated one: " + acceleratedError);
    }
    Log::Write("window renderer: " + RendererSummary(made) + notes +
               "; the software renderer could not be made: " + softwareError);
    return made;
}

void SetRenderHints()
{
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
}

// Premultiplied channel back to straight alpha.
uint8_t Unpremultiply(uint8_t c, uint8_t a)
{
    if (a == 255)
        return c; // opaque: most texels, and no division
    if (a == 0)
        return 0;
    if (c >= a)
        return 255;
    return static_cast<uint8_t>((c * 255 + a / 2) / a);
}

SDL_Color StraightTint(Color c, BlendState blend)
{
    if (blend == BlendState::Opaque)
        return {c.R, c.G, c.B, 255};
    return {Unpremultiply(c.R, c.A), Unpremultiply(c.G, c.A), Unpremultiply(c.B, c.A), c.A};
}

SDL_BlendMode ToSdl(BlendState blend)
{
    switch (blend) {
    case BlendState::Additive:
        return SDL_BLENDMODE_ADD;
    case BlendState::Opaque:
        return SDL_BLENDMODE_NONE;
    case BlendState::AlphaBlend:
        break;
    }
    return SDL_BLENDMODE_BLEND;
}

SDL_FRect ToFRect(const Rectangle& r)
{
    return {static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.Width),
            static_cast<float>(r.Height)};
}

// Cuts an axis-aligned copy to the clip: dst becomes the visible part and src
// the whole texels under it (a partly visible edge texel is squeezed into the
// visible part). False when nothing is visible.
bool ClipAxisAligned(const Rectangle& clip, const Rectangle& src, bool flipH, bool flipV, SDL_FRect& dst,
                     SDL_Rect& srcRect)
{
    float x0 = std::max(dst.x, static_cast<float>(clip.X));
    float y0 = std::max(dst.y, static_cast<float>(clip.Y));
    float x1 = std::min(dst.x + dst.w, static_cast<float>(clip.Right()));
    float y1 = std::min(dst.y + dst.h, static_cast<float>(clip.Bottom()));
    if (x1 <= x0 || y1 <= y0)
        return false;
    if (x0 == dst.x && y0 == dst.y && x1 == dst.x + dst.w && y1 == dst.y + dst.h)
        return true;
    // Texel span of [a, b) along one axis, mirrored when flipped.
    auto span = [](float a, float b, float start, float size, int srcStart, int srcSize, bool flipped,
                   int& outStart, int& outSize) {
        float perTexel = size / srcSize;
        float u0 = (a - start) / perTexel;
        float u1 = (b - start) / perTexel;
        if (flipped) {
            float m0 = srcSize - u1;
            u1 = srcSize - u0;
            u0 = m0;
        }
        int first = std::clamp(static_cast<int>(std::floor(u0 + 1e-3f)), 0, srcSize - 1);
        int last = std::clamp(static_cast<int>(std::ceil(u1 - 1e-3f)), first + 1, srcSize);
        outStart = srcStart + first;
        outSize = last - first;
    };
    span(x0, x1, dst.x, dst.w, src.X, src.Width, flipH, srcRect.x, srcRect.w);
    span(y0, y1, dst.y, dst.h, src.Y, src.Height, flipV, srcRect.y, srcRect.h);
    dst = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// The 32-bit format without alpha that has the channels where `format` has
// them; SDL_PIXELFORMAT_UNKNOWN when there is none.
Uint32 WithoutAlpha(Uint32 format)
{
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (format == SDL_PIXELFORMAT_UNKNOWN || !SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a) ||
        bpp != 32)
        return SDL_PIXELFORMAT_UNKNOWN;
    return SDL_MasksToPixelFormatEnum(32, r, g, b, 0);
}

// Up to `size` leading bytes of the file (0 when it cannot be opened) and its size.
size_t ReadFileStart(const std::filesystem::path& file, uint8_t* out, size_t size, std::uintmax_t& fileSize)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return 0;
    in.read(reinterpret_cast<char*>(out), std::streamsize(size));
    const auto got = size_t(in.gcount());
    std::error_code ec;
    fileSize = std::filesystem::file_size(file, ec);
    return ec ? 0 : got;
}

// A surface in SDL_PIXELFORMAT_RGBA32, or the step that failed and why.
struct DecodedImage {
    SDL_Surface* Surface = nullptr;
    std::string FailedStep; // "load" or "convert"
    std::string Error;
};

DecodedImage DecodeFile(const std::filesystem::path& png)
{
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    if (!images)
        return {nullptr, "load", SdlImageLibrary::Error()};
    SDL_Surface* loaded = images->Load(png.string().c_str());
    if (!loaded)
        return {nullptr, "load", SDL_GetError()};
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32)
        return {loaded, {}, {}}; // already what the texture takes: no second copy
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return {nullptr, "convert", SDL_GetError()};
    return {rgba, {}, {}};
}

} // namespace

bool operator==(const SdlDrawCommand& a, const SdlDrawCommand& b)
{
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (a.Kind != b.Kind || a.TextureSerial != b.TextureSerial || a.Tint.r != b.Tint.r ||
        a.Tint.g != b.Tint.g || a.Tint.b != b.Tint.b || a.Tint.a != b.Tint.a || a.Blend != b.Blend ||
        a.Clipped != b.Clipped || (a.Clipped && !same(a.Clip, b.Clip)))
        return false;
    switch (a.Kind) {
    case SdlDrawCommand::Clear:
        return true;
    case SdlDrawCommand::Copy:
        return same(a.Src, b.Src) && same(a.Dst, b.Dst) && a.Angle == b.Angle && a.Flip == b.Flip;
    case SdlDrawCommand::Fill:
        return same(a.Dst, b.Dst);
    case SdlDrawCommand::Geometry:
        for (int i = 0; i < 4; ++i) {
            const SDL_Vertex& u = a.Vertices[i];
            const SDL_Vertex& v = b.Vertices[i];
            if (u.position.x != v.position.x || u.position.y != v.position.y ||
                u.tex_coord.x != v.tex_coord.x || u.tex_coord.y != v.tex_coord.y || u.color.r != v.color.r ||
                u.color.g != v.color.g || u.color.b != v.color.b || u.color.a != v.color.a)
                return false;
        }
        return true;
    }
    return false;
}

SdlGraphicsDevice::SdlGraphicsDevice(SDL_Window* window, const SdlRendererFactory& makeRenderer)
    : window(window), life(std::make_shared<SdlTextureLife>())
{
    if (!window)
        throw std::invalid_argument("SdlGraphicsDevice needs a window");
    SetRenderHints();
    renderer = CreateWindowRenderer(window, makeRenderer);
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(renderer, &info) == 0;
    life->SoftwareRenderer = known && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // The window surface a software renderer draws on keeps its pixels; an
    // accelerated renderer's back buffer need not, so it draws into a texture.
    retained = life->SoftwareRenderer;
    if (life->SoftwareRenderer)
        opaqueFormat = WithoutAlpha(SDL_GetWindowPixelFormat(window));
    if (!retained && known && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0) {
        int w = 0;
        int h = 0;
        if (SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
            try {
                CreateTarget(w, h);
                retained = true;
            } catch (const std::exception& e) {
                std::cerr << e.what() << "; every changed frame is drawn whole\n";
            }
        }
    }
    SetScissorRectangle({0, 0, BackBufferWidth(), BackBufferHeight()});
    SkipUnchangedFrames(true);
}

SdlGraphicsDevice::SdlGraphicsDevice(int width, int height) : life(std::make_shared<SdlTextureLife>())
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("offscreen back buffer needs a positive size");
    SetRenderHints();
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        throw std::runtime_error(std::string("cannot create an offscreen surface: ") + SDL_GetError());
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        throw std::runtime_error(std::string("cannot create a software renderer: ") + SDL_GetError());
    }
    life->SoftwareRenderer = true;
    retained = true;
    opaqueFormat = WithoutAlpha(SDL_PIXELFORMAT_RGBA32); // the back buffer's
    CreateTarget(width, height);
}

SdlGraphicsDevice::~SdlGraphicsDevice()
{
    DestroyPendingTextures();
    life->RendererAlive = false;
    if (target) {
        // Left to SDL_DestroyRenderer, a current target leaks its surface.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_DestroyTexture(target);
    }
    if (renderer)
        SDL_DestroyRenderer(renderer); // frees every other texture
    if (surface)
        SDL_FreeSurface(surface);
}

void SdlGraphicsDevice::CreateTarget(int width, int height)
{
    SDL_Texture* created =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!created || SDL_SetRenderTarget(renderer, created) != 0) {
        if (created)
            SDL_DestroyTexture(created);
        throw std::runtime_error(std::string("cannot create the offscreen back buffer: ") + SDL_GetError());
    }
    if (target)
        SDL_DestroyTexture(target);
    target = created;
    targetWidth = width;
    targetHeight = height;
    currentClip.reset();
    pendingClear.reset();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SetScissorRectangle({0, 0, width, height});
}

SDL_Texture* SdlGraphicsDevice::CreateStaticTexture(int w, int h, const void* rgba, int pitch, bool opaque)
{
    const Uint32 format =
        opaque && opaqueFormat != SDL_PIXELFORMAT_UNKNOWN ? opaqueFormat : Uint32(SDL_PIXELFORMAT_RGBA32);
    SDL_Texture* handle = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!handle)
        return nullptr;
    int failed = 0;
    if (format == SDL_PIXELFORMAT_RGBA32) {
        failed = SDL_UpdateTexture(handle, nullptr, rgba, pitch);
    } else {
        std::vector<uint32_t> converted(static_cast<size_t>(w) * static_cast<size_t>(h));
        failed =
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, pitch, format, converted.data(), w * 4);
        if (failed == 0)
            failed = SDL_UpdateTexture(handle, nullptr, converted.data(), w * 4);
    }
    if (failed != 0) {
        SDL_DestroyTexture(handle);
        return nullptr;
    }
    SDL_SetTextureBlendMode(handle, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(handle, SDL_ScaleModeLinear);
    return handle;
}

std::shared_ptr<Texture2D> SdlGraphicsDevice::UploadSurface(SDL_Surface* rgba, const std::string& what,
                                                            std::string name)
{
    const int w = rgba->w;
    const int h = rgba->h;
    const bool opaque = AllOpaque(rgba);
    SDL_Texture* handle = nullptr;
    if (SDL_LockSurface(rgba) == 0) {
        handle = CreateStaticTexture(w, h, rgba->pixels, rgba->pitch, opaque);
        SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    if (!handle)
        throw std::runtime_error("cannot create texture \"" + what + "\": " + SDL_GetError());
    return std::make_shared<SdlTexture>(handle, w, h, std::move(name), life, std::nullopt, opaque);
}

std::shared_ptr<Texture2D> SdlGraphicsDevice::LoadTextureFile(const std::filesystem::path& png,
                                                              std::string name)
{
    // Generated content: only the header now, the pixels when first drawn.
    uint8_t header[Qoi::HEADER_SIZE] = {};
    std::uintmax_t fileSize = 0;
    if (ReadFileStart(png, header, sizeof header, fileSize) == sizeof header &&
        std::memcmp(header, "qoif", 4) == 0) {
        int w = 0;
        int h = 0;
        if (!Qoi::ReadHeaderSize(header, sizeof header, w, h) || w > MAX_CONTENT_SIDE ||
            h > MAX_CONTENT_SIDE || fileSize < Qoi::HEADER_SIZE + Qoi::END_MARKER_SIZE)
            throw std::runtime_error("cannot load texture \"" + png.string() + "\": a damaged QOI file");
        return std::make_shared<SdlTexture>(png, w, h, std::move(name), life);
    }
    DecodedImage image = DecodeFile(png);
    if (!image.Surface)
        throw std::runtime_error("cannot " + image.FailedStep + " texture \"" + png.string() +
                                 "\": " + image.Error);
    return UploadSurface(image.Surface, png.string(), std::move(name));
}

std::shared_ptr<Texture2D> SdlGraphicsDevice::LoadTextureFromMemory(const std::vector<uint8_t>& bytes,
                                                                    std::string name)
{
    if (bytes.empty())
        throw std::runtime_error("cannot decode image \"" + name + "\": no data");
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    if (!images)
        throw std::runtime_error("cannot decode image \"" + name + "\": " + SdlImageLibrary::Error());
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? images->Load_RW(rw, 1) : nullptr;
    if (!loaded)
        throw std::runtime_error("cannot decode image \"" + name + "\": " + SDL_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        throw std::runtime_error("cannot convert image \"" + name + "\": " + SDL_GetError());
    const std::string what = name;
    return UploadSurface(rgba, what, std::move(name));
}

std::shared_ptr<Texture2D> SdlGraphicsDevice::CreateTexture(int w, int h, const std::vector<uint32_t>& pixels,
                                                            std::string name)
{
    if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        throw std::invalid_argument("texture \"" + name + "\": pixel count does not match its size");
    std::vector<uint8_t> straight(pixels.size() * 4);
    bool opaque = true;
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint32_t p = pixels[i];
        auto r = static_cast<uint8_t>(p);
        auto g = static_cast<uint8_t>(p >> 8);
        auto b = static_cast<uint8_t>(p >> 16);
        auto a = static_cast<uint8_t>(p >> 24);
        straight[i * 4 + 0] = Unpremultiply(r, a);
        straight[i * 4 + 1] = Unpremultiply(g, a);
        straight[i * 4 + 2] = Unpremultiply(b, a);
        straight[i * 4 + 3] = a;
        opaque = opaque && a == 255;
    }
    SDL_Texture* handle = CreateStaticTexture(w, h, straight.data(), w * 4, opaque);
    if (!handle)
        throw std::runtime_error("cannot create texture \"" + name + "\": " + SDL_GetError());
    std::optional<SDL_Color> solid;
    if (pixels.size() == 1)
        solid = SDL_Color{straight[0], straight[1], straight[2], straight[3]};
    return std::make_shared<SdlTexture>(handle, w, h, std::move(name), life, solid, opaque);
}

std::shared_ptr<Texture2D> SdlGraphicsDevice::CopyTextureRegion(const Texture2D& source, Rectangle sourceRect,
                                                                std::string name)
{
    const auto* src = dynamic_cast<const SdlTexture*>(&source);
    if (!src)
        throw std::invalid_argument("texture \"" + name + "\": the source is not this device's");
    if (sourceRect.Width <= 0 || sourceRect.Height <= 0)
        throw std::invalid_argument("texture \"" + name + "\": empty region");
    SDL_Texture* sourceHandle = src->Handle(renderer);
    if (!sourceHandle)
        throw std::runtime_error("texture \"" + name + "\": the source could not be decoded");
    SDL_Texture* handle = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                            sourceRect.Width, sourceRect.Height);
    if (!handle)
        throw std::runtime_error("cannot create texture \"" + name + "\": " + SDL_GetError());
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(renderer, &oldClip);
    SDL_bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_SetRenderTarget(renderer, handle);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    // Copied, not blended: the tile keeps the sheet's own pixels and alpha.
    SDL_BlendMode mode;
    SDL_GetTextureBlendMode(sourceHandle, &mode);
    SDL_SetTextureBlendMode(sourceHandle, SDL_BLENDMODE_NONE);
    Uint8 r, g, b, a;
    SDL_GetTextureColorMod(sourceHandle, &r, &g, &b);
    SDL_GetTextureAlphaMod(sourceHandle, &a);
    SDL_SetTextureColorMod(sourceHandle, 255, 255, 255);
    SDL_SetTextureAlphaMod(sourceHandle, 255);
    // Only the part of the region that lies on the sheet.
    SDL_Rect s{sourceRect.X, sourceRect.Y, sourceRect.Width, sourceRect.Height};
    SDL_Rect whole{0, 0, source.Width(), source.Height()};
    SDL_Rect on;
    if (SDL_IntersectRect(&s, &whole, &on)) {
        SDL_Rect d{on.x - s.x, on.y - s.y, on.w, on.h};
        SDL_RenderCopy(renderer, sourceHandle, &on, &d);
    }
    SDL_SetTextureBlendMode(sourceHandle, mode);
    SDL_SetTextureColorMod(sourceHandle, r, g, b);
    SDL_SetTextureAlphaMod(sourceHandle, a);
    SDL_SetRenderTarget(renderer, previous);
    if (clipped)
        SDL_RenderSetClipRect(renderer, &oldClip);
    SDL_SetTextureBlendMode(handle, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(handle, SDL_ScaleModeLinear);
    return std::make_shared<SdlTexture>(handle, sourceRect.Width, sourceRect.Height, std::move(name), life);
}

void SdlGraphicsDevice::Clear(Color color)
{
    SdlDrawCommand command;
    command.Kind = SdlDrawCommand::Clear;
    command.Tint = StraightTint(color, BlendState::AlphaBlend);
    Submit(command);
}

void SdlGraphicsDevice::Submit(const SdlDrawCommand& command)
{
    if (skipUnchanged)
        frame.push_back(command);
    else
        Execute(command);
}

bool SdlGraphicsDevice::CoversBackBuffer(const SdlDrawCommand& c) const
{
    // A copy without blending sets every pixel it covers, whatever it holds.
    if (c.Kind != SdlDrawCommand::Copy || c.Blend != SDL_BLENDMODE_NONE || c.Angle != 0 || c.Flip != 0 ||
        c.Clipped)
        return false;
    const int x = static_cast<int>(c.Dst.x), y = static_cast<int>(c.Dst.y);
    return x <= 0 && y <= 0 && x + static_cast<int>(c.Dst.w) >= BackBufferWidth() &&
           y + static_cast<int>(c.Dst.h) >= BackBufferHeight();
}

void SdlGraphicsDevice::RunPendingClear()
{
    if (!pendingClear)
        return;
    SDL_SetRenderDrawColor(renderer, pendingClear->r, pendingClear->g, pendingClear->b, pendingClear->a);
    if (redrawClip) {
        // SDL_RenderClear ignores the clip.
        ApplyClip(std::nullopt);
        const SDL_Rect r{redrawClip->X, redrawClip->Y, redrawClip->Width, redrawClip->Height};
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer, &r);
    } else {
        SDL_RenderClear(renderer);
    }
    pendingClear.reset();
}

void SdlGraphicsDevice::Execute(const SdlDrawCommand& c)
{
    if (c.Kind == SdlDrawCommand::Clear) {
        // Held until something is drawn: a frame that starts with a picture
        // covering the whole back buffer (a screen's background) needs none.
        pendingClear = c.Tint;
        return;
    }
    if (pendingClear && !CoversBackBuffer(c))
        RunPendingClear();
    pendingClear.reset();
    if (!ApplyClip(c.Clipped ? std::optional<Rectangle>(Rectangle{c.Clip.x, c.Clip.y, c.Clip.w, c.Clip.h})
                             : std::nullopt))
        return;
    if (c.Kind == SdlDrawCommand::Fill) {
        FillSolid(c);
        return;
    }
    if (c.Kind == SdlDrawCommand::Copy && c.Angle == 0 && c.Flip == 0) {
        if (SDL_Texture* copy = Stretched(c)) {
            SDL_SetTextureColorMod(copy, c.Tint.r, c.Tint.g, c.Tint.b);
            SDL_SetTextureAlphaMod(copy, c.Tint.a);
            SDL_SetTextureBlendMode(copy, c.Blend);
            SDL_RenderCopyF(renderer, copy, nullptr, &c.Dst);
            return;
        }
    }
    SDL_SetTextureColorMod(c.Handle, c.Tint.r, c.Tint.g, c.Tint.b);
    SDL_SetTextureAlphaMod(c.Handle, c.Tint.a);
    SDL_SetTextureBlendMode(c.Handle, c.Blend);
    if (c.Kind == SdlDrawCommand::Geometry) {
        static const int INDICES[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, c.Handle, c.Vertices, 4, INDICES, 6);
    } else if (c.Angle == 0 && c.Flip == 0) {
        SDL_RenderCopyF(renderer, c.Handle, &c.Src, &c.Dst);
    } else {
        SDL_RenderCopyExF(renderer, c.Handle, &c.Src, &c.Dst, c.Angle, nullptr,
                          static_cast<SDL_RendererFlip>(c.Flip));
    }
}

bool SdlGraphicsDevice::CopiedFromStretched(const SDL_Rect& src, const SDL_FRect& dst) const
{
    // The sizes SDL's software renderer draws a copy at.
    const int w = static_cast<int>(dst.w);
    const int h = static_cast<int>(dst.h);
    return life->SoftwareRenderer && (w != src.w || h != src.h) && w > 0 && h > 0 && w * h >= 64 * 64;
}

bool SdlGraphicsDevice::CutScaledByClip(const SdlDrawCommand& c) const
{
    // SDL's software renderer cuts a scaled copy to the clip in whole texels
    // and stretches what is left over the visible part: not the pixels the
    // whole copy has there. DrawQuad cuts to its scissors itself; this is the
    // area a partial redraw clips to.
    if (!life->SoftwareRenderer || !redrawClip || !currentClip)
        return false;
    const int w = static_cast<int>(c.Dst.w), h = static_cast<int>(c.Dst.h);
    if (w <= 0 || h <= 0 || (w == c.Src.w && h == c.Src.h))
        return false;
    const Rectangle& clip = *currentClip;
    return c.Dst.x < clip.X || c.Dst.y < clip.Y || c.Dst.x + c.Dst.w > clip.Right() ||
           c.Dst.y + c.Dst.h > clip.Bottom();
}

SDL_Texture* SdlGraphicsDevice::Stretched(const SdlDrawCommand& c)
{
    // Also a small copy the clip cuts: its stretched copy is cut exactly.
    if (!CopiedFromStretched(c.Src, c.Dst) && !CutScaledByClip(c))
        return nullptr;
    const int w = static_cast<int>(c.Dst.w);
    const int h = static_cast<int>(c.Dst.h);
    ++stretchUses;
    for (StretchedCopy& copy : stretched) {
        if (copy.Serial == c.TextureSerial && copy.Width == w && copy.Height == h &&
            SDL_RectEquals(&copy.Src, &c.Src)) {
            copy.LastUse = stretchUses;
            return copy.Handle;
        }
    }
    // An opaque picture's copy stays in its format, which SDL blends as fast.
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    SDL_QueryTexture(c.Handle, &format, nullptr, nullptr, nullptr);
    if (format == SDL_PIXELFORMAT_UNKNOWN || format != opaqueFormat)
        format = SDL_PIXELFORMAT_RGBA32;
    SDL_Texture* made = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!made)
        return nullptr; // drawn scaled as before
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(renderer, &oldClip);
    const SDL_bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_SetRenderTarget(renderer, made);
    SDL_RenderSetClipRect(renderer, nullptr);
    // The texels themselves, stretched as SDL stretches them before it blends.
    SDL_SetTextureBlendMode(c.Handle, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(c.Handle, 255, 255, 255);
    SDL_SetTextureAlphaMod(c.Handle, 255);
    SDL_RenderCopy(renderer, c.Handle, &c.Src, nullptr);
    SDL_SetRenderTarget(renderer, previous);
    if (clipped)
        SDL_RenderSetClipRect(renderer, &oldClip);
    else
        SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
    if (stretched.size() >= MAX_STRETCHED_COPIES) {
        auto oldest = std::min_element(stretched.begin(), stretched.end(),
                                       [](const auto& a, const auto& b) { return a.LastUse < b.LastUse; });
        SDL_DestroyTexture(oldest->Handle);
        stretched.erase(oldest);
    }
    stretched.push_back({c.TextureSerial, c.Src, w, h, made, stretchUses});
    return made;
}

// The format without alpha that has the channels where the current target
// has them; 0 when there is none.
Uint32 SdlGraphicsDevice::OpaqueTargetFormat() const
{
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (SDL_Texture* current = SDL_GetRenderTarget(renderer))
        SDL_QueryTexture(current, &format, nullptr, nullptr, nullptr);
    else if (window)
        format = SDL_GetWindowPixelFormat(window);
    return WithoutAlpha(format);
}

namespace {

// Whether SDL's software blend of the colour, as a fill or as a copy of a
// texture of it without alpha (a wash), leaves every pixel of a target in
// `format` as it was: tried on each 8-bit value in every channel at once,
// in one run (the blitters' wide loops) and pixel by pixel (their tails).
bool BlendChangesNothing(Uint32 format, SDL_Color tint, bool wash)
{
    constexpr int N = 256;
    SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, N, 2, 32, format);
    if (!probe)
        return false;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(probe);
    SDL_Texture* texture = nullptr;
    const Uint32 washFormat = WithoutAlpha(format);
    if (r && wash && washFormat != SDL_PIXELFORMAT_UNKNOWN) {
        texture = SDL_CreateTexture(r, washFormat, SDL_TEXTUREACCESS_STATIC, N, 1);
        SDL_PixelFormat* pf = SDL_AllocFormat(washFormat);
        if (texture && pf) {
            const std::vector<uint32_t> pixels(N, SDL_MapRGB(pf, tint.r, tint.g, tint.b));
            SDL_UpdateTexture(texture, nullptr, pixels.data(), N * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(texture, tint.a);
        }
        if (pf)
            SDL_FreeFormat(pf);
    }
    bool unchanged = r && (!wash || texture);
    if (unchanged) {
        auto* px = static_cast<uint32_t*>(probe->pixels);
        const int stride = probe->pitch / 4;
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < N; ++i)
                px[y * stride + i] =
                    SDL_MapRGBA(probe->format, uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i));
        const std::vector<uint32_t> before(px, px + stride * 2);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, tint.r, tint.g, tint.b, tint.a);
        auto blend = [&](const SDL_Rect& area) {
            if (texture) {
                const SDL_Rect src{0, 0, area.w, area.h};
                SDL_RenderCopy(r, texture, &src, &area);
            } else {
                SDL_RenderFillRect(r, &area);
            }
        };
        const SDL_Rect run{0, 0, N, 1};
        blend(run);
        for (int i = 0; i < N; ++i)
            blend(SDL_Rect{i, 1, 1, 1});
        SDL_RenderFlush(r);
        unchanged = std::equal(before.begin(), before.end(), px);
    }
    if (texture)
        SDL_DestroyTexture(texture);
    if (r)
        SDL_DestroyRenderer(r);
    SDL_FreeSurface(probe);
    return unchanged;
}

} // namespace

bool SdlGraphicsDevice::FillChangesNothing(const SDL_Color& tint, bool wash)
{
    // Only the faintest fills can round away; the rest are drawn without asking.
    constexpr int FAINTEST = 8;
    if (tint.a >= FAINTEST)
        return false;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (SDL_Texture* current = SDL_GetRenderTarget(renderer))
        SDL_QueryTexture(current, &format, nullptr, nullptr, nullptr);
    else if (window)
        format = SDL_GetWindowPixelFormat(window);
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return false;
    for (const InvisibleFill& known : invisibleFills)
        if (known.Format == format && known.Wash == wash && known.Tint.r == tint.r &&
            known.Tint.g == tint.g && known.Tint.b == tint.b && known.Tint.a == tint.a)
            return known.ChangesNothing;
    if (invisibleFills.size() >= 64)
        invisibleFills.clear();
    const bool nothing = BlendChangesNothing(format, tint, wash);
    invisibleFills.push_back({format, tint, wash, nothing});
    return nothing;
}

void SdlGraphicsDevice::FillSolid(const SdlDrawCommand& c)
{
    const int w = static_cast<int>(c.Dst.w), h = static_cast<int>(c.Dst.h);
    // SDL's software fill blends pixel by pixel in plain C. A copy of a texture
    // without alpha, in the target's channel order, at a constant alpha takes
    // its fastest blend: several times quicker over the window-sized dimming
    // behind a dialog.
    const bool washed =
        life->SoftwareRenderer && c.Blend == SDL_BLENDMODE_BLEND && c.Tint.a < 255 && w * h >= 256 * 256;
    // A fill that rounds away everywhere (a control's near-invisible
    // background, there to take the pointer) costs a blend of every pixel.
    if (life->SoftwareRenderer && c.Blend == SDL_BLENDMODE_BLEND && FillChangesNothing(c.Tint, washed))
        return;
    if (washed) {
        const SDL_Color& t = c.Tint;
        const Uint32 format = OpaqueTargetFormat();
        if (format != SDL_PIXELFORMAT_UNKNOWN &&
            (!wash || washWidth != w || washHeight != h || washFormat != format || washColor.r != t.r ||
             washColor.g != t.g || washColor.b != t.b)) {
            if (!wash || washWidth != w || washHeight != h || washFormat != format) {
                if (wash)
                    SDL_DestroyTexture(wash);
                wash = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
                washWidth = w;
                washHeight = h;
                washFormat = format;
            }
            // Kept between fills: only the alpha changes as a dimming fades in.
            SDL_PixelFormat* pf = SDL_AllocFormat(format);
            const bool mapped = pf != nullptr;
            const uint32_t pixel = mapped ? SDL_MapRGB(pf, t.r, t.g, t.b) : 0;
            if (mapped)
                SDL_FreeFormat(pf);
            const std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
            if (wash && mapped && SDL_UpdateTexture(wash, nullptr, pixels.data(), w * 4) == 0) {
                SDL_SetTextureBlendMode(wash, SDL_BLENDMODE_BLEND);
                SDL_SetTextureColorMod(wash, 255, 255, 255);
                washColor = t;
            } else if (wash) {
                SDL_DestroyTexture(wash);
                wash = nullptr;
            }
        }
        if (wash && format == washFormat) {
            SDL_SetTextureAlphaMod(wash, t.a);
            const SDL_Rect dst{static_cast<int>(c.Dst.x), static_cast<int>(c.Dst.y), w, h};
            SDL_RenderCopy(renderer, wash, nullptr, &dst);
            return;
        }
    }
    SDL_SetRenderDrawBlendMode(renderer, c.Blend);
    SDL_SetRenderDrawColor(renderer, c.Tint.r, c.Tint.g, c.Tint.b, c.Tint.a);
    SDL_RenderFillRectF(renderer, &c.Dst);
}

void SdlGraphicsDevice::SkipUnchangedFrames(bool on)
{
    if (on == skipUnchanged)
        return;
    for (const auto& command : frame)
        Execute(command); // what was drawn so far still lands
    frame.clear();
    lastPresented.clear();
    skipUnchanged = on;
    life->DeferDestroy = on;
    if (!on)
        DestroyPendingTextures();
}

void SdlGraphicsDevice::DestroyPendingTextures()
{
    for (SDL_Texture* handle : life->PendingDestroy)
        SDL_DestroyTexture(handle);
    life->PendingDestroy.clear();
}

bool SdlGraphicsDevice::ApplyClip(const std::optional<Rectangle>& scissor)
{
    std::optional<Rectangle> clip = scissor;
    if (redrawClip)
        clip = clip ? Rectangle::Intersect(*clip, *redrawClip) : *redrawClip;
    if (clip && clip->IsEmpty())
        return false; // SDL would treat an empty clip as none
    if (clip == currentClip)
        return true;
    currentClip = clip;
    if (clip) {
        SDL_Rect r{clip->X, clip->Y, clip->Width, clip->Height};
        SDL_RenderSetClipRect(renderer, &r);
    } else {
        SDL_RenderSetClipRect(renderer, nullptr);
    }
    return true;
}

double SdlGraphicsDevice::SnapQuarterTurn(double degrees)
{
    const double turns = std::round(degrees / 90.0);
    if (std::fabs(degrees - turns * 90.0) >= QUARTER_TURN_SNAP_DEGREES)
        return degrees;
    // Back into (-180, 180], and never a negative zero.
    double snapped = std::fmod(turns * 90.0, 360.0);
    if (snapped > 180.0)
        snapped -= 360.0;
    else if (snapped <= -180.0)
        snapped += 360.0;
    return snapped == 0 ? 0.0 : snapped;
}

void SdlGraphicsDevice::DrawQuad(const SpriteQuad& quad)
{
    if (!quad.Texture)
        return;
    auto* texture = dynamic_cast<const SdlTexture*>(quad.Texture);
    if (!texture)
        throw std::invalid_argument("texture \"" + quad.Texture->Name() + "\" belongs to another device");
    Rectangle src = QuadSource(quad);
    if (src.Width <= 0 || src.Height <= 0)
        return;
    const Color& t = quad.Tint;
    if (quad.Blend == BlendState::AlphaBlend && (t.R > t.A || t.G > t.A || t.B > t.A)) {
        // A tint brighter than its alpha (white at alpha 135 over a pressed button)
        // brightens under premultiplied blending. SDL's straight-alpha blend cannot
        // say that in one copy: blend the part up to the alpha, add the rest.
        SpriteQuad blended = quad;
        blended.Tint = Color(std::min(t.R, t.A), std::min(t.G, t.A), std::min(t.B, t.A), t.A);
        SpriteQuad added = quad;
        added.Blend = BlendState::Additive;
        added.Tint = Color(t.R - blended.Tint.R, t.G - blended.Tint.G, t.B - blended.Tint.B, 255);
        DrawQuad(blended);
        DrawQuad(added);
        return;
    }
    if (quad.Blend != BlendState::Opaque && quad.Tint.A == 0)
        return;

    std::optional<Rectangle> clip;
    if (quad.Scissor) {
        clip = Rectangle::Intersect(*quad.Scissor, {0, 0, BackBufferWidth(), BackBufferHeight()});
        if (clip->IsEmpty())
            return; // SDL would treat an empty clip as none
    }

    // The quad's local texel space to back-buffer pixels: F(p) = base + p.x*j1 + p.y*j2.
    const Matrix& m = quad.Transform;
    auto linear = [&m](float x, float y) { return Vector2(x * m.M11 + y * m.M21, x * m.M12 + y * m.M22); };
    float c = std::cos(quad.Rotation);
    float s = std::sin(quad.Rotation);
    Vector2 j1 = linear(c * quad.Scale.X, s * quad.Scale.X);
    Vector2 j2 = linear(-s * quad.Scale.Y, c * quad.Scale.Y);
    Vector2 base = Transform(quad.Position, m) - j1 * quad.Origin.X - j2 * quad.Origin.Y;
    float len1 = j1.Length();
    float len2 = j2.Length();
    if (len1 < 1e-6f || len2 < 1e-6f)
        return;

    SdlDrawCommand command;
    command.Kind = SdlDrawCommand::Copy;
    command.Handle = texture->Handle(renderer);
    if (!command.Handle)
        return; // its file could not be decoded
    command.TextureSerial = texture->Serial();
    command.Tint = StraightTint(quad.Tint, quad.Blend);
    command.Blend = ToSdl(quad.Blend);
    auto clipTo = [&command](const std::optional<Rectangle>& r) {
        command.Clipped = r.has_value();
        if (r)
            command.Clip = {r->X, r->Y, r->Width, r->Height};
    };

    float w = static_cast<float>(src.Width);
    float h = static_cast<float>(src.Height);
    bool flipH = (quad.Effects & SpriteEffects::FlipHorizontally) != 0;
    bool flipV = (quad.Effects & SpriteEffects::FlipVertically) != 0;
    float dot = j1.X * j2.X + j1.Y * j2.Y;
    SDL_Rect srcRect{src.X, src.Y, src.Width, src.Height};

    bool orthogonal = std::fabs(dot) <= 1e-4f * len1 * len2;
    if (orthogonal) {
        // Scale, rotation and translation (a reflection is a vertical flip).
        float det = j1.X * j2.Y - j1.Y * j2.X;
        if (det < 0)
            flipV = !flipV;
        Vector2 center = base + j1 * (w / 2) + j2 * (h / 2);
        float dw = len1 * w;
        float dh = len2 * h;
        SDL_FRect dst{center.X - dw / 2, center.Y - dh / 2, dw, dh};
        double angle = SnapQuarterTurn(std::atan2(j1.Y, j1.X) * 180.0 / std::numbers::pi);
        if (std::fabs(angle) == 180.0) {
            // A half turn about the centre is both flips: the software renderer
            // copies that far faster than it rotates.
            flipH = !flipH;
            flipV = !flipV;
            angle = 0;
        }
        command.Flip = (flipH ? SDL_FLIP_HORIZONTAL : 0) | (flipV ? SDL_FLIP_VERTICAL : 0);
        if (angle == 0) {
            if (!texture->Solid() && command.Flip == 0 && CopiedFromStretched(srcRect, dst)) {
                // Drawn unscaled from its stretched copy, which the clip cuts exactly.
                const SDL_FRect area = clip ? ToFRect(*clip) : dst;
                if (!SDL_HasIntersectionF(&dst, &area))
                    return;
                clipTo(clip);
            } else {
                if (clip && !ClipAxisAligned(*clip, src, flipH, flipV, dst, srcRect))
                    return;
                // Clipped here: the software renderer would cut a stretched copy in whole
                // texels, so a magnified texel at the clip edge would vanish.
                clipTo(std::nullopt);
            }
            // An opaque texture at full alpha: the software renderer copies rows
            // where it would blend every pixel, the same result.
            if (texture->Opaque() && command.Flip == 0 && command.Blend == SDL_BLENDMODE_BLEND &&
                command.Tint.a == 255)
                command.Blend = SDL_BLENDMODE_NONE;
            // One texel stretched (the dimming behind a dialog, panels) is a plain
            // fill: the software renderer blends a stretched copy pixel by pixel
            // through its slowest path, about ten times the time of a fill.
            if (texture->Solid() && dst.w >= 1 && dst.h >= 1) {
                const SDL_Color texel = *texture->Solid();
                auto mod = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
                command.Kind = SdlDrawCommand::Fill;
                command.Handle = nullptr;
                command.TextureSerial = 0;
                command.Tint = {mod(texel.r, command.Tint.r), mod(texel.g, command.Tint.g),
                                mod(texel.b, command.Tint.b), mod(texel.a, command.Tint.a)};
                command.Dst = dst;
                Submit(command);
                return;
            }
        } else {
            clipTo(clip);
        }
        command.Src = srcRect;
        command.Dst = dst;
        command.Angle = angle;
        Submit(command);
        return;
    }

    // Shear: two triangles.
    command.Kind = SdlDrawCommand::Geometry;
    clipTo(clip);
    float tw = static_cast<float>(texture->Width());
    float th = static_cast<float>(texture->Height());
    float u0 = src.X / tw;
    float u1 = (src.X + src.Width) / tw;
    float v0 = src.Y / th;
    float v1 = (src.Y + src.Height) / th;
    if (flipH)
        std::swap(u0, u1);
    if (flipV)
        std::swap(v0, v1);
    auto vertex = [&](float x, float y, float u, float v) {
        Vector2 p = base + j1 * x + j2 * y;
        return SDL_Vertex{{p.X, p.Y}, command.Tint, {u, v}};
    };
    command.Vertices[0] = vertex(0, 0, u0, v0);
    command.Vertices[1] = vertex(w, 0, u1, v0);
    command.Vertices[2] = vertex(w, h, u1, v1);
    command.Vertices[3] = vertex(0, h, u0, v1);
    Submit(command);
}

namespace {

// Where a command may set pixels, in whole back-buffer pixels with a pixel
// to spare for rounding and filtering; none for a clear (everywhere).
std::optional<Rectangle> CommandBounds(const SdlDrawCommand& c)
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    switch (c.Kind) {
    case SdlDrawCommand::Clear:
        return std::nullopt;
    case SdlDrawCommand::Fill:
    case SdlDrawCommand::Copy:
        x0 = c.Dst.x;
        y0 = c.Dst.y;
        x1 = c.Dst.x + c.Dst.w;
        y1 = c.Dst.y + c.Dst.h;
        if (c.Kind == SdlDrawCommand::Copy && c.Angle != 0) {
            // Turned about its centre: within the circle through its corners.
            const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            const float r = std::hypot(c.Dst.w, c.Dst.h) / 2;
            x0 = cx - r, y0 = cy - r, x1 = cx + r, y1 = cy + r;
        }
        break;
    case SdlDrawCommand::Geometry:
        x0 = x1 = c.Vertices[0].position.x;
        y0 = y1 = c.Vertices[0].position.y;
        for (const SDL_Vertex& v : c.Vertices) {
            x0 = std::min(x0, v.position.x);
            y0 = std::min(y0, v.position.y);
            x1 = std::max(x1, v.position.x);
            y1 = std::max(y1, v.position.y);
        }
        break;
    }
    if (!(x0 <= x1 && y0 <= y1)) // NaN
        return std::nullopt;
    constexpr float LIMIT = 1 << 24;
    const int left = static_cast<int>(std::floor(std::max(x0, -LIMIT))) - 1;
    const int top = static_cast<int>(std::floor(std::max(y0, -LIMIT))) - 1;
    const int right = static_cast<int>(std::ceil(std::min(x1, LIMIT))) + 1;
    const int bottom = static_cast<int>(std::ceil(std::min(y1, LIMIT))) + 1;
    Rectangle r{left, top, right - left, bottom - top};
    if (c.Clipped)
        r = Rectangle::Intersect(r, Rectangle{c.Clip.x, c.Clip.y, c.Clip.w, c.Clip.h});
    return r;
}

Rectangle Union(const Rectangle& a, const Rectangle& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    const int left = std::min(a.X, b.X), top = std::min(a.Y, b.Y);
    return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

} // namespace

std::optional<Rectangle> SdlGraphicsDevice::ChangedArea() const
{
    // The calls both frames share at the start and at the end draw the same
    // pixels in both; only those in between, old and new, can change any.
    const size_t n = frame.size(), m = lastPresented.size();
    size_t head = 0;
    while (head < n && head < m && frame[head] == lastPresented[head])
        ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && frame[n - 1 - tail] == lastPresented[m - 1 - tail])
        ++tail;
    Rectangle area;
    auto add = [&area](const SdlDrawCommand& c) {
        const auto bounds = CommandBounds(c);
        if (!bounds)
            return false;
        area = Union(area, *bounds);
        return true;
    };
    for (size_t i = head; i < n - tail; ++i)
        if (!add(frame[i]))
            return std::nullopt;
    for (size_t i = head; i < m - tail; ++i)
        if (!add(lastPresented[i]))
            return std::nullopt;
    const Rectangle whole{0, 0, BackBufferWidth(), BackBufferHeight()};
    area = Rectangle::Intersect(area, whole);
    // Past half the window a clipped pass saves little over a whole one.
    if (static_cast<int64_t>(area.Width) * area.Height * 2 > static_cast<int64_t>(whole.Width) * whole.Height)
        return std::nullopt;
    return area;
}

void SdlGraphicsDevice::Present()
{
    std::optional<Rectangle> changed;
    if (skipUnchanged) {
        // The picture on screen is this frame already: drawing it again would change no pixel.
        if (!redrawNeeded && frame == lastPresented) {
            frame.clear();
            ++skippedFrames;
            DestroyPendingTextures();
            return;
        }
        if (retained && !redrawNeeded)
            changed = ChangedArea();
        redrawClip = changed;
        for (const auto& command : frame) {
            const auto bounds = changed ? CommandBounds(command) : std::nullopt;
            if (!bounds || bounds->Intersects(*changed))
                Execute(command);
        }
        lastPresented.swap(frame);
        frame.clear();
        redrawNeeded = false;
    }
    RunPendingClear();
    redrawClip.reset();
    ApplyClip(std::nullopt);
    if (window && target) {
        PresentTarget();
    } else if (window && life->SoftwareRenderer && changed && !changed->IsEmpty()) {
        // The window surface is sent to the screen only where it changed.
        SDL_RenderFlush(renderer);
        const SDL_Rect r{changed->X, changed->Y, changed->Width, changed->Height};
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
    } else if (window) {
        SDL_RenderPresent(renderer);
    } else {
        SDL_RenderFlush(renderer);
    }
    ++presentedFrames;
    DestroyPendingTextures();
}

void SdlGraphicsDevice::PresentTarget()
{
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    // Pixel for pixel: no blending and no filtering to pay for.
    SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer, target, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, target);
    currentClip.reset();
    SDL_RenderSetClipRect(renderer, nullptr);
}

void SdlGraphicsDevice::Invalidate()
{
    redrawNeeded = true;
}

int SdlGraphicsDevice::BackBufferWidth() const
{
    if (!window || target)
        return targetWidth;
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return w;
}

int SdlGraphicsDevice::BackBufferHeight() const
{
    if (!window || target)
        return targetHeight;
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return h;
}

void SdlGraphicsDevice::ResizeBackBuffer(int width, int height)
{
    Invalidate();
    if (window) {
        if (target) {
            SDL_SetRenderTarget(renderer, nullptr);
            int w = 0;
            int h = 0;
            SDL_GetRendererOutputSize(renderer, &w, &h);
            try {
                if (w > 0 && h > 0 && (w != targetWidth || h != targetHeight))
                    CreateTarget(w, h);
            } catch (const std::exception& e) {
                std::cerr << e.what() << '\n'; // the old size is kept, stretched to the window
            }
            SDL_SetRenderTarget(renderer, target);
        }
        currentClip.reset();
        SDL_RenderSetClipRect(renderer, nullptr);
        SetScissorRectangle({0, 0, BackBufferWidth(), BackBufferHeight()});
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    if (width == targetWidth && height == targetHeight)
        return;
    CreateTarget(width, height);
}

SDL_Surface* SdlGraphicsDevice::ReadBackBuffer()
{
    RunPendingClear();
    SDL_RenderFlush(renderer);
    int w = BackBufferWidth();
    int h = BackBufferHeight();
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot)
        return nullptr;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) != 0) {
        SDL_FreeSurface(shot);
        return nullptr;
    }
    return shot;
}

bool SdlGraphicsDevice::SavePng(const std::filesystem::path& path)
{
    SDL_Surface* shot = ReadBackBuffer();
    if (!shot) {
        std::cerr << "cannot read the back buffer: " << SDL_GetError() << '\n';
        return false;
    }
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    bool ok = images && images->SavePNG(shot, path.string().c_str()) == 0;
    if (!ok)
        std::cerr << "cannot save \"" << path.string()
                  << "\": " << (images ? std::string(SDL_GetError()) : SdlImageLibrary::Error()) << '\n';
    SDL_FreeSurface(shot);
    return ok;
}

uint32_t SdlGraphicsDevice::ReadPixel(int x, int y)
{
    RunPendingClear();
    SDL_RenderFlush(renderer);
    uint8_t rgba[4] = {};
    SDL_Rect r{x, y, 1, 1};
    if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, rgba, 4) != 0)
        return 0;
    return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

std::vector<uint32_t> SdlGraphicsDevice::ReadPixels(Rectangle area)
{
    RunPendingClear();
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
        area.X + area.Width > BackBufferWidth() || area.Y + area.Height > BackBufferHeight())
        return {};
    SDL_RenderFlush(renderer);
    std::vector<uint32_t> pixels(static_cast<size_t>(area.Width) * area.Height);
    SDL_Rect r{area.X, area.Y, area.Width, area.Height};
    if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, pixels.data(), area.Width * 4) != 0)
        return {};
    return pixels;
}

} // namespace platform
