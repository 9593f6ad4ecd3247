/*
 * Supplies the look of the cross-promotion dialog on top of the carousel logic in its base class.
 * A layout table with separate landscape and portrait values is built once and handed to the base
 * constructor. After that the drawing hooks read the base's current image mode, centre and image
 * width, so a change of orientation needs no state here. When no promotion images are shown, a
 * plain panel stands in for them; when they are, a row of dots marks the selected one. The
 * background, figure and title are drawn in both cases.
 */
#include "promo/ads/AdCrossPromoDialogUI.h"

#include "framework/AssetHelper.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSpriteBatch.h"

namespace promo::ads {

using framework::GameButton;
using platform::Color;
using platform::Rectangle;
using platform::Vector2;

const Color AdCrossPromoDialogUI::PLACEHOLDER_COLOR{109, 129, 150, 255};
const Color AdCrossPromoDialogUI::TITLE_COLOR{250, 250, 250, 255};

namespace {

// Makes a new object on every call, so the landscape and portrait arrows share a texture key but
// keep their own centre and scale.
std::shared_ptr<GameButton> Button(const char* texture, Vector2 centre, float scale)
{
    return std::make_shared<GameButton>(centre, texture, std::string(), std::string(), std::nullopt, false,
                                        GameButton::BUTTON_SOUND, scale);
}

} // namespace

// Runs while the base constructor's arguments are being evaluated, before any member exists, so it
// works only from the game passed in.
AdCrossPromoDialogBase::Layout AdCrossPromoDialogUI::MakeLayout(framework::QuarloGame& game)
{
    Layout l;
    // Arrow scales must stay above zero, because the base treats an arrow of scale 0 as hidden and
    // gives it no presses.
    l.landscapeArrowLeft = Button(CommonAssets::ArrowLeft, {90, 488}, 1.0f);
    l.landscapeArrowRight = Button(CommonAssets::ArrowRight, {959, 488}, 1.0f);
    l.landscapeClose = Button(CommonAssets::ButtonClose, {950, 130}, 1.0f);
    l.portraitArrowLeft = Button(CommonAssets::ArrowLeft, {80, 550}, 0.75f);
    l.portraitArrowRight = Button(CommonAssets::ArrowRight, {519, 550}, 0.75f);
    l.portraitClose = Button(CommonAssets::ButtonClose, {520, 70}, 0.9f);
    l.imageOffsetLandscape = {0, 35};
    l.imageOffsetPortrait = {0, 15};
    l.imageWidthLandscape = CROSS_PROMO_IMAGE_FROM_BACKEND_LANDSCAPE_WIDTH_IN_PIXELS;
    l.imageWidthPortrait = CROSS_PROMO_IMAGE_FROM_BACKEND_PORTRAIT_WIDTH_IN_PIXELS;
    l.backgroundLandscape = CommonAssets::BackgroundTextureLandscape;
    l.backgroundPortrait = CommonAssets::BackgroundTexturePortrait;
    // The same constant scales the background in PostDrawPromo, so the layout value and the
    // picture on screen agree.
    l.backgroundScale = DIALOG_BACKGROUND_TEXTURE_SCALE;
    l.buttonOnAdTexture = CommonAssets::AdButton;
    l.buttonOnAdFont = FONT;
    l.buttonOnAdFontRectSizeMultiplicationFactor = 0.85f;
    l.textYPositionOffsetMultiplier = 0.1f;
    l.enableKeyboardArrowScrolling = true;
    l.noPromoSizeLandscape = {650, 170};
    l.noPromoYOffsetLandscape = 35;
    l.noPromoSizePortrait = {450, 170};
    l.noPromoYOffsetPortrait = 0;
    // This text and the loading text are looked up once, at construction, while the title is
    // looked up again on each draw.
    l.textNoPromoLoaded = game.GetResourceString("Crosspromo/Homepage");
    l.textNoPromoLoadedColor = Color::White();
    l.textNoPromoYOffset = -11;
    l.noPromoLoadedButtonColor = Color::White();
    l.textLoading = game.GetResourceString("Crosspromo/Loading");
    l.textLoadingColor = Color::White();
    l.textLoadingYOffset = 25;
    return l;
}

AdCrossPromoDialogUI::AdCrossPromoDialogUI(framework::QuarloGame& game, PromoLibraryCalls calls)
    : AdCrossPromoDialogBase(game, MakeLayout(game), std::move(calls))
{
}

void AdCrossPromoDialogUI::InitializePromo()
{
    // Uses the same key as the title's font lookup in PostDrawPromo, so the two must change
    // together.
    RegisterDemandAssets({FONT});
}

void AdCrossPromoDialogUI::PreDrawPromo(bool areAdImagesShown, const platform::GameTime&)
{
    if (areAdImagesShown)
        return;
    const bool landscape = _imageMode == ImageMode::Landscape;
    const Vector2 c = _dialogBackgroundTexturePosition;
    const float w = _crossPromoImageWidthInPixels;
    // Top edge relative to the dialog centre: in landscape the panel runs from 250 above to 362
    // below, in portrait from 400 above to 452 below.
    const float delta = landscape ? -250.0f : -400.0f;
    const int h = landscape ? 612 : 852;
    game.Util->DrawRectangle(*batch, Rectangle{int(c.X - w / 2), int(c.Y + delta), int(w), h},
                             PLACEHOLDER_COLOR);
}

void AdCrossPromoDialogUI::PostDrawPromo(bool areAdImagesShown, const platform::GameTime&)
{
    const bool landscape = _imageMode == ImageMode::Landscape;
    const Vector2 c = _dialogBackgroundTexturePosition;
    // Comes before the figure, dots and title, which are meant to lie over it.
    batch->Draw(_dialogBackgroundTextureCurrent, c, DIALOG_BACKGROUND_TEXTURE_SCALE, Color::White());
    if (landscape)
        batch->Draw(CommonAssets::ZvqGuy, Vector2(c.X - 415, c.Y - 317), 0.75f, Color::White());
    else
        batch->Draw(CommonAssets::ZvqGuy, Vector2(c.X - 220, c.Y - 445), 0.5f, Color::White());
    if (areAdImagesShown)
        DrawSeletionDots();
    // Both rectangles are centred across the dialog, as each left offset is half the width (300 of
    // 600, 175 of 350).
    const Rectangle title = landscape ? Rectangle{int(c.X - 300), int(c.Y - 375), 600, 120}
                                      : Rectangle{int(c.X - 175), int(c.Y - 490), 350, 90};
    // Without the font only the title is skipped; the rest of the frame is still drawn.
    if (auto* font = framework::AssetHelper::GetBMFont(FONT)) {
        framework::BMFont* fonts[] = {font};
        batch->DrawWrappedString(game.GetResourceString("Crosspromo/Title"), title, framework::FontMode::Center,
                                 framework::VerticalAlign::Center, TITLE_COLOR, true, fonts);
    }
}

std::vector<platform::Point> AdCrossPromoDialogUI::SelectionDotPositions(Vector2 c, int n, bool landscape)
{
    std::vector<platform::Point> dots;
    if (n <= 0)
        return dots;
    // Dots are 36 wide with gaps of 14, hence the step of 50 below. For n = 3 the row is 108 + 28
    // = 136 wide, so the dots start at -68, -18 and 32 from the centre and the last ends at 68.
    const float first = c.X - float(36 * n + 14 * (n - 1)) / 2.0f;
    const int top = int(c.Y + (landscape ? 331.0f : 442.0f));
    for (int i = 0; i < n; ++i)
        dots.push_back(platform::Point{int(first + float(50 * i)), top});
    return dots;
}

void AdCrossPromoDialogUI::DrawSeletionDots()
{
    const SelectionState state = GetSelectionState();
    const auto dots =
        SelectionDotPositions(_dialogBackgroundTexturePosition, state.numItems, _imageMode == ImageMode::Landscape);
    // An index outside the row simply leaves every dot unselected.
    for (int i = 0; i < int(dots.size()); ++i) {
        const char* key = i == state.currentSelectedIndex ? CommonAssets::DotSelected : CommonAssets::DotUnselected;
        // The 36 by 36 size must match the width used in SelectionDotPositions, or the row drifts
        // off centre.
        if (auto* tex = framework::AssetHelper::GetTexture(key))
            batch->Draw(*tex, Rectangle{dots[size_t(i)].X, dots[size_t(i)].Y, 36, 36}, std::nullopt,
                        Color::White());
    }
}

} // namespace promo::ads
