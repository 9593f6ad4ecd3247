#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Texture2D.h"

#include <SDL_render.h>

namespace platform {

// Shared by a device and its textures: a texture outliving the renderer skips its
// destroy; one destroyed while a frame is being gathered waits for the Present.
struct SdlTextureLife {
    bool RendererAlive = true;
    bool DeferDestroy = false;
    bool SoftwareRenderer = false; // textures are plain memory, locked and written in place
    std::vector<SDL_Texture*> PendingDestroy;
};

// A texture of SdlGraphicsDevice: an SDL texture, or a QOI file (the generated
// content) whose pixels are decoded when the texture is first drawn or copied
// and then kept for the texture's life: its file is read that once.
class SdlTexture final : public Texture2D {
public:
    SdlTexture(SDL_Texture* handle, int w, int h, std::string name, std::shared_ptr<SdlTextureLife> life,
               std::optional<SDL_Color> solid = std::nullopt, bool opaque = false);
    SdlTexture(std::filesystem::path qoi, int w, int h, std::string name,
               std::shared_ptr<SdlTextureLife> life);
    ~SdlTexture() override;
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

// Largest side of a content texture; a damaged header asks for no more.
constexpr int MAX_CONTENT_SIDE = 8192;

// True when every pixel of an RGBA32 surface has full alpha.
bool AllOpaque(const SDL_Surface* rgba);

// The 32-bit format without alpha that has the channels where `format` has
// them; SDL_PIXELFORMAT_UNKNOWN when there is none.
Uint32 WithoutAlpha(Uint32 format);

// A surface in SDL_PIXELFORMAT_RGBA32, or the step that failed and why.
struct DecodedSurface {
    SDL_Surface* Surface = nullptr;
    std::string FailedStep; // "read", "load" or "convert"
    std::string Error;
};
// A PNG (or any format SDL_image reads) from a content file, read as ContentFile reads.
DecodedSurface DecodeFile(const std::filesystem::path& png);

} // namespace platform
