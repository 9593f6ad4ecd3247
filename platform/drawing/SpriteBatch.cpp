/*
 * Turns sprite draws into SpriteQuads and hands them to the GraphicsDevice. The Draw overloads
 * funnel into the one with a Vector2 scale, which puts the transform and blend kept by Begin on a
 * quad and passes it to Submit. Submit draws at once in Immediate mode and otherwise queues the
 * quad until End. The begun flag enforces the order Begin, Draw, End.
 */
#include "platform/drawing/SpriteBatch.h"

#include <stdexcept>

namespace platform {

SpriteBatch::SpriteBatch(GraphicsDevice& device) : device(device) {}

void SpriteBatch::Begin(SpriteSortMode mode, BlendState blendState, RasterizerState raster,
                        const Matrix& matrix)
{
    // Checked before any field is touched, so a refused Begin leaves the running batch and its
    // queue as they were.
    if (begun)
        throw std::logic_error("SpriteBatch::Begin called while the batch is already begun");
    begun = true;
    sortMode = mode;
    blend = blendState;
    rasterizer = raster;
    transform = matrix;
    queue.clear();
}

void SpriteBatch::Begin()
{
    Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, RasterizerState{}, Matrix::Identity());
}

void SpriteBatch::End()
{
    if (!begun)
        throw std::logic_error("SpriteBatch::End called without Begin");
    begun = false;
    std::optional<Rectangle> scissor;
    // One rectangle, read here, goes to the whole queue: scissor changes between queued Draw calls
    // do not tell those sprites apart. After Immediate mode the queue is empty and nothing is
    // drawn here.
    if (rasterizer.ScissorTestEnable)
        scissor = device.ScissorRectangle();
    // Swap out first so a throwing device leaves the batch clean.
    std::vector<SpriteQuad> pending;
    pending.swap(queue);
    for (auto& quad : pending) {
        quad.Scissor = scissor;
        device.DrawQuad(quad);
    }
}

void SpriteBatch::Draw(const Texture2D& texture, Vector2 position, std::optional<Rectangle> source,
                       Color color, float rotation, Vector2 origin, Vector2 scale, SpriteEffects effects,
                       float depth)
{
    if (!begun)
        throw std::logic_error("SpriteBatch::Draw called without Begin");
    SpriteQuad quad;
    // Only the address is kept, so a queued texture must stay alive until End has drawn it.
    quad.Texture = &texture;
    quad.Transform = transform;
    quad.Position = position;
    quad.Source = source;
    quad.Tint = color;
    quad.Rotation = rotation;
    quad.Origin = origin;
    quad.Scale = scale;
    quad.Effects = effects;
    quad.Depth = depth;
    quad.Blend = blend;
    Submit(quad);
}

void SpriteBatch::Draw(const Texture2D& texture, Vector2 position, std::optional<Rectangle> source,
                       Color color, float rotation, Vector2 origin, float scale, SpriteEffects effects,
                       float depth)
{
    Draw(texture, position, source, color, rotation, origin, Vector2(scale, scale), effects, depth);
}

void SpriteBatch::Draw(const Texture2D& texture, Vector2 position, Color color)
{
    Draw(texture, position, std::nullopt, color, 0, Vector2::Zero(), Vector2::One(), SpriteEffects::None, 0);
}

void SpriteBatch::Draw(const Texture2D& texture, Rectangle destination, std::optional<Rectangle> source,
                       Color color)
{
    float srcW = static_cast<float>(source ? source->Width : texture.Width());
    float srcH = static_cast<float>(source ? source->Height : texture.Height());
    // A source without a positive size gives scale 0 rather than a division by zero. A 16 x 16
    // source over a 32 x 8 destination gives (2, 0.5).
    Vector2 scale(srcW > 0 ? destination.Width / srcW : 0, srcH > 0 ? destination.Height / srcH : 0);
    Draw(texture, Vector2(static_cast<float>(destination.X), static_cast<float>(destination.Y)), source,
         color, 0, Vector2::Zero(), scale, SpriteEffects::None, 0);
}

void SpriteBatch::Submit(SpriteQuad& quad)
{
    if (sortMode == SpriteSortMode::Immediate) {
        // Read for each sprite, so a scissor change takes effect from the next Draw.
        if (rasterizer.ScissorTestEnable)
            quad.Scissor = device.ScissorRectangle();
        device.DrawQuad(quad);
    } else {
        queue.push_back(quad);
    }
}

} // namespace platform
