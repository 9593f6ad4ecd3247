#pragma once
#include <memory>
#include <string_view>

#include "platform/GraphicsDevice.h"
#include "platform/Math.h"

namespace framework {

class BMFont;
class QuarloSpriteBatch;

// Everyday drawing shortcuts over a one-pixel white texture.
class GraphicsUtil {
public:
    explicit GraphicsUtil(platform::GraphicsDevice& device);

    void DrawRectangle(QuarloSpriteBatch& batch, platform::Rectangle rect, platform::Color color) const;
    // A band `width` units thick centred on the segment from start to end.
    void DrawLine(QuarloSpriteBatch& batch, platform::Point start, platform::Point end, platform::Color color,
                  int width) const;
    // A box with a one-unit border centred in the back buffer, the text centred
    // in the back buffer in white.
    void DrawSimpleMessage(QuarloSpriteBatch& batch, int width, int height, platform::Color borderColor,
                           platform::Color bodyColor, const BMFont& font, std::string_view text) const;

    const platform::Texture2D& Pixel() const { return *tex; }

private:
    platform::GraphicsDevice& device;
    std::shared_ptr<platform::Texture2D> tex;
};

} // namespace framework
