#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/Math.h"
#include "platform/graphics/Texture2D.h"

namespace platform {

enum class BlendState {
    AlphaBlend, // premultiplied source over destination
    Additive,
    Opaque,
};

enum class SpriteSortMode {
    Deferred,  // queued and drawn in call order at End
    Immediate, // drawn at each Draw call
};

enum SpriteEffects {
    None = 0,
    FlipHorizontally = 1,
    FlipVertically = 2,
};

struct RasterizerState {
    bool ScissorTestEnable = false;
};

// One textured quad as the sprite batch submits it: the local quad is the
// source rectangle (or the whole texture) placed by position, origin, scale and
// rotation, then taken through Transform.
struct SpriteQuad {
    const Texture2D* Texture = nullptr;
    Matrix Transform;
    Vector2 Position;
    std::optional<Rectangle> Source;
    Color Tint = Color::White();
    float Rotation = 0;
    Vector2 Origin;
    Vector2 Scale = Vector2::One();
    SpriteEffects Effects = SpriteEffects::None;
    float Depth = 0;
    BlendState Blend = BlendState::AlphaBlend;
    std::optional<Rectangle> Scissor; // in back-buffer pixels; none = no clipping
};

// The source rectangle actually sampled: the given one, or the whole texture.
Rectangle QuadSource(const SpriteQuad& quad);

// Back-buffer positions of the quad's corners: top-left, top-right,
// bottom-right, bottom-left of the source (before flipping).
std::array<Vector2, 4> QuadCorners(const SpriteQuad& quad);

// The drawing interface the sprite batch submits to.
class GraphicsDevice {
public:
    virtual ~GraphicsDevice();

    // Throws std::runtime_error naming the file when it is missing or unreadable.
    // The texture's Name() is `name`, or the path when none is given. A QOI
    // file (the generated content) is only checked here and its pixels decoded
    // when the texture is first drawn; pixels that turn out damaged then draw
    // nothing, with a line on stderr.
    std::shared_ptr<Texture2D> LoadTexture(const std::filesystem::path& png)
    {
        return LoadTexture(png, png.generic_string());
    }
    std::shared_ptr<Texture2D> LoadTexture(const std::filesystem::path& png, std::string name)
    {
        return LoadTextureFile(png, std::move(name));
    }
    // PNG or JPEG bytes (a downloaded banner); throws std::runtime_error naming `name`.
    virtual std::shared_ptr<Texture2D> LoadTextureFromMemory(const std::vector<uint8_t>& pngOrJpeg,
                                                             std::string name) = 0;
    // w*h pixels, each 0xAABBGGRR premultiplied (Color::PackedValue); throws
    // std::invalid_argument when the sizes disagree.
    std::shared_ptr<Texture2D> CreateTexture(int w, int h, const std::vector<uint32_t>& rgbaPremultiplied,
                                             std::string name);

    // A new w x h texture (the source rectangle's size) holding that part of
    // the source copied exactly; parts outside the source stay transparent.
    // Throws std::invalid_argument for an empty rectangle.
    std::shared_ptr<Texture2D> CopyTextureRegion(const Texture2D& source, Rectangle sourceRect,
                                                 std::string name);

    virtual void Clear(Color color) = 0;
    // Kept for the sprite batch, which hands it to quads drawn with the scissor test on.
    void SetScissorRectangle(Rectangle rect) { scissor = rect; }
    Rectangle ScissorRectangle() const { return scissor; }
    virtual void DrawQuad(const SpriteQuad& quad) = 0;
    virtual void Present() = 0;
    virtual int BackBufferWidth() const = 0;
    virtual int BackBufferHeight() const = 0;
    // Offscreen: a new back buffer of the given size. A window's follows the
    // window's output size and ignores the arguments.
    virtual void ResizeBackBuffer(int width, int height) = 0;

protected:
    GraphicsDevice() = default;
    virtual std::shared_ptr<Texture2D> LoadTextureFile(const std::filesystem::path& png,
                                                       std::string name) = 0;
    // CreateTexture and CopyTextureRegion, with the sizes checked.
    virtual std::shared_ptr<Texture2D>
    MakeTexture(int w, int h, const std::vector<uint32_t>& rgbaPremultiplied, std::string name) = 0;
    virtual std::shared_ptr<Texture2D> CopyRegion(const Texture2D& source, Rectangle sourceRect,
                                                  std::string name) = 0;

private:
    Rectangle scissor;
};

} // namespace platform
