#pragma once
#include <optional>
#include <vector>

#include "platform/graphics/GraphicsDevice.h"

namespace platform {

// Queues textured quads between Begin and End and submits them to the device
// in call order, with the transform, blend and scissor given at Begin.
class SpriteBatch {
public:
    explicit SpriteBatch(GraphicsDevice& device);
    virtual ~SpriteBatch() = default;

    // Throws std::logic_error when already begun.
    void Begin(SpriteSortMode sortMode, BlendState blend, RasterizerState rasterizer,
               const Matrix& transform);
    // Deferred, AlphaBlend, no scissor, identity.
    void Begin();
    // Submits the queued quads; the scissor is read from the device now.
    // Throws std::logic_error when not begun.
    void End();
    bool IsBegun() const { return begun; }

    // All Draw forms throw std::logic_error when not begun.
    void Draw(const Texture2D& texture, Vector2 position, std::optional<Rectangle> source, Color color,
              float rotation, Vector2 origin, Vector2 scale, SpriteEffects effects, float depth);
    void Draw(const Texture2D& texture, Vector2 position, std::optional<Rectangle> source, Color color,
              float rotation, Vector2 origin, float scale, SpriteEffects effects, float depth);
    void Draw(const Texture2D& texture, Vector2 position, Color color);
    // Stretches the source (or whole texture) over the destination rectangle.
    void Draw(const Texture2D& texture, Rectangle destination, std::optional<Rectangle> source, Color color);

    GraphicsDevice& Device() const { return device; }

private:
    void Submit(SpriteQuad& quad);

    GraphicsDevice& device;
    bool begun = false;
    SpriteSortMode sortMode = SpriteSortMode::Deferred;
    BlendState blend = BlendState::AlphaBlend;
    RasterizerState rasterizer;
    Matrix transform;
    std::vector<SpriteQuad> queue;
};

} // namespace platform
