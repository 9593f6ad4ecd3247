/*
 * Declares a cross-promotion dialog that plugs into its base class through three overridden hooks:
 * one for setup and two for drawing. The constants fix the look at compile time, while the layout
 * and the dot positions come from static functions that need no dialog object.
 */
#pragma once
#include "promo/ads/AdCrossPromoDialogBase.h"

namespace promo::ads {

// The game's cross-promotion dialog: its buttons, sizes and textures, the
// placeholder behind an empty carousel, and the frame, mascot, selection dots
// and title drawn over the images.
class AdCrossPromoDialogUI : public AdCrossPromoDialogBase {
public:
    static constexpr float DIALOG_BACKGROUND_TEXTURE_SCALE = 1.2f;
    // Image width for each orientation. CurrentPromoTracker places neighbouring entries one image
    // width apart, so the width given to the tracker has to match the one the layout draws with.
    static constexpr float CROSS_PROMO_IMAGE_FROM_BACKEND_LANDSCAPE_WIDTH_IN_PIXELS = 960;
    static constexpr float CROSS_PROMO_IMAGE_FROM_BACKEND_PORTRAIT_WIDTH_IN_PIXELS = 505;
    // Declared only; a static const member of class type like this one needs its single definition
    // in a source file.
    static const platform::Color PLACEHOLDER_COLOR;
    static const platform::Color TITLE_COLOR;

    // These are asset names, not textures. They point to string literals, which live as long as
    // the program, so they can be stored without ownership.
    struct CommonAssets {
        static constexpr const char* ArrowLeft = "ads_crosspromo/arrowleft";
        static constexpr const char* ArrowRight = "ads_crosspromo/arrowright";
        static constexpr const char* ButtonClose = "ads_crosspromo/close_cross";
        static constexpr const char* BackgroundTextureLandscape = "ads_crosspromo/dialog";
        static constexpr const char* BackgroundTexturePortrait = "ads_crosspromo/dialog_vert";
        static constexpr const char* DotSelected = "ads_crosspromo/selected";
        static constexpr const char* DotUnselected = "ads_crosspromo/unselected";
        static constexpr const char* AdButton = "ads_crosspromo/button";
        static constexpr const char* GridButtonDefault = "ads_crosspromo/defaultgrid";
        static constexpr const char* GridButtonGlow = "ads_crosspromo/gridglow";
        static constexpr const char* ZvqGuy = "ads_crosspromo/zvq_guy";
    };
    static constexpr const char* FONT = "fonts/calibribold40";

    AdCrossPromoDialogUI(framework::QuarloGame& game, PromoLibraryCalls calls);

    // Top-left corners of the selection dots for n entries (design coordinates).
    static std::vector<platform::Point> SelectionDotPositions(platform::Vector2 dialogCentre, int n, bool landscape);

protected:
    void InitializePromo() override;
    // Both drawing hooks receive the flag, so each can tell an empty carousel from one with
    // images.
    void PreDrawPromo(bool areAdImagesShown, const platform::GameTime& gameTime) override;
    void PostDrawPromo(bool areAdImagesShown, const platform::GameTime& gameTime) override;
    void DrawSeletionDots();

private:
    // Static, so it can run while the base class's constructor arguments are still being built,
    // before this object has usable members.
    static Layout MakeLayout(framework::QuarloGame& game);
};

} // namespace promo::ads
