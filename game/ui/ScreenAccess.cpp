/*
 * Gives the screens short ways to reach settings, the board's model, fonts, textures, buttons and
 * the rename dialog. The drawing helpers look their asset up by key first and draw nothing when it
 * is not registered, so a screen can draw before its assets are loaded. The settings accessors ask
 * for defaults before they dereference, and the button makers fix the sound and caption font that
 * the menus share.
 */
#include "game/ui/ScreenAccess.h"

#include <algorithm>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/GameButton.h"
#include "framework/InputDialog.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloGameComponent.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/AppSettingsManager.h"
#include "framework/services/PlatformHelper.h"
#include "game/model/GameModel.h"
#include "platform/graphics/Texture2D.h"

namespace game::ui {

using framework::AssetHelper;
using framework::services::AppSettingsManager;

framework::services::AppSettings& Settings()
{
    // Must run before the dereference below, which needs a settings object to exist. The call is
    // repeated at each access, so callers need no set-up order of their own.
    AppSettingsManager::CreateDefaultSaveStateIfNoneExists(false);
    return *AppSettingsManager::AppSettings();
}

framework::services::QuarloSettings& FrameworkSettings()
{
    AppSettingsManager::CreateDefaultSaveStateIfNoneExists(false);
    return *AppSettingsManager::QuarloSettings();
}

game::model::GameModel* BoardModel(framework::QuarloGame& game)
{
    // The cast also yields null when the registered component is not a GameModel, so callers need
    // a single null check for both cases.
    return dynamic_cast<game::model::GameModel*>(game.Item("gameModel"));
}

framework::BMFont* Font(const std::string& key)
{
    // Asking Contains first turns an unloaded key into null, so GetBMFont is called only for a key
    // that is there.
    if (!AssetHelper::Contains(key))
        return nullptr;
    return AssetHelper::GetBMFont(key);
}

void DrawText(framework::QuarloSpriteBatch& batch, const std::string& font, const std::string& text,
              platform::Rectangle box, framework::FontMode hAlign, framework::VerticalAlign vAlign,
              platform::Color color, bool multiline)
{
    framework::BMFont* f = Font(font);
    if (!f)
        return;
    // The batch call takes a list of fonts; a list of one leaves it no other font to choose.
    framework::BMFont* const fonts[] = {f};
    batch.DrawWrappedString(text, box, hAlign, vAlign, color, multiline, fonts);
}

void DrawTextGroup(framework::QuarloSpriteBatch& batch, const std::string& font,
                   std::initializer_list<framework::WrappedTextCall> texts)
{
    framework::BMFont* f = Font(font);
    if (!f)
        return;
    // The texts go to the batch in one call, not one by one, since a common size can only be found
    // by looking at them together.
    std::vector<framework::WrappedTextCall> calls(texts);
    batch.DrawWrappedString(f, calls);
}

namespace {
const platform::Texture2D* Texture(const std::string& key)
{
    if (!AssetHelper::Contains(key))
        return nullptr;
    return AssetHelper::GetTexture(key);
}
} // namespace

void DrawCentered(framework::QuarloSpriteBatch& batch, const std::string& key, platform::Vector2 centre,
                  float scale, platform::Color color)
{
    // The lookup serves only as a presence test, as this Draw takes the key itself.
    if (Texture(key))
        batch.Draw(key, centre, scale, color);
}

void DrawAt(framework::QuarloSpriteBatch& batch, const std::string& key, platform::Vector2 topLeft)
{
    // The qualified name selects the base class's Draw, which takes the texture and a corner
    // point.
    if (const platform::Texture2D* tex = Texture(key))
        batch.platform::SpriteBatch::Draw(*tex, topLeft, platform::Color::White());
}

void DrawWithOrigin(framework::QuarloSpriteBatch& batch, const std::string& key, platform::Vector2 position,
                    platform::Vector2 origin, float scale)
{
    // No source rectangle means the whole texture. The rotation passed is 0, so the origin only
    // decides which texel lands on the position.
    if (const platform::Texture2D* tex = Texture(key))
        batch.platform::SpriteBatch::Draw(*tex, position, std::nullopt, platform::Color::White(), 0, origin,
                                          scale, platform::SpriteEffects::None, 1);
}

std::shared_ptr<framework::GameButton> CaptionButton(framework::QuarloGame& game, platform::Vector2 centre,
                                                     const char* texture, const char* captionKey,
                                                     platform::Rectangle box, int group, bool multiline)
{
    return std::make_shared<framework::GameButton>(centre, texture, game.GetResourceString(captionKey),
                                                   "fonts/chunkfive40", std::nullopt, multiline,
                                                   framework::GameButton::BUTTON_SOUND, 1.0f, group, box);
}

std::shared_ptr<framework::GameButton> PlainButton(platform::Vector2 centre, const char* texture, float scale)
{
    // The empty strings stand for the caption and its font, and no caption box is passed.
    return std::make_shared<framework::GameButton>(centre, texture, "", "", std::nullopt, false,
                                                   framework::GameButton::BUTTON_SOUND, scale);
}

std::shared_ptr<framework::InputDialog> CreateRenameDialog(framework::QuarloGame& game)
{
    auto* helper = framework::QuarloGame::PlatformHelper;
    // Null comes back both when no platform helper is set and when the helper makes no dialog, so
    // callers must test the result before showing it.
    std::shared_ptr<framework::InputDialog> dialog = helper ? helper->CreateInputDialog() : nullptr;
    if (dialog) {
        dialog->SetTitle(game.GetResourceString("Rename/Title"));
        dialog->AddPlainInput(game.GetResourceString("Rename/Label"));
        dialog->SetPositiveButtonLabel(game.GetResourceString("Rename/ConfirmButton"));
        dialog->SetNegativeButtonLabel(game.GetResourceString("Rename/CancelButton"));
    }
    return dialog;
}

} // namespace game::ui
