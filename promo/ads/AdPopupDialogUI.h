#pragma once
#include "promo/ads/AdPopupDialogBase.h"

namespace promo::ads {

// The game's pop-up dialog: green yes, red no, the close cross, the frame and
// the title and subtitle in black.
class AdPopupDialogUI : public AdPopupDialogBase {
public:
    static constexpr const char* DIALOG_BACKGROUND_TEXTURE = "ads_popup/popup_dialog";
    static constexpr float DIALOG_BACKGROUND_TEXTURE_SCALE = 1.1f;
    // Where the frame's centre is drawn: its card then covers (106, 214)-(854, 724),
    // under the buttons, the image and the texts.
    static constexpr platform::Vector2 FRAME_CENTRE{480, 471};
    static constexpr float CROSS_PROMO_IMAGE_FROM_BACKEND_WIDTH_IN_PIXELS = 160;
    struct CommonAssets {
        static constexpr const char* ButtonGreen = "ads_popup/buttonGreen";
        static constexpr const char* ButtonRed = "ads_popup/buttonRed";
        static constexpr const char* ButtonClose = "ads_popup/close_cross";
        static constexpr const char* BackgroundTexture = "ads_popup/popup_dialog";
    };
    static constexpr const char* FONT = "fonts/calibribold40";
    // The caption group of the yes and no buttons.
    static constexpr int BUTTON_GROUP_ID = 1;
    static const platform::Color TINT;

    AdPopupDialogUI(framework::QuarloGame& game, PopupLibraryCalls calls);

protected:
    void InitializePopup() override;
    void DrawPopup(const platform::GameTime& gameTime) override;
};

} // namespace promo::ads
