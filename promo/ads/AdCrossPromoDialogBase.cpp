/*
 * Runs a dialog that shows cross-promotion images as an endless carousel in a landscape or a
 * portrait layout. ShowDialog or a change of draw mode calls Setup, which starts decoding the
 * images; FinishSetupWhenDecoded, polled from Update, makes the textures, and SetupUI then builds
 * the ring of entries. A CurrentPromoTracker holds the current index and the animation position,
 * and flicks, arrow keys and buttons reach it through ButtonSelected. The display-mode values must
 * be up to date before Setup, because the choice of image, its width and the button rectangles
 * depend on them.
 */
#include "promo/ads/AdCrossPromoDialogBase.h"

#include <cmath>
#include <limits>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/QuarloAnalytics.h"
#include "platform/system/Log.h"
#include "platform/system/WorkerPool.h"

namespace promo::ads {

using framework::AssetHelper;
using platform::Color;
using platform::Rectangle;
using platform::Vector2;

namespace {

// Drops the fraction: 2.7 gives 2 and -2.7 gives -2. Converting a float that does not fit an int
// is undefined, so values from outside need a range check first, as PlayButtonRect does.
int Trunc(float v)
{
    return int(v); // toward zero
}

std::string Text(const std::optional<std::string>& s, const char* none)
{
    return s ? *s : std::string(none);
}

} // namespace

// One shared object per orientation. The current mode is recognised by comparing pointers with it,
// so another DrawMode of the same size would not count as portrait.
std::shared_ptr<framework::DrawMode> AdCrossPromoDialogBase::DrawModePortrait()
{
    static auto mode = std::make_shared<framework::DrawMode>(600, 1030);
    return mode;
}

std::shared_ptr<framework::DrawMode> AdCrossPromoDialogBase::DrawModeLandscape()
{
    static auto mode = std::make_shared<framework::DrawMode>(1050, 900);
    return mode;
}

AdCrossPromoDialogBase::AdCrossPromoDialogBase(framework::QuarloGame& game, Layout layoutValues,
                                               PromoLibraryCalls libraryCalls)
    : QuarloGameComponent(game), layout(std::move(layoutValues)), calls(std::move(libraryCalls))
{
    _dialogBackgroundTextureCurrent = layout.backgroundLandscape;
    _crossPromoImageOffsetFromBackgroundTextureCurrent = layout.imageOffsetLandscape;
    _crossPromoImageWidthInPixels = layout.imageWidthLandscape;
    // The arrows' own scales are saved because DrawNoValidPromos sets them to 0 to hide the
    // arrows; DrawPromoAtXOffset puts them back from these fields. The layout must come with all
    // four arrow buttons set.
    _buttonLandscapeArrowLeftScale = layout.landscapeArrowLeft->Scale;
    _buttonLandscapeArrowRightScale = layout.landscapeArrowRight->Scale;
    _buttonPortraitArrowLeftScale = layout.portraitArrowLeft->Scale;
    _buttonPortraitArrowRightScale = layout.portraitArrowRight->Scale;
    // Needed before UpdateVariablesBasedOnCurrentDisplayMode below, which reads the tracker's
    // image width.
    NewTracker();
    keyboardButtonsEnabled = true;
    UpdateVariablesBasedOnCurrentDisplayMode();
}

AdCrossPromoDialogBase::~AdCrossPromoDialogBase() = default;

void AdCrossPromoDialogBase::NewTracker()
{
    _currentPromoTracker = std::make_unique<CurrentPromoTracker>(_crossPromoImageWidthInPixels);
    // Captures the dialog by plain pointer; the dialog owns the tracker, which therefore does not
    // outlive it. A promo without ids is still counted, under "None" and "NULL".
    _currentPromoTracker->OnPromoBecameCurrent = [this](UIPromo& entry) {
        if (!entry.Promo)
            return;
        framework::services::QuarloAnalytics::Instance().GridPromos.LargeAdImpression(
            Text(entry.Promo->marketId, "None"), Text(entry.Promo->id, "NULL"));
        if (calls.LogPromoView)
            calls.LogPromoView(entry.Promo);
    };
}

void AdCrossPromoDialogBase::Initialize()
{
    QuarloGameComponent::Initialize();
    InitializePromo();
    UpdateVariablesBasedOnCurrentDisplayMode();
    RegisterDemandAssets({layout.buttonOnAdTexture});
    // Both modes list close, left and right in the same order, so a button number means the same
    // button in either mode.
    InitializeDrawMode(DrawModeLandscape(), std::vector<std::shared_ptr<framework::GameButton>>{
                                                layout.landscapeClose, layout.landscapeArrowLeft,
                                                layout.landscapeArrowRight});
    InitializeDrawMode(DrawModePortrait(), std::vector<std::shared_ptr<framework::GameButton>>{
                                               layout.portraitClose, layout.portraitArrowLeft,
                                               layout.portraitArrowRight});
}

void AdCrossPromoDialogBase::UpdateVariablesBasedOnCurrentDisplayMode()
{
    // No draw mode yet, as in the constructor, counts as landscape.
    const bool landscape = !DrawMode || DrawMode == DrawModeLandscape();
    _imageMode = landscape ? ImageMode::Landscape : ImageMode::Portrait;
    _dialogBackgroundTextureCurrent = landscape ? layout.backgroundLandscape : layout.backgroundPortrait;
    _crossPromoImageOffsetFromBackgroundTextureCurrent =
        landscape ? layout.imageOffsetLandscape : layout.imageOffsetPortrait;
    _crossPromoImageWidthInPixels = landscape ? layout.imageWidthLandscape : layout.imageWidthPortrait;
    // The centre of the mode's base size: 1050 by 900 gives (525, 450), and 600 by 1030 gives
    // (300, 515).
    _dialogBackgroundTexturePosition =
        DrawMode ? Vector2(float(DrawMode->BaseWidth / 2), float(DrawMode->BaseHeight / 2)) : Vector2();
    // The tracker is built for one image width. A change of more than a pixel replaces it, while a
    // smaller one keeps it together with its index and animation.
    if (std::fabs(_currentPromoTracker->CrossPromoImageWidth() - _crossPromoImageWidthInPixels) > 1.0f)
        NewTracker();
    _buttonNoPromoLoadedYOffsetInPixels = landscape ? layout.noPromoYOffsetLandscape : layout.noPromoYOffsetPortrait;
}

void AdCrossPromoDialogBase::ShowDialog(PromoPtr nullableTopPromo)
{
    _wasSetup = false;
    _nullableTopPromo = std::move(nullableTopPromo);
    // The order matters: this settles the draw mode, the next call derives the sizes and the image
    // mode from it, and Setup then picks the images by that mode.
    game.SetupDrawMode(*this);
    UpdateVariablesBasedOnCurrentDisplayMode();
    Setup();
    _numFramesToWaitUntilTextureCreationWhenShowingDialog = -1;
    ChildFadeIn();
}

void AdCrossPromoDialogBase::resetPromoLoggingFlags(const std::vector<PromoPtr>& promos)
{
    for (const auto& p : promos)
        if (p)
            p->ResetLoggingFlags();
}

void AdCrossPromoDialogBase::Setup()
{
    // Set when the work starts and not when the images are in; otherwise Update would start the
    // decoding again on each frame.
    _wasSetup = true;
    std::vector<PromoPtr> promos = calls.GetReadyPromoResults ? calls.GetReadyPromoResults() : std::vector<PromoPtr>{};
    resetPromoLoggingFlags(promos);
    // The promo given to ShowDialog wins. One asked for here is kept, so a rebuild during the same
    // showing returns to it; ShowDialog replaces it.
    if (!_nullableTopPromo && calls.GetTopPromoResult)
        _nullableTopPromo = calls.GetTopPromoResult();
    // The images are decoded on a worker; the carousel is built when all are in.
    pendingImages.clear();
    const bool landscape = _imageMode == ImageMode::Landscape;
    for (const PromoPtr& promo : promos) {
        if (!promo)
            continue;
        // Only the current orientation's picture counts. A promo that has just a portrait picture
        // is missing in landscape and can join when a change of mode runs Setup again.
        const auto& bytes = landscape ? promo->landscapeImageBytes : promo->portraitImageBytes;
        if (bytes.empty())
            continue; // left out of the carousel
        pendingImages.push_back(
            {promo, platform::PendingImage::Start(bytes, "promo " + Text(promo->id, "NULL"), platform::WorkerPool::Shared())});
    }
    if (promos.empty())
        return; // an earlier carousel stays
    // There are promos but no picture for this orientation. The empty carousel is built here,
    // because FinishSetupWhenDecoded does nothing with an empty list.
    if (pendingImages.empty()) {
        SetupUI({});
        setPromoIndexToPointToThisPromo(_nullableTopPromo);
    }
    FinishSetupWhenDecoded();
}

// Called at the end of Setup and from Update until the list is empty. It returns at the first
// image still being decoded, so the carousel appears as a whole and in the promos' order.
void AdCrossPromoDialogBase::FinishSetupWhenDecoded()
{
    if (pendingImages.empty())
        return;
    // One texture made per update: five large images made at once would
    // stall that frame by tens of milliseconds.
    bool madeOne = false;
    // With three decoded images, the first call makes texture one and stops at image two, the
    // second makes texture two and stops at image three, and the third makes the last and builds
    // the carousel.
    for (auto& p : pendingImages) {
        if (p.image->TexturePending()) {
            if (madeOne)
                return;
            madeOne = true;
        }
        if (p.image->Poll(game.Graphics()) == platform::PendingImage::Status::Decoding)
            return;
    }
    std::vector<std::pair<PromoPtr, std::shared_ptr<platform::Texture2D>>> decoded;
    // A failed image does not hold up the others: its promo is logged, reported through
    // InvalidatePromo and left out. If all fail, the carousel is built empty.
    for (auto& p : pendingImages) {
        if (p.image->Texture()) {
            decoded.emplace_back(p.promo, p.image->Texture());
        } else {
            platform::Log::Write("cross-promotion: " + p.image->Error());
            if (calls.InvalidatePromo)
                calls.InvalidatePromo(p.promo);
        }
    }
    // Emptied so that later updates return at the first test and do not rebuild the carousel.
    pendingImages.clear();
    SetupUI(decoded);
    setPromoIndexToPointToThisPromo(_nullableTopPromo);
}

void AdCrossPromoDialogBase::SetupUI(
    const std::vector<std::pair<PromoPtr, std::shared_ptr<platform::Texture2D>>>& decoded)
{
    // The old entries are about to go, so no index or animation position may carry over from them.
    NewTracker();
    _activeLoadedPromos.clear();
    float x = 0;
    // Entries are laid out toward negative x: with a width of 500 they get 0, -500 and -1000.
    // Drawing subtracts this value from the animation position, so the second entry starts 500 to
    // the right. x moves on only for an entry that was made, which leaves no gap.
    for (const auto& [promo, texture] : decoded) {
        if (auto entry = CreateUIPromoFromDrovelPromo(x, promo, texture)) {
            _activeLoadedPromos.push_back(std::move(entry));
            x -= _crossPromoImageWidthInPixels;
        }
    }
    SetupPromoLinkedList();
}

// Closes the entries into a ring: of three, the last one's next is the first and the first one's
// previous is (0 + 3 - 1) % 3 = 2. A single entry points to itself, and an empty list skips the
// loop and with it the division by zero. The links are plain pointers into the list, so they must
// be set again after it is rebuilt.
void AdCrossPromoDialogBase::SetupPromoLinkedList()
{
    const size_t n = _activeLoadedPromos.size();
    for (size_t i = 0; i < n; ++i) {
        _activeLoadedPromos[i]->NextPromo = _activeLoadedPromos[(i + 1) % n].get();
        _activeLoadedPromos[i]->PrevPromo = _activeLoadedPromos[(i + n - 1) % n].get();
    }
}

// Reads six hex digits, or three that are each doubled, with or without "#", in either case.
// "#1AF" becomes "11AAFF" and gives 17, 170, 255. Any other length or a single bad digit gives the
// default for the whole colour; the result is opaque.
Color AdCrossPromoDialogBase::HexToColor(const std::optional<std::string>& hex, Color defaultColorIfFail)
{
    if (!hex)
        return defaultColorIfFail;
    std::string s = *hex;
    if (!s.empty() && s[0] == '#')
        s.erase(0, 1);
    if (s.size() == 3)
        s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() != 6)
        return defaultColorIfFail;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        int pair = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = s[size_t(i * 2 + k)];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return defaultColorIfFail;
            pair = pair * 16 + digit;
        }
        v[i] = pair;
    }
    return Color(v[0], v[1], v[2], 255);
}

// Maps the button's "rect" (x, y, width, height in image pixels from the top left corner) to game
// coordinates, for an image centred on c and drawn W wide. With c (525, 450), W 500 and a 1000 by
// 800 texture, k is 0.5 and [400, 600, 200, 100] becomes x 525 - 250 + 200 = 475, y 450 - 200 +
// 300 = 550, size 100 by 50. Unusable data gives an empty rectangle, for which no button is drawn.
Rectangle AdCrossPromoDialogBase::PlayButtonRect(const Json* data, Vector2 c, float W, int texWidth, int texHeight)
{
    if (!data || !data->is_object() || texWidth <= 0 || texHeight <= 0)
        return {};
    // Values after the fourth are ignored.
    auto it = data->find("rect");
    if (it == data->end() || !it->is_array() || it->size() < 4)
        return {};
    float r[4];
    for (size_t i = 0; i < 4; ++i) {
        const Json& v = (*it)[i];
        if (!v.is_number())
            return {};
        r[i] = float(v.get<double>());
        if (!std::isfinite(r[i]))
            return {};
    }
    const float k = W / float(texWidth);
    const float values[4] = {c.X - W / 2 + r[0] * k, c.Y - float(texHeight) * k / 2 + r[1] * k, r[2] * k, r[3] * k};
    // Kept well inside int so the drawing's own sums cannot overflow either.
    constexpr float LIMIT = 1.0e6f;
    for (float v : values)
        if (!std::isfinite(v) || std::fabs(v) > LIMIT)
            return {};
    // A size of zero passes here, but DrawPromoAtXOffset skips such a button.
    if (values[2] < 0 || values[3] < 0)
        return {};
    return Rectangle{Trunc(values[0]), Trunc(values[1]), Trunc(values[2]), Trunc(values[3])};
}

std::unique_ptr<UIPromo> AdCrossPromoDialogBase::CreateUIPromoFromDrovelPromo(
    float x, const PromoPtr& promo, std::shared_ptr<platform::Texture2D> texture)
{
    if (!promo || !texture)
        return nullptr;
    const bool landscape = _imageMode == ImageMode::Landscape;
    const auto& data = landscape ? promo->landscapeButtonData : promo->portraitButtonData;
    const Json* buttonData = data && data->is_object() ? &*data : nullptr;
    // Gives a string member of the button data, and none when the data is no object or the member
    // is missing or of another type. HexToColor then falls back to white.
    const auto member = [&](const char* key) -> std::optional<std::string> {
        if (!buttonData)
            return std::nullopt;
        auto it = buttonData->find(key);
        if (it == buttonData->end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto entry = std::make_unique<UIPromo>();
    entry->XPositionForAnimation = x;
    entry->Promo = promo;
    entry->ButtonOnAdText = game.GetResourceString("Crosspromo/Play");
    entry->ButtonOnAdTextColor = HexToColor(member("textColor"), Color::White());
    entry->ButtonOnAdColor = HexToColor(member("buttonColor1"), Color::White());
    const Vector2 centre = _dialogBackgroundTexturePosition + _crossPromoImageOffsetFromBackgroundTextureCurrent;
    // Worked out for the image at rest in the centre; drawing adds the sliding offset. It holds
    // for the current mode's sizes, so a change of mode has to build new entries.
    entry->ButtonOnAdRectInGameCoords =
        PlayButtonRect(buttonData, centre, _crossPromoImageWidthInPixels, texture->Width(), texture->Height());
    // Moved last, since the rectangle above still needs the texture's size.
    entry->TextureOfPromoImageFromWeb = std::move(texture);
    return entry;
}

// Matches by id and not by pointer, so another object for the same promo is found too. A promo
// that is not in the carousel selects index 0, and a null one leaves the tracker as it is.
void AdCrossPromoDialogBase::setPromoIndexToPointToThisPromo(const PromoPtr& promo)
{
    if (!promo)
        return;
    int index = 0;
    for (size_t i = 0; i < _activeLoadedPromos.size(); ++i)
        if (_activeLoadedPromos[i]->Promo && _activeLoadedPromos[i]->Promo->id == promo->id) {
            index = int(i);
            break;
        }
    _currentPromoTracker->SetCurrentPromo(_activeLoadedPromos, index, false);
}

void AdCrossPromoDialogBase::Update(const platform::GameTime& gameTime)
{
    QuarloGameComponent::Update(gameTime);
    if (!Enabled())
        return; // a button closed the dialog
    // Done before the input is read, so that gestures and taps meet the sizes of the new mode.
    RecreateUIIfNeededBecauseOfDrawModeChange();
    if (DrawMode)
        _dialogBackgroundTexturePosition = Vector2(float(DrawMode->BaseWidth / 2), float(DrawMode->BaseHeight / 2));
    if (_numFramesToWaitUntilTextureCreationWhenShowingDialog > 0)
        --_numFramesToWaitUntilTextureCreationWhenShowingDialog;
    else if (!_wasSetup)
        Setup();
    // Before the scrolling steps, so that a flick in this frame already turns a carousel finished
    // now.
    FinishSetupWhenDecoded();
    UpdateGesturesForScrollingPromos();
    UpdateKeyboardScrolling();
    _currentPromoTracker->Update(gameTime);
    // Lifting the finger after a flick could also pass for a tap on the background. Taps are
    // ignored until enough frames have gone by since the last turning flick.
    if (_numFramesFromLastGesture > FRAMES_TO_BLOCK_TAP_AFTER_FLICK) {
        // A tap anywhere on the background outside the visible buttons counts as a yes, not just
        // one on the drawn play button.
        if (auto* background = AssetHelper::GetTexture(_dialogBackgroundTextureCurrent);
            background && HasClickOnTextureHappened(*this, *background, _dialogBackgroundTexturePosition,
                                                    layout.backgroundScale))
            OnYesClicked();
    }
    UpdatePromo(gameTime);
}

void AdCrossPromoDialogBase::RecreateUIIfNeededBecauseOfDrawModeChange()
{
    // Leaving landscape waits for the countdown that OnResize starts, while leaving portrait does
    // not. From 3, the updates see 3, 2 and 1 and hold back; the fourth sees 0 and may rebuild.
    // The counter then rests at -1.
    const bool rebuild = (_imageMode == ImageMode::Landscape && DrawMode != DrawModeLandscape() &&
                          _resizeFrameCountdown <= 0) ||
                         (_imageMode == ImageMode::Portrait && DrawMode != DrawModePortrait());
    if (rebuild) {
        UpdateVariablesBasedOnCurrentDisplayMode();
        Setup();
    }
    if (_resizeFrameCountdown >= 0)
        --_resizeFrameCountdown;
}

void AdCrossPromoDialogBase::EnableFlicks()
{
    auto& panel = game.TouchPanel();
    panel.EnableMouseGestures = true;
    // Adds the needed gestures to those already enabled, so other users of the panel keep theirs.
    panel.EnabledGestures |= REQUIRED_GESTURES;
}

void AdCrossPromoDialogBase::UpdateGesturesForScrollingPromos()
{
    ++_numFramesFromLastGesture;
    auto& panel = game.TouchPanel();
    // The panel belongs to the game and its settings can change while the dialog is open, so they
    // are checked again on each update.
    if (!panel.EnableMouseGestures || !(panel.EnabledGestures & REQUIRED_GESTURES))
        EnableFlicks();
    // Empties the queue, dropping gestures of other kinds, so none are left over for a later
    // frame. Each flick that is fast enough turns one step.
    while (panel.IsGestureAvailable()) {
        const platform::GestureSample g = panel.ReadGesture();
        if (g.Type != platform::GestureFlick)
            continue;
        // A flick to the right acts as the left arrow, so the images move along with the finger.
        if (g.Delta.X > FLICK_SPEED_TO_TURN) {
            ButtonSelected(LEFT_ARROW_BUTTON);
            _numFramesFromLastGesture = 0;
        } else if (g.Delta.X < -FLICK_SPEED_TO_TURN) {
            ButtonSelected(RIGHT_ARROW_BUTTON);
            _numFramesFromLastGesture = 0;
        }
    }
}

void AdCrossPromoDialogBase::UpdateKeyboardScrolling()
{
    if (!layout.enableKeyboardArrowScrolling)
        return;
    // A held key turns the carousel once; it must be seen released before it turns again. The
    // right arrow works the same way with its own flag.
    if (game.IsKeyDown(platform::Keys::Left)) {
        if (_wasKeyboardLeftArrowReleased) {
            _wasKeyboardLeftArrowReleased = false;
            ButtonSelected(LEFT_ARROW_BUTTON);
        }
    } else {
        _wasKeyboardLeftArrowReleased = true;
    }
    if (game.IsKeyDown(platform::Keys::Right)) {
        if (_wasKeyboardRightArrowReleased) {
            _wasKeyboardRightArrowReleased = false;
            ButtonSelected(RIGHT_ARROW_BUTTON);
        }
    } else {
        _wasKeyboardRightArrowReleased = true;
    }
}

// The common entry for the buttons, flicks, arrow keys and the back button. The flag given to the
// tracker is true for the right arrow and false for the left; unknown numbers do nothing.
void AdCrossPromoDialogBase::ButtonSelected(int button)
{
    switch (button) {
    case CLOSE_BUTTON:
        ChildPopOut();
        break;
    case LEFT_ARROW_BUTTON:
        _currentPromoTracker->GoToNextPromoAndCycleIfNeeded(_activeLoadedPromos, false);
        break;
    case RIGHT_ARROW_BUTTON:
        _currentPromoTracker->GoToNextPromoAndCycleIfNeeded(_activeLoadedPromos, true);
        break;
    default:
        break;
    }
}

// A scale of 0 is how DrawNoValidPromos hides the arrows, and here it also makes them unclickable.
// A number outside the button list is reported as an ordinary button.
framework::GameButtonState AdCrossPromoDialogBase::GetButtonState(int button)
{
    if (DrawMode && button >= 0 && button < int(DrawMode->Buttons.size()) && DrawMode->Buttons[size_t(button)] &&
        DrawMode->Buttons[size_t(button)]->Scale <= 0)
        return framework::GameButtonState::NonClickableInvisible;
    return framework::GameButtonState::ClickableNormal;
}

void AdCrossPromoDialogBase::OnBackButton()
{
    ButtonSelected(CLOSE_BUTTON);
}

void AdCrossPromoDialogBase::OnResize()
{
    // Holds back a switch away from landscape for the next three updates; see
    // RecreateUIIfNeededBecauseOfDrawModeChange.
    _resizeFrameCountdown = 3;
}

void AdCrossPromoDialogBase::OnVisibleChanged()
{
    QuarloGameComponent::OnVisibleChanged();
    if (Visible())
        EnableFlicks();
}

void AdCrossPromoDialogBase::OnYesClicked()
{
    ChildPopOut();
    // The result may be null, for which the tap leads to the homepage instead, provided
    // CanOpenCollection allows it.
    UIPromo* current = CurrentPromoTracker::GetPromoByIndex(_activeLoadedPromos, _currentPromoTracker->CurrentPromoIndex);
    auto& analytics = framework::services::QuarloAnalytics::Instance();
    if (current && current->Promo) {
        analytics.GridPromos.LargeAdclick(Text(current->Promo->marketId, "None"), Text(current->Promo->id, "NULL"));
        if (calls.DoPromoClick)
            calls.DoPromoClick(current->Promo);
    } else if (CanOpenCollection()) {
        analytics.GridPromos.ZVQHomepageClick();
        if (calls.RedirectToZvqHomepage)
            calls.RedirectToZvqHomepage();
    }
}

// A missing call counts as no. Both the drawing of the homepage button and the handling of the tap
// ask this, so they agree.
bool AdCrossPromoDialogBase::CanOpenCollection() const
{
    return calls.CanOpenCollection && calls.CanOpenCollection();
}

SelectionState AdCrossPromoDialogBase::GetSelectionState() const
{
    return _currentPromoTracker->GetSelectionState(_activeLoadedPromos);
}

// ---- hit tests ----

Rectangle AdCrossPromoDialogBase::GetRectForScaledTexture(const platform::Texture2D& texture, Vector2 texPos,
                                                          float textureScale)
{
    // Half the drawn size, as texPos is the centre. A 400 by 200 texture at scale 0.5 on (300,
    // 200) gives 100 and 50, hence a rectangle at (200, 150) of 200 by 100.
    const float h = float(texture.Width()) * textureScale * 0.5f;
    const float v = float(texture.Height()) * textureScale * 0.5f;
    const float left = texPos.X - h;
    const float top = texPos.Y - v;
    return Rectangle{Trunc(left), Trunc(top), Trunc(h + texPos.X - left), Trunc(v + texPos.Y - top)};
}

bool AdCrossPromoDialogBase::IsPositionOnTexture(Vector2 p, const platform::Texture2D& texture, Vector2 texPos,
                                                 float textureScale)
{
    const Rectangle r = GetRectForScaledTexture(texture, texPos, textureScale);
    // All four edges count as inside.
    return float(r.X) <= p.X && p.X <= float(r.X + r.Width) && float(r.Y) <= p.Y && p.Y <= float(r.Y + r.Height);
}

bool AdCrossPromoDialogBase::HasClickOnTextureHappened(framework::QuarloGameComponent& dialog,
                                                       const platform::Texture2D& texture, Vector2 texPos,
                                                       float textureScale)
{
    // While a child dialog is open, taps are not meant for this one.
    if (!dialog.DrawMode || dialog.ActiveChild)
        return false;
    auto* owner = framework::QuarloGame::Instance;
    if (!owner)
        return false;
    // Buttons hidden by a scale of 0 do not shield the background, so a tap where an arrow used to
    // be counts as one on the texture.
    const auto onButton = [&](Vector2 p) {
        for (const auto& button : dialog.DrawMode->Buttons)
            if (button && button->Scale > 0 && button->Contains(p))
                return true;
        return false;
    };
    // TapStart is read only after IsTap has held, so the order of the tests below must stay.
    for (const auto& touch : owner->GetRawTouchState(dialog.DrawMode.get())) {
        // The end of a drag is no tap, nor is a stroke that went down on a button.
        if (!touch.IsTap() || onButton(touch.Position) || onButton(*touch.TapStart))
            continue;
        // The first tap clear of the buttons decides, and later touches are not looked at. Both
        // its start and its end must lie on the texture.
        return IsPositionOnTexture(touch.Position, texture, texPos, textureScale) &&
               IsPositionOnTexture(*touch.TapStart, texture, texPos, textureScale);
    }
    return false;
}

// ---- drawing ----

void AdCrossPromoDialogBase::Draw(const platform::GameTime& gameTime)
{
    batch->SaveContext();
    // Tells loading from an empty result, since the list is empty in both cases. DrawAllButtons is
    // left out while loading.
    if (!IsSetUp()) {
        PreDrawPromo(false, gameTime);
        DrawLoadingText();
        PostDrawPromo(false, gameTime);
    } else if (!_activeLoadedPromos.empty()) {
        PreDrawPromo(true, gameTime);
        // Must come before DrawAllButtons, because drawing an entry also restores the arrows'
        // scales.
        DrawValidPromos();
        PostDrawPromo(true, gameTime);
        DrawAllButtons();
    } else {
        PreDrawPromo(false, gameTime);
        DrawNoValidPromos();
        PostDrawPromo(false, gameTime);
        DrawAllButtons();
    }
    batch->RestoreContext();
}

void AdCrossPromoDialogBase::DrawValidPromos()
{
    // Entries outside the view are drawn as well; the clipping in DrawPromoAtXOffset cuts them
    // away.
    for (const auto& entry : _activeLoadedPromos)
        DrawPromoAtXOffset(*entry);
}

// Shrinks about the centre: a 200 by 100 rectangle at (50, 50) with f 0.5 becomes 100 by 50 at
// (100, 75).
Rectangle AdCrossPromoDialogBase::ShrinkRectangleForText(Rectangle rect, float f)
{
    const int w = Trunc(float(rect.Width) * f);
    const int h = Trunc(float(rect.Height) * f);
    return Rectangle{rect.X + (rect.Width - w) / 2, rect.Y + (rect.Height - h) / 2, w, h};
}

void AdCrossPromoDialogBase::DrawPromoAtXOffset(const UIPromo& entry)
{
    const auto& texture = entry.TextureOfPromoImageFromWeb;
    if (!texture || texture->Width() <= 0)
        return;
    layout.landscapeArrowLeft->Scale = _buttonLandscapeArrowLeftScale;
    layout.landscapeArrowRight->Scale = _buttonLandscapeArrowRightScale;
    layout.portraitArrowLeft->Scale = _buttonPortraitArrowLeftScale;
    layout.portraitArrowRight->Scale = _buttonPortraitArrowRightScale;

    // Scales the image to the layout's width; its height follows in proportion.
    const float k = _crossPromoImageWidthInPixels / float(texture->Width());
    const Vector2 p = _dialogBackgroundTexturePosition + _crossPromoImageOffsetFromBackgroundTextureCurrent;
    // Clips to the place of the centred image, so a neighbour sliding in shows just the part that
    // has reached it.
    batch->StartClipping(GetRectForScaledTexture(*texture, p, k));
    // The distance from the centre: with the animation at -200, an entry placed at -500 is drawn
    // 300 to the right. At 0 the entry is the centred one.
    const float o = _currentPromoTracker->CurrentAnimationXPosition - entry.XPositionForAnimation;
    const Vector2 origin(float(texture->Width()) / 2, float(texture->Height()) / 2);
    batch->Draw(*texture, Vector2(p.X + o, p.Y), std::nullopt, Color::White(), 0, origin, k,
                platform::SpriteEffects::None, 0);
    // A copy, so the offset does not build up in the stored rectangle from frame to frame.
    Rectangle button = entry.ButtonOnAdRectInGameCoords;
    // Far-off entries drift without limit; keep the sum inside int.
    const float shifted = float(button.X) + std::trunc(o);
    if (button.Width > 0 && button.Height > 0 && std::fabs(shifted) < 1.0e7f) {
        button.X = int(shifted);
        if (auto* buttonTexture = AssetHelper::GetTexture(layout.buttonOnAdTexture))
            batch->Draw(*buttonTexture, button, std::nullopt, entry.ButtonOnAdColor);
        // Without a font the button is still drawn, just without its text.
        auto* font = layout.buttonOnAdFont.empty() ? nullptr : AssetHelper::GetBMFont(layout.buttonOnAdFont);
        if (!entry.ButtonOnAdText.empty() && font) {
            Rectangle r = ShrinkRectangleForText(button, layout.buttonOnAdFontRectSizeMultiplicationFactor);
            // Moves the text up by a share of its height, then down by 5: height 60 with a
            // multiplier of 0.5 gives 25 up in all.
            r.Y = r.Y - Trunc(float(r.Height) * layout.textYPositionOffsetMultiplier) + 5;
            framework::BMFont* fonts[] = {font};
            batch->DrawWrappedString(entry.ButtonOnAdText, r, framework::FontMode::Center,
                                     framework::VerticalAlign::Center, entry.ButtonOnAdTextColor, false, fonts);
        }
    }
    batch->StopClipping();
}

void AdCrossPromoDialogBase::DrawLoadingText()
{
    auto* font = layout.buttonOnAdFont.empty() ? nullptr : AssetHelper::GetBMFont(layout.buttonOnAdFont);
    if (!font || layout.textLoading.empty())
        return;
    const Vector2 c = _dialogBackgroundTexturePosition;
    const float w = _crossPromoImageWidthInPixels;
    // A band 98 percent of the image width around the dialog's centre: with centre (525, 450) and
    // width 500 it starts at (280, 352) and is 490 by 200 before shrinking.
    Rectangle r =
        ShrinkRectangleForText(Rectangle{Trunc(c.X - w * 0.49f), Trunc(c.Y - 98), Trunc(w * 0.98f), 200},
                               layout.buttonOnAdFontRectSizeMultiplicationFactor);
    r.Y += layout.textLoadingYOffset;
    framework::BMFont* fonts[] = {font};
    batch->DrawWrappedString(layout.textLoading, r, framework::FontMode::Center, framework::VerticalAlign::Center,
                             layout.textLoadingColor, false, fonts);
}

void AdCrossPromoDialogBase::DrawNoValidPromos()
{
    // Hides the arrows in both layouts, as there is nothing to turn. Done before the early return,
    // so it holds without a homepage button too.
    layout.landscapeArrowLeft->Scale = 0;
    layout.landscapeArrowRight->Scale = 0;
    layout.portraitArrowLeft->Scale = 0;
    layout.portraitArrowRight->Scale = 0;
    // The homepage button only where a click on it opens a page.
    if (!CanOpenCollection())
        return;
    const bool landscape = _imageMode == ImageMode::Landscape;
    const Vector2 s = landscape ? layout.noPromoSizeLandscape : layout.noPromoSizePortrait;
    const Vector2 c = _dialogBackgroundTexturePosition;
    // Centred on the dialog and then moved down by the current orientation's offset, or up when
    // that is negative.
    const Rectangle rect{Trunc(c.X - s.X / 2), Trunc(c.Y - s.Y / 2 + _buttonNoPromoLoadedYOffsetInPixels),
                         Trunc(s.X), Trunc(s.Y)};
    if (auto* buttonTexture = AssetHelper::GetTexture(layout.buttonOnAdTexture))
        batch->Draw(*buttonTexture, rect, std::nullopt, layout.noPromoLoadedButtonColor);
    auto* font = layout.buttonOnAdFont.empty() ? nullptr : AssetHelper::GetBMFont(layout.buttonOnAdFont);
    if (!font || layout.textNoPromoLoaded.empty())
        return;
    Rectangle r = ShrinkRectangleForText(rect, layout.buttonOnAdFontRectSizeMultiplicationFactor);
    r.Y += layout.textNoPromoYOffset;
    framework::BMFont* fonts[] = {font};
    batch->DrawWrappedString(layout.textNoPromoLoaded, r, framework::FontMode::Center, framework::VerticalAlign::Center,
                             layout.textNoPromoLoadedColor, true, fonts);
}

} // namespace promo::ads
