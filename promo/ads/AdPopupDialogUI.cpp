/*
 * Gives the pop-up base its concrete look: three buttons, fixed positions, a frame and two lines
 * of text. The base's Draw calls DrawPopup before it draws the offer's image and the buttons, so
 * what is drawn here lies beneath them.
 */
#include "promo/ads/AdPopupDialogUI.h"

#include "framework/AssetHelper.h"
#include "framework/QuarloSpriteBatch.h"

namespace promo::ads {

using framework::GameButton;
using platform::Color;
using platform::Rectangle;
using platform::Vector2;

const Color AdPopupDialogUI::TINT = Color::Black();

namespace {

// The caption box lies on the 260 x 94 face, centred, with the room at its sides the
// menus' captions have; both answers share one text size, as the menus' pairs do.
std::shared_ptr<GameButton> CaptionButton(const char* texture, Vector2 centre)
{
    // The box leaves equal margins on the face: 35 + 190 + 35 = 260 across and 15 + 64 + 15 = 94
    // down.
    return std::make_shared<GameButton>(centre, texture, std::string(), AdPopupDialogUI::FONT, Color::White(),
                                        false, GameButton::BUTTON_SOUND, 1.0f,
                                        AdPopupDialogUI::BUTTON_GROUP_ID, Rectangle{35, 15, 190, 64});
}

} // namespace

// The layout is centred on x 480: the no and yes buttons stand 205 to either side, at 275 and 685.
// The buttons come from a free function because they are built before the base class exists.
AdPopupDialogUI::AdPopupDialogUI(framework::QuarloGame& game, PopupLibraryCalls calls)
    : AdPopupDialogBase(game, CaptionButton(CommonAssets::ButtonGreen, {685, 645}),
                        CaptionButton(CommonAssets::ButtonRed, {275, 645}),
                        std::make_shared<GameButton>(Vector2(846, 266), CommonAssets::ButtonClose, std::string(),
                                                     std::string(), std::nullopt, false, GameButton::BUTTON_SOUND,
                                                     0.75f),
                        Vector2(480, 478), CROSS_PROMO_IMAGE_FROM_BACKEND_WIDTH_IN_PIXELS, DIALOG_BACKGROUND_TEXTURE,
                        FRAME_CENTRE, DIALOG_BACKGROUND_TEXTURE_SCALE, std::move(calls))
{
}

void AdPopupDialogUI::InitializePopup()
{
    // Registers the same font name that DrawPopup looks up; change both together.
    RegisterDemandAssets({FONT});
}

void AdPopupDialogUI::DrawPopup(const platform::GameTime&)
{
    batch->Draw(_dialogBackgroundTexture, _dialogBackgroundTexturePosition, 1.0f, Color::White());
    auto* font = framework::AssetHelper::GetBMFont(FONT);
    // Without the font the frame is still drawn, just with no texts.
    if (!font)
        return;
    framework::BMFont* fonts[] = {font};
    // Both text boxes are centred on x 480 like the frame: 230 + 500 / 2 here and 170 + 620 / 2
    // for the subtitle.
    batch->DrawWrappedString(TextTitle, Rectangle{230, 252, 500, 40}, framework::FontMode::Center,
                             framework::VerticalAlign::Center, TINT, false, fonts);
    batch->DrawWrappedString(TextSubtitle, Rectangle{170, 317, 620, 40}, framework::FontMode::Center,
                             framework::VerticalAlign::Center, TINT, false, fonts);
}

} // namespace promo::ads
