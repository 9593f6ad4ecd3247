#pragma once
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/WrappedTextCall.h"
#include "platform/system/Math.h"

namespace framework {
class BMFont;
class GameButton;
class InputDialog;
class QuarloGame;
class QuarloSpriteBatch;
namespace services {
class AppSettings;
class QuarloSettings;
} // namespace services
} // namespace framework
namespace game::model {
class GameModel;
}

// What the game's screens share: the live settings, the board's rules by
// screen name, and the text and picture calls every menu makes.
namespace game::ui {

// The platform's text-entry dialog that renames a player, its texts set; null
// where the platform offers none.
std::shared_ptr<framework::InputDialog> CreateRenameDialog(framework::QuarloGame& game);

// The live settings objects; defaults are made when none exist yet.
framework::services::AppSettings& Settings();
framework::services::QuarloSettings& FrameworkSettings();

// The rules of the component registered as "gameModel", or null.
game::model::GameModel* BoardModel(framework::QuarloGame& game);

// A font of the asset registry by key; null while it is not loaded.
framework::BMFont* Font(const std::string& key);

// A wrapped text in a box of design units, in one font.
void DrawText(framework::QuarloSpriteBatch& batch, const std::string& font, const std::string& text,
              platform::Rectangle box, framework::FontMode hAlign, framework::VerticalAlign vAlign,
              platform::Color color, bool multiline = false);
// Texts drawn at one common size.
void DrawTextGroup(framework::QuarloSpriteBatch& batch, const std::string& font,
                   std::initializer_list<framework::WrappedTextCall> texts);

// A texture by key with its centre on the point (scaled, tinted); nothing
// while it is not loaded.
void DrawCentered(framework::QuarloSpriteBatch& batch, const std::string& key, platform::Vector2 centre,
                  float scale = 1.0f, platform::Color color = platform::Color::White());
// A texture with its top-left corner on the point.
void DrawAt(framework::QuarloSpriteBatch& batch, const std::string& key, platform::Vector2 topLeft);
// A texture turned about an origin in texels.
void DrawWithOrigin(framework::QuarloSpriteBatch& batch, const std::string& key, platform::Vector2 position,
                    platform::Vector2 origin, float scale);

// The menus' buttons, all with the button sound: one with the resource text
// of captionKey in "fonts/chunkfive40" in the caption box, and one without a
// caption.
std::shared_ptr<framework::GameButton> CaptionButton(framework::QuarloGame& game, platform::Vector2 centre,
                                                     const char* texture, const char* captionKey,
                                                     platform::Rectangle box, int group = -1,
                                                     bool multiline = false);
std::shared_ptr<framework::GameButton> PlainButton(platform::Vector2 centre, const char* texture,
                                                   float scale = 1.0f);

} // namespace game::ui
