#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/DrawMode.h"
#include "framework/GameButton.h"
#include "framework/QuarloGameComponent.h"
#include "platform/input/FlickRecognizer.h"
#include "platform/images/ImageDecode.h"
#include "promo/ads/CurrentPromoTracker.h"
#include "promo/ads/OfferLibraries.h"

namespace promo::ads {

// The cross-promotion dialog: the ready promotions as a carousel of large
// images, each with a play button from its button data, turned by the arrows,
// flicks and the Left and Right keys. A tap on the dialog outside its buttons
// opens the promotion in view (or the maker's collection when there is none);
// the close button and the back action close it. The concrete dialog gives
// the layout and draws the frame through the hooks.
class AdCrossPromoDialogBase : public framework::QuarloGameComponent {
public:
    using PromoPtr = std::shared_ptr<PromoResult>;
    using Json = nlohmann::ordered_json;

    enum class ImageMode { Portrait = 0, Landscape = 1 };
    static constexpr int CLOSE_BUTTON = 0;
    static constexpr int LEFT_ARROW_BUTTON = 1;
    static constexpr int RIGHT_ARROW_BUTTON = 2;
    static constexpr int REQUIRED_GESTURES = platform::GestureFlick;
    // Horizontal flick speed (window px/s) that turns the carousel.
    static constexpr float FLICK_SPEED_TO_TURN = 200.0f;
    // Updates after a turning flick during which a release is no tap.
    static constexpr int FRAMES_TO_BLOCK_TAP_AFTER_FLICK = 3;

    // Shared by every instance.
    static std::shared_ptr<framework::DrawMode> DrawModePortrait();
    static std::shared_ptr<framework::DrawMode> DrawModeLandscape();

    // Everything the concrete dialog chooses.
    struct Layout {
        std::shared_ptr<framework::GameButton> landscapeArrowLeft, landscapeArrowRight, landscapeClose;
        std::shared_ptr<framework::GameButton> portraitArrowLeft, portraitArrowRight, portraitClose;
        platform::Vector2 imageOffsetLandscape, imageOffsetPortrait;
        float imageWidthLandscape = 0, imageWidthPortrait = 0;
        std::string backgroundLandscape, backgroundPortrait;
        float backgroundScale = 1.0f;
        std::string buttonOnAdTexture, buttonOnAdFont;
        float buttonOnAdFontRectSizeMultiplicationFactor = 1.0f;
        float textYPositionOffsetMultiplier = 0;
        bool enableKeyboardArrowScrolling = true;
        platform::Vector2 noPromoSizeLandscape, noPromoSizePortrait;
        float noPromoYOffsetLandscape = 0, noPromoYOffsetPortrait = 0;
        std::string textNoPromoLoaded;
        platform::Color textNoPromoLoadedColor = platform::Color::White();
        int textNoPromoYOffset = 0;
        platform::Color noPromoLoadedButtonColor = platform::Color::White();
        std::string textLoading;
        platform::Color textLoadingColor = platform::Color::White();
        int textLoadingYOffset = 0;
    };

    AdCrossPromoDialogBase(framework::QuarloGame& game, Layout layout, PromoLibraryCalls calls);
    ~AdCrossPromoDialogBase() override;

    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnVisibleChanged() override;
    void OnResize() override;
    void ButtonSelected(int button) override;
    // Hidden arrows (scale 0) are invisible and take no presses.
    framework::GameButtonState GetButtonState(int button) override;
    void OnBackButton() override;

    // Opens the dialog on the promotion (none: the library's top one).
    void ShowDialog(PromoPtr nullableTopPromo);
    // Follows the promotion in view (or opens the collection, when the build
    // names one) and closes.
    void OnYesClicked();
    SelectionState GetSelectionState() const;

    // The carousel is built and its images decoded.
    bool IsSetUp() const { return _wasSetup && pendingImages.empty(); }
    const UIPromoList& ActiveLoadedPromos() const { return _activeLoadedPromos; }
    const CurrentPromoTracker& Tracker() const { return *_currentPromoTracker; }
    ImageMode GetImageMode() const { return _imageMode; }
    platform::Vector2 DialogCenter() const { return _dialogBackgroundTexturePosition; }
    platform::Vector2 ImageOffset() const { return _crossPromoImageOffsetFromBackgroundTextureCurrent; }
    float ImageWidth() const { return _crossPromoImageWidthInPixels; }

    // Hit tests shared with the grid button.
    static platform::Rectangle GetRectForScaledTexture(const platform::Texture2D& texture, platform::Vector2 texPos,
                                                       float textureScale);
    // Edges included.
    static bool IsPositionOnTexture(platform::Vector2 touchPos, const platform::Texture2D& texture,
                                    platform::Vector2 texPos, float textureScale);
    // A tap released this frame that went down and came up on the texture's
    // area and on none of the component's own buttons.
    static bool HasClickOnTextureHappened(framework::QuarloGameComponent& dialog, const platform::Texture2D& texture,
                                          platform::Vector2 texPos, float textureScale);

    // "#F80", "F80", "#FF8800", "ff8800"; anything else gives the default.
    static platform::Color HexToColor(const std::optional<std::string>& hex, platform::Color defaultColorIfFail);
    // The play button of button data "rect" (image pixels) for an image of
    // texWidth x texHeight shown W wide and centred on imageCentre; (0,0,0,0)
    // without a usable "rect" (missing, short, not numbers, not finite, or
    // outside what a design rectangle can hold).
    static platform::Rectangle PlayButtonRect(const Json* buttonData, platform::Vector2 imageCentre, float W,
                                              int texWidth, int texHeight);

protected:
    virtual void InitializePromo() {}
    virtual void PreDrawPromo(bool, const platform::GameTime&) {}
    virtual void PostDrawPromo(bool, const platform::GameTime&) {}
    virtual void UpdatePromo(const platform::GameTime&) {}

    void DrawValidPromos();
    void DrawPromoAtXOffset(const UIPromo& promoToDraw);
    void DrawLoadingText();
    void DrawNoValidPromos();
    static platform::Rectangle ShrinkRectangleForText(platform::Rectangle rect, float sizeFactor);

    Layout layout;
    PromoLibraryCalls calls;
    std::string _dialogBackgroundTextureCurrent;
    platform::Vector2 _dialogBackgroundTexturePosition;
    float _crossPromoImageWidthInPixels = 0;
    platform::Vector2 _crossPromoImageOffsetFromBackgroundTextureCurrent;
    float _buttonNoPromoLoadedYOffsetInPixels = 0;
    ImageMode _imageMode = ImageMode::Landscape;
    std::unique_ptr<CurrentPromoTracker> _currentPromoTracker;
    UIPromoList _activeLoadedPromos;

private:
    bool CanOpenCollection() const;
    void Setup();
    // Builds the carousel once every image of the set-up is decoded.
    void FinishSetupWhenDecoded();
    void SetupUI(const std::vector<std::pair<PromoPtr, std::shared_ptr<platform::Texture2D>>>& decoded);
    std::unique_ptr<UIPromo> CreateUIPromoFromDrovelPromo(float xPositionForAnimation, const PromoPtr& promo,
                                                          std::shared_ptr<platform::Texture2D> texture);
    void SetupPromoLinkedList();
    void setPromoIndexToPointToThisPromo(const PromoPtr& promo);
    static void resetPromoLoggingFlags(const std::vector<PromoPtr>& promos);
    void UpdateVariablesBasedOnCurrentDisplayMode();
    void RecreateUIIfNeededBecauseOfDrawModeChange();
    void UpdateGesturesForScrollingPromos();
    void UpdateKeyboardScrolling();
    void NewTracker();
    void EnableFlicks();

    float _buttonLandscapeArrowLeftScale, _buttonLandscapeArrowRightScale;
    float _buttonPortraitArrowLeftScale, _buttonPortraitArrowRightScale;
    bool _wasKeyboardLeftArrowReleased = false;
    bool _wasKeyboardRightArrowReleased = false;
    int _numFramesFromLastGesture = 0;
    int _numFramesToWaitUntilTextureCreationWhenShowingDialog = 0;
    bool _wasSetup = false;
    PromoPtr _nullableTopPromo;
    int _resizeFrameCountdown = 0;

    struct PendingPromoImage {
        PromoPtr promo;
        std::shared_ptr<platform::PendingImage> image;
    };
    std::vector<PendingPromoImage> pendingImages;
};

} // namespace promo::ads
