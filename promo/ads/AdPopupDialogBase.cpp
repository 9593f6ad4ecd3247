/*
 * Carries a pop-up offer from the timed check to the click. CheckIfPopupShouldBeShown asks the
 * library calls for an offer and gives it to ShowPopup, which fills the texts and starts the image
 * decode. Later checks poll that decode, and only a finished texture fades the dialog in and
 * counts an impression, so the host must keep calling the check. The offer, its texture and the
 * pending decode are the state shared by showing, drawing and clicking. Each library call is
 * optional and tested before use.
 */
#include "promo/ads/AdPopupDialogBase.h"

#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/QuarloAnalytics.h"
#include "platform/system/Log.h"
#include "platform/system/WorkerPool.h"

namespace promo::ads {

using platform::Color;
using platform::Vector2;

namespace {

// The "text" member of a title or subtitle object: empty for an object
// without one, none (the old text stays) for anything else unreadable.
std::optional<std::string> TextMember(const std::optional<nlohmann::ordered_json>& data)
{
    if (!data || !data->is_object())
        return std::nullopt;
    auto it = data->find("text");
    if (it == data->end())
        return std::string();
    // Tested first because get throws on a value of another type; {"text": 5} therefore gives
    // none.
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Starting rfind at position 0 lets it match only at the beginning, so the rest of the string is
// not searched: "zh-Hans" starts with "zh", an empty string does not.
bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

// The three buttons must not be null: Draw and HasClickOnBackgroundHappened use them directly.
AdPopupDialogBase::AdPopupDialogBase(framework::QuarloGame& game, std::shared_ptr<framework::GameButton> yes,
                                     std::shared_ptr<framework::GameButton> no,
                                     std::shared_ptr<framework::GameButton> close, Vector2 imagePosition,
                                     float imageWidth, std::string background, Vector2 backgroundPosition,
                                     float backgroundScale, PopupLibraryCalls libraryCalls)
    : QuarloGameComponent(game), _dialogBackgroundTexture(std::move(background)),
      _dialogBackgroundTextureScale(backgroundScale), _dialogBackgroundTexturePosition(backgroundPosition),
      _popupImageWidthInPixels(imageWidth), _popupImagePosition(imagePosition),
      _mainDraw(std::make_shared<framework::DrawMode>(960, 960)), _buttonYes(std::move(yes)), _buttonNo(std::move(no)),
      _buttonClose(std::move(close)), calls(std::move(libraryCalls))
{
    keyboardButtonsEnabled = true;
}

AdPopupDialogBase::~AdPopupDialogBase() = default;

void AdPopupDialogBase::Initialize()
{
    QuarloGameComponent::Initialize();
    InitializePopup();
    // The list follows the numbers of CLOSE_BUTTON, YES_BUTTON and NO_BUTTON (0, 1, 2), which
    // ButtonSelected switches on; keep both orders in step.
    InitializeDrawMode(_mainDraw, std::vector<std::shared_ptr<framework::GameButton>>{_buttonClose, _buttonYes, _buttonNo});
}

void AdPopupDialogBase::CheckIfPopupShouldBeShown(const platform::GameTime& gameTime, bool)
{
    // A pop-up already waiting for its image is finished first.
    if (pendingImage) {
        FinishShowingWhenDecoded();
        return;
    }
    // Counts down in host time. From 0.1 s with updates of 0.016 s, six updates leave 0.004 s and
    // the seventh goes on to the check.
    _timeUntilNextUpdate -= gameTime.ElapsedGameTime.TotalSeconds();
    if (_timeUntilNextUpdate > 0)
        return;
    // The timer is not rearmed here, so while the offers are not loaded the question is repeated
    // at the next update, not a second later.
    if (!calls.LoadPopupAds || !calls.LoadPopupAds())
        return;
    _timeUntilNextUpdate = TIME_BETWEEN_AD_UPDATE_CHECKS_IN_SECONDS;
    PopupPtr popup = calls.CheckIfPopupShouldBeShown ? calls.CheckIfPopupShouldBeShown() : nullptr;
    if (popup && !undecodable.contains(popup->id))
        ShowPopup(std::move(popup));
}

void AdPopupDialogBase::ShowPopup(PopupPtr popup)
{
    if (!popup) {
        ChildPopOut();
        return;
    }
    // Stored before the rest, since FinishShowingWhenDecoded takes the id and market id from the
    // member.
    _popup = popup;
    SetupUIFromPopup(popup);
    FinishShowingWhenDecoded();
}

void AdPopupDialogBase::SetupUIFromPopup(const PopupPtr& popup)
{
    if (!popup)
        return;
    const std::string language = calls.GetLanguageCode ? calls.GetLanguageCode() : std::string();
    // For these languages the title comes from the game's resources and the offer's own title is
    // ignored; the subtitle still comes from the offer.
    if (StartsWith(language, "zh") || StartsWith(language, "ja")) {
        const std::string key = "Crosspromo/PopupTitleAsian";
        const std::string text = game.GetResourceString(key);
        // A lookup that gives back the key itself counts as a missing text and falls back to the
        // fixed English line.
        TextTitle = text == key ? "Check out our game" : text;
    } else if (auto title = TextMember(popup->titleTextData)) {
        TextTitle = *title;
    }
    if (auto subtitle = TextMember(popup->subtitleTextData))
        TextSubtitle = *subtitle;
    _textYesButton = game.GetResourceString("Crosspromo/Yes");
    _textNoButton = game.GetResourceString("Crosspromo/No");
    // Drops the previous offer's image and decode, so an old picture cannot appear under new
    // texts. An offer without image bytes leaves both empty and is then not shown.
    _textureOfPromoImageFromWeb.reset();
    pendingImage.reset();
    if (!popup->imageBytes.empty())
        pendingImage = platform::PendingImage::Start(popup->imageBytes, "pop-up " + std::to_string(popup->id),
                                                     platform::WorkerPool::Shared());
}

void AdPopupDialogBase::FinishShowingWhenDecoded()
{
    if (pendingImage) {
        const auto status = pendingImage->Poll(game.Graphics());
        // Still decoding: the next call of CheckIfPopupShouldBeShown polls again.
        if (status == platform::PendingImage::Status::Decoding)
            return;
        if (status == platform::PendingImage::Status::Ready) {
            _textureOfPromoImageFromWeb = pendingImage->Texture();
        } else {
            platform::Log::Write("pop-up: " + pendingImage->Error());
            if (_popup)
                undecodable.insert(_popup->id);
            // A missing worker, decoder or texture is no fault of the image: the
            // pop-up stays for the next start.
            if (pendingImage->Refused() && calls.InvalidatePopupImage)
                calls.InvalidatePopupImage(_popup);
        }
        // Cleared after success and failure alike; otherwise the check would keep coming back here
        // and its timer would stand still.
        pendingImage.reset();
    }
    if (!_textureOfPromoImageFromWeb || !_popup)
        return; // nothing shown, nothing counted; the next check tries again
    // Reached at most once per ShowPopup, because the decode that leads here has just been
    // cleared. One showing thus counts one impression.
    ChildFadeIn();
    framework::services::QuarloAnalytics::Instance().Popups.Impressions(_popup->marketId.value_or("None"),
                                                                       std::to_string(_popup->id));
    if (calls.LogPopupView)
        calls.LogPopupView(_popup);
}

void AdPopupDialogBase::Update(const platform::GameTime& gameTime)
{
    QuarloGameComponent::Update(gameTime);
    if (Enabled() && HasClickOnBackgroundHappened())
        OnYesClicked();
    UpdatePopup(gameTime);
}

// True for a tap on the frame outside the buttons, and false while a child is active or the frame
// texture is missing. The area is the scaled texture around its centre: a frame 600 wide at scale
// 1.1 reaches 330 each way, so around x 480 it takes taps from 150 to 810.
bool AdPopupDialogBase::HasClickOnBackgroundHappened()
{
    if (!DrawMode || ActiveChild)
        return false;
    auto* frame = framework::AssetHelper::GetTexture(_dialogBackgroundTexture);
    if (!frame)
        return false;
    const float halfW = float(frame->Width()) * _dialogBackgroundTextureScale / 2;
    const float halfH = float(frame->Height()) * _dialogBackgroundTextureScale / 2;
    const auto onFrame = [&](Vector2 p) {
        // Buttons are left out because they report through ButtonSelected; without this, a tap on
        // no or close would also count as yes.
        for (const auto& b : {_buttonClose, _buttonYes, _buttonNo})
            if (b->Contains(p))
                return false;
        const Vector2 c = _dialogBackgroundTexturePosition;
        return p.X >= c.X - halfW && p.X <= c.X + halfW && p.Y >= c.Y - halfH && p.Y <= c.Y + halfH;
    };
    // A tap, not the end of a drag, that went down and came up on the frame.
    for (const auto& touch : game.GetRawTouchState(DrawMode.get()))
        if (touch.IsTap() && onFrame(touch.Position) && onFrame(*touch.TapStart))
            return true;
    return false;
}

void AdPopupDialogBase::ButtonSelected(int button)
{
    switch (button) {
    case CLOSE_BUTTON:
    case NO_BUTTON:
        ChildPopOut();
        break;
    case YES_BUTTON:
        OnYesClicked();
        break;
    default:
        break;
    }
}

void AdPopupDialogBase::OnBackButton()
{
    ButtonSelected(CLOSE_BUTTON);
}

// Shared end of the yes button and the tap on the frame. Closing does not depend on an offer being
// set, but the click is counted and followed only when there is one.
void AdPopupDialogBase::OnYesClicked()
{
    ChildPopOut();
    if (!_popup)
        return;
    framework::services::QuarloAnalytics::Instance().Popups.Click(_popup->marketId.value_or("None"),
                                                                 std::to_string(_popup->id));
    if (calls.DoPopupClick)
        calls.DoPopupClick(_popup);
}

void AdPopupDialogBase::Draw(const platform::GameTime& gameTime)
{
    // With no image there is nothing to draw, so the dialog closes itself. A transition while
    // disabled is taken as the closing already under way, which keeps ChildPopOut from being
    // called again on each of its frames.
    if (!_textureOfPromoImageFromWeb) {
        if (!(IsTransitioning() && !Enabled()))
            ChildPopOut();
        return;
    }
    // Captions are set before DrawAllButtons because the texts change with each offer set up.
    _buttonYes->Caption = _textYesButton;
    _buttonNo->Caption = _textNoButton;
    DrawPopup(gameTime);
    const auto& image = *_textureOfPromoImageFromWeb;
    // Guards the division below. The origin is half the image, so the position names its centre,
    // and the scale brings the image to the wanted width: 320 pixels shown at 160 gives 0.5, with
    // the height following in proportion.
    if (image.Width() > 0)
        batch->Draw(image, _popupImagePosition, std::nullopt, Color::White(), 0,
                    Vector2(float(image.Width()) / 2, float(image.Height()) / 2),
                    _popupImageWidthInPixels / float(image.Width()), platform::SpriteEffects::None, 0);
    // Drawn last so the buttons lie over the frame and the image.
    DrawAllButtons();
}

} // namespace promo::ads
