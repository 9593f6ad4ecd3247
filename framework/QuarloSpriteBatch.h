#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/WrappedTextCall.h"
#include "platform/graphics/GraphicsDevice.h"
#include "platform/system/Math.h"
#include "platform/drawing/SpriteBatch.h"

namespace platform {
class SpriteFont;
}

namespace framework {

class BMFont;

// The framework's sprite batch: a current transform applied at every Begin
// with a stack of saved transforms, scissor clipping, textures by asset key,
// and bitmap-font text (aligned, fitted, wrapped). Every context and clipping
// operation ends the batch and begins it again, so it needs a begun batch.
class QuarloSpriteBatch : public platform::SpriteBatch {
public:
    explicit QuarloSpriteBatch(platform::GraphicsDevice& device);

    using platform::SpriteBatch::Begin;
    using platform::SpriteBatch::Draw;
    // Deferred, premultiplied alpha blend, the scissor when clipping, and Transform.
    void Begin();
    void End();

    // Transform stack.
    void SaveContext();
    // Throws std::logic_error when nothing was saved.
    void RestoreContext();
    // Applied before the current transform, in local coordinates.
    void TranslateContext(platform::Vector2 trans);
    // Diagonal (x, y, 0, 1), applied before the current transform. The Z factor
    // makes the transform singular: it is never inverted (touches are mapped
    // with a DrawMode's Translate and Scale instead).
    void ScaleContext(platform::Vector2 scale);
    // Applied after the current transform.
    void MatrixContext(const platform::Matrix& matrix);

    // Clips to baseRect mapped through the current transform, fixed in
    // back-buffer pixels until StopClipping.
    void StartClipping(platform::Rectangle baseRect);
    void StopClipping();
    bool IsClipping() const { return isClipping; }

    // A texture by asset key, whole, centred on pos.
    void Draw(const std::string& texture2DPath, platform::Vector2 pos, float scale);
    void Draw(const std::string& texture2DPath, platform::Vector2 pos, platform::Vector2 scale);
    void Draw(const std::string& texture2DPath, platform::Vector2 pos, float scale, platform::Color color);
    void Draw(const std::string& texture2DPath, platform::Vector2 pos, platform::Vector2 scale,
              platform::Color color);
    // Unscaled, top-left at position minus half the size.
    void DrawAssetCentered(const platform::Texture2D& asset, platform::Vector2 position,
                           platform::Color color);

    // Bitmap-font text, with the font's global offset (scaled with the text).
    void DrawString(const BMFont& font, std::string_view text, platform::Vector2 position,
                    platform::Color color);
    void DrawString(const BMFont& font, std::string_view text, platform::Vector2 position,
                    platform::Color color, float rotation, platform::Vector2 origin, float scale,
                    platform::SpriteEffects effect, float depth);
    void DrawString(const BMFont& font, std::string_view text, platform::Vector2 position,
                    platform::Color color, float rotation, platform::Vector2 origin, platform::Vector2 scale,
                    platform::SpriteEffects effect, float depth);

    // Aligned on position.
    void DrawCenteredString(const BMFont& font, std::string_view text, platform::Vector2 position,
                            platform::Color color);
    void DrawXCenteredString(const BMFont& font, std::string_view text, platform::Vector2 position,
                             platform::Color color);
    void DrawYCenteredString(const BMFont& font, std::string_view text, platform::Vector2 position,
                             platform::Color color);
    void DrawRightJustifiedString(const BMFont& font, std::string_view text, platform::Vector2 position,
                                  platform::Color color);

    // The first font in which str is narrower than width; else the last font
    // with the text cut short and "..." appended. True when it was cut.
    bool DrawFittedString(std::string_view str, platform::Vector2 pos, FontMode mode, int width,
                          platform::Color color, std::span<BMFont* const> fonts);
    // The text DrawFittedString draws with `font` when no font fits (for tests and measuring).
    static std::string TruncateToFit(std::string_view str, int width, const BMFont& font);

    // The same for a sprite font (no global offset: its metrics are exact).
    void DrawString(const platform::SpriteFont& font, std::string_view text, platform::Vector2 position,
                    platform::Color color);
    void DrawString(const platform::SpriteFont& font, std::string_view text, platform::Vector2 position,
                    platform::Color color, float rotation, platform::Vector2 origin, float scale,
                    platform::SpriteEffects effect, float depth);
    void DrawCenteredString(const platform::SpriteFont& font, std::string_view text,
                            platform::Vector2 position, platform::Color color);
    void DrawXCenteredString(const platform::SpriteFont& font, std::string_view text,
                             platform::Vector2 position, platform::Color color);
    void DrawYCenteredString(const platform::SpriteFont& font, std::string_view text,
                             platform::Vector2 position, platform::Color color);
    void DrawRightJustifiedString(const platform::SpriteFont& font, std::string_view text,
                                  platform::Vector2 position, platform::Color color);
    bool DrawFittedString(std::string_view str, platform::Vector2 pos, FontMode mode, int width,
                          platform::Color color, std::span<platform::SpriteFont* const> fonts);
    static std::string TruncateToFit(std::string_view str, int width, const platform::SpriteFont& font);

    // Wrapped text layout; see WrappedText.
    static std::vector<std::string> WrapText(std::string_view text, int width, const BMFont& font,
                                             float scale);
    static float getScale(std::string_view str, platform::Rectangle rect, bool multiline, const BMFont& font);
    void DrawWrappedString(std::string_view str, platform::Rectangle rectOriginal, FontMode hAlign,
                           VerticalAlign vAlign, platform::Color color, bool multiline,
                           std::span<BMFont* const> fonts);
    void DrawWrappedString(const BMFont* font, std::span<const WrappedTextCall> callItems);

    const platform::Matrix& Transform() const { return transform; }
    void SetTransform(const platform::Matrix& m) { transform = m; }
    const std::vector<platform::Matrix>& ContextList() const { return contextList; }

private:
    void Restart();

    std::vector<platform::Matrix> contextList;
    platform::Matrix transform;
    bool isClipping = false;
    platform::RasterizerState defaultRaster;
    platform::RasterizerState scissorRaster;
};

} // namespace framework
