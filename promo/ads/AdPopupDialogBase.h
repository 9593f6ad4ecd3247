#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "framework/DrawMode.h"
#include "framework/GameButton.h"
#include "framework/QuarloGameComponent.h"
#include "platform/images/ImageDecode.h"
#include "promo/ads/OfferLibraries.h"

namespace promo::ads {

// The pop-up promotion over the main menu: a frame, the offer's image, title
// and subtitle, yes, no and close. Yes or a tap on the frame outside the
// buttons follows the offer and closes; no, close and back only close. The
// host asks CheckIfPopupShouldBeShown from every one of its updates.
class AdPopupDialogBase : public framework::QuarloGameComponent {
public:
    using PopupPtr = std::shared_ptr<const PopupResult>;
    static constexpr int CLOSE_BUTTON = 0;
    static constexpr int YES_BUTTON = 1;
    static constexpr int NO_BUTTON = 2;
    static constexpr double TIME_BETWEEN_AD_UPDATE_CHECKS_IN_SECONDS = 1.0;
    static constexpr double FIRST_CHECK_AFTER_SECONDS = 0.1;

    AdPopupDialogBase(framework::QuarloGame& game, std::shared_ptr<framework::GameButton> yesButton,
                      std::shared_ptr<framework::GameButton> noButton, std::shared_ptr<framework::GameButton> closeButton,
                      platform::Vector2 popupImagePosition, float popupImageWidthInPixels,
                      std::string dialogBackgroundTexture, platform::Vector2 dialogBackgroundTexturePosition,
                      float dialogBackgroundTextureScale, PopupLibraryCalls calls);
    ~AdPopupDialogBase() override;

    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void Draw(const platform::GameTime& gameTime) override;
    void ButtonSelected(int button) override;
    void OnBackButton() override;

    // The throttled check: first after 0.1 s of host updates, then every 1 s.
    void CheckIfPopupShouldBeShown(const platform::GameTime& gameTime, bool debugForceShow = false);
    void ShowPopup(PopupPtr popup);
    void OnYesClicked();
    // A tap on the frame's area outside the buttons, pressed and released there.
    bool HasClickOnBackgroundHappened();

    std::string TextTitle = "NEW GAME";
    std::string TextSubtitle = "Do you want to check out or new game?";
    const PopupPtr& Popup() const { return _popup; }
    const std::shared_ptr<platform::Texture2D>& ImageTexture() const { return _textureOfPromoImageFromWeb; }
    // A pop-up waits for its image to be decoded before it is shown.
    bool IsDecoding() const { return pendingImage != nullptr; }

protected:
    virtual void InitializePopup() {}
    virtual void DrawPopup(const platform::GameTime&) {}
    virtual void UpdatePopup(const platform::GameTime&) {}

    std::string _dialogBackgroundTexture;
    float _dialogBackgroundTextureScale;
    platform::Vector2 _dialogBackgroundTexturePosition;
    float _popupImageWidthInPixels;
    platform::Vector2 _popupImagePosition;
    std::shared_ptr<framework::DrawMode> _mainDraw;
    std::shared_ptr<framework::GameButton> _buttonYes, _buttonNo, _buttonClose;
    PopupLibraryCalls calls;

private:
    // Texts now; the image is decoded on a worker and the showing finished
    // once it is in (FinishShowingWhenDecoded).
    void SetupUIFromPopup(const PopupPtr& popup);
    void FinishShowingWhenDecoded();

    PopupPtr _popup;
    std::string _textYesButton = "Yes";
    std::string _textNoButton = "No";
    double _timeUntilNextUpdate = FIRST_CHECK_AFTER_SECONDS;
    std::shared_ptr<platform::Texture2D> _textureOfPromoImageFromWeb;
    std::shared_ptr<platform::PendingImage> pendingImage;
    // Pop-ups whose image did not become a texture: tried once per start, not at every check.
    std::set<int64_t> undecodable;
};

} // namespace promo::ads
