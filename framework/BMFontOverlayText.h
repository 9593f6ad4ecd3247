#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/controls/OverlayCanvas.h"

namespace platform {
class ContentManager;
}

namespace framework {

class BMFont;

// Overlay text in the game's bitmap fonts, loaded by key ("fonts/segoeui22")
// from the content manager on first use, and the game's textures likewise. A font
// or texture that cannot be loaded is logged once and draws nothing.
class BMFontOverlayText : public platform::IOverlayText {
public:
    explicit BMFontOverlayText(platform::ContentManager& content);
    ~BMFontOverlayText() override;

    platform::Vector2 Measure(const std::string& font, std::string_view text) override;
    float LineHeight(const std::string& font) override;
    float Baseline(const std::string& font) override;
    std::shared_ptr<platform::Texture2D> Image(const std::string& key) override;
    void Draw(platform::SpriteBatch& batch, const std::string& font, std::string_view text,
              platform::Vector2 position, platform::Color color, float scale) override;

private:
    const BMFont* Font(const std::string& key);

    platform::ContentManager& content;
    std::map<std::string, std::shared_ptr<BMFont>> fonts;               // null: failed to load
    std::map<std::string, std::shared_ptr<platform::Texture2D>> images; // likewise
};

} // namespace framework
