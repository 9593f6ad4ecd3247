/*
 * Checks texture requests before they reach the backend's virtual methods, and works out where a
 * sprite quad's corners land. QuadCorners takes its size from QuadSource.
 */
#include "platform/graphics/GraphicsDevice.h"

#include <cmath>
#include <stdexcept>

namespace platform {

GraphicsDevice::~GraphicsDevice() = default;

std::shared_ptr<Texture2D> GraphicsDevice::CreateTexture(int w, int h, const std::vector<uint32_t>& pixels,
                                                         std::string name)
{
    // The signs are tested first, as a negative size cast to size_t would become a huge one.
    if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        throw std::invalid_argument("texture \"" + name + "\": pixel count does not match its size");
    return MakeTexture(w, h, pixels, std::move(name));
}

std::shared_ptr<Texture2D> GraphicsDevice::CopyTextureRegion(const Texture2D& source, Rectangle sourceRect,
                                                             std::string name)
{
    if (sourceRect.Width <= 0 || sourceRect.Height <= 0)
        throw std::invalid_argument("texture \"" + name + "\": empty region");
    return CopyRegion(source, sourceRect, std::move(name));
}

Rectangle QuadSource(const SpriteQuad& quad)
{
    if (quad.Source)
        return *quad.Source;
    // With no source and no texture the size is zero, so the four corners fall on one point.
    if (!quad.Texture)
        return {};
    return {0, 0, quad.Texture->Width(), quad.Texture->Height()};
}

std::array<Vector2, 4> QuadCorners(const SpriteQuad& quad)
{
    Rectangle src = QuadSource(quad);
    float c = std::cos(quad.Rotation);
    float s = std::sin(quad.Rotation);
    // Origin is in source pixels and lands on Position, the point the quad scales and turns about.
    // With Origin (8, 8), Scale 2, Position (100, 50) and no rotation, corner (0, 0) goes to (84,
    // 34) before Transform.
    auto place = [&](float x, float y) {
        float lx = (x - quad.Origin.X) * quad.Scale.X;
        float ly = (y - quad.Origin.Y) * quad.Scale.Y;
        Vector2 world{quad.Position.X + lx * c - ly * s, quad.Position.Y + lx * s + ly * c};
        return Transform(world, quad.Transform);
    };
    float w = static_cast<float>(src.Width);
    float h = static_cast<float>(src.Height);
    return {place(0, 0), place(w, 0), place(w, h), place(0, h)};
}

} // namespace platform
