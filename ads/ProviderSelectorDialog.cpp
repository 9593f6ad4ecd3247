/*
 * Builds a column of buttons and keeps them in step with the debug selector's providers. A kind
 * button refills _providers, whose order ties each entry to a button from FirstProvider on;
 * captions, visibility, radio marks and toggles all rely on that offset. A toggle changes the
 * shared debug selection and reloads the zones, and the show button then looks for a zone whose
 * current provider is in that selection. The ad's result comes back through a callback and is
 * drawn as text. Initialize has to run before the buttons exist.
 */
#include "ads/ProviderSelectorDialog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "ads/AdZone.h"
#include "ads/DebugProviderSelector.h"
#include "framework/AssetHelper.h"
#include "framework/GameButton.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSpriteBatch.h"

namespace ads {

using framework::GameButton;
using framework::GameButtonState;

namespace {

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative char values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Sorts a provider by a case-insensitive search in its name, as no kind is asked of the provider
// itself. A name holding both "video" and "interstitial" is listed under both kinds, and one
// holding none of the three words is never listed.
bool Lists(AdType type, const std::string& className)
{
    std::string name = Lower(className);
    switch (type) {
    case AdType::Video:
        return name.find("video") != std::string::npos;
    case AdType::Interstiatial:
        return name.find("interstitial") != std::string::npos;
    default:
        return name.find("native") != std::string::npos;
    }
}

// Walks the zones in the controller's own order and returns the id of the first whose current
// provider is in the debug selection. Zones without a current provider are passed over, and -1
// means that no zone matched.
template <class Controller> int32_t FirstZoneWithSelectedProvider(const Controller& controller)
{
    AdProviderList selected = DebugProviderSelector::SelectedProviders();
    for (const auto& [id, zone] : controller.Zones())
        if (zone->CurrentProvider() &&
            std::find(selected.begin(), selected.end(), zone->CurrentProvider()) != selected.end())
            return id;
    return -1;
}

} // namespace

ProviderSelectorDialog::ProviderSelectorDialog(framework::QuarloGame& game, std::string fontAssetKey)
    : QuarloGameComponent(game), _landscapeDrawMode(std::make_shared<framework::DrawMode>(1600, 960)),
      _portraitDrawMode(std::make_shared<framework::DrawMode>(960, 1600)), _fontAssetKey(std::move(fontAssetKey))
{
}

// Only the font is used from this longer argument list; the button asset, scale and text rectangle
// are ignored because the dialog makes its own button textures.
ProviderSelectorDialog::ProviderSelectorDialog(framework::QuarloGame& game, const std::string&,
                                               std::string fontAsset, float, platform::Rectangle)
    : ProviderSelectorDialog(game, std::move(fontAsset))
{
}

void ProviderSelectorDialog::Initialize()
{
    QuarloGameComponent::Initialize();
    CreateTextures();
    // Buttons refer to their texture by asset key, so the textures are stored first. The provider
    // list comes last because captions are written only into buttons that already exist. Only the
    // portrait mode is given buttons here.
    InitializeDrawMode(_portraitDrawMode, CreateButtons(*_portraitDrawMode));
    UpdateProvidersList();
}

void ProviderSelectorDialog::OnVisibleChanged()
{
    QuarloGameComponent::OnVisibleChanged();
    // Refilled on each showing, so providers the debug selector has gained since the last one
    // appear.
    if (Visible())
        UpdateProvidersList();
}

std::shared_ptr<platform::Texture2D> ProviderSelectorDialog::CreateTexture(int width, int height,
                                                                           platform::Color color)
{
    // The width is widened to size_t before multiplying, so the pixel count is not computed in
    // int.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, color.PackedValue());
    return game.Graphics().CreateTexture(width, height, pixels, "provider selector");
}

void ProviderSelectorDialog::InjectAsset(const std::string& key, std::shared_ptr<platform::Texture2D> asset)
{
    // Checked before storing, so a texture already held under the key is left in place when this
    // throws.
    if (framework::AssetHelper::Contains(key))
        throw std::logic_error("asset " + key + " is already loaded");
    framework::AssetHelper::Store(key, std::move(asset));
}

void ProviderSelectorDialog::CreateTextures()
{
    const platform::Color grey(128, 128, 128);
    // Ten units stay free on either side: the portrait texture is 940 wide in a 960 design.
    InjectAsset(PortraitButtonAssetKey, CreateTexture(_portraitDrawMode->BaseWidth - 20, ButtonHeight, grey));
    InjectAsset(LandscapeButtonAssetKey, CreateTexture(_landscapeDrawMode->BaseWidth - 20, ButtonHeight, grey));
    // One white pixel is enough, since DrawRadio stretches it to the wanted square and tints it.
    _radioButtonTexture = CreateTexture(1, 1, platform::Color::White());
}

// Returns a button's centre. Rows are 120 apart and buttons 100 high, which leaves a gap of 20:
// index 0 is centred at 70 and index 3, the first provider, at 430.
platform::Vector2 ProviderSelectorDialog::GetButtonPositionFromTop(const framework::DrawMode& drawMode, int index)
{
    return {static_cast<float>(drawMode.BaseWidth / 2), static_cast<float>(120 * index + 70)};
}

// Counts rows upwards from the lower edge: in a design 1600 high, index 0 is centred at 1530 and
// index 1 at 1410.
platform::Vector2 ProviderSelectorDialog::GetButtonPositionFromBottom(const framework::DrawMode& drawMode, int index)
{
    return {static_cast<float>(drawMode.BaseWidth / 2), static_cast<float>(drawMode.BaseHeight - 120 * index - 70)};
}

std::string ProviderSelectorDialog::GetButtonAssetKey(const framework::DrawMode& drawMode) const
{
    // Compares addresses, not contents, so pass the dialog's own mode object; a copy of the
    // landscape mode would get the portrait key.
    return &drawMode == _landscapeDrawMode.get() ? LandscapeButtonAssetKey : PortraitButtonAssetKey;
}

std::vector<std::shared_ptr<GameButton>> ProviderSelectorDialog::CreateButtons(const framework::DrawMode& drawMode)
{
    const std::string texture = GetButtonAssetKey(drawMode);
    auto make = [&](platform::Vector2 centre, std::string caption, int group) {
        return std::make_shared<GameButton>(centre, texture, std::move(caption), _fontAssetKey, std::nullopt, false,
                                            "sounds/button", 1.0f, group);
    };
    // The order must match ButtonIndexes, because a button is known only by its place in this
    // vector.
    std::vector<std::shared_ptr<GameButton>> buttons{
        make(GetButtonPositionFromTop(drawMode, 0), "[VIDEO AD PROVIDERS]", 1),
        make(GetButtonPositionFromTop(drawMode, 1), "[INTERSTITIAL AD PROVIDERS]", 1),
        make(GetButtonPositionFromTop(drawMode, 2), "[NATIVE AD PROVIDERS]", 1),
        make(GetButtonPositionFromBottom(drawMode, 1), "[SHOW AD]", 1),
        make(GetButtonPositionFromBottom(drawMode, 0), "[CLOSE]", 1),
    };
    // All 50 provider buttons are made up front with empty captions; GetButtonState hides those
    // that have no provider.
    for (int k = 0; k < MaxProviderCount; ++k)
        buttons.push_back(make(GetButtonPositionFromTop(drawMode, 3 + k), "", 2));
    return buttons;
}

void ProviderSelectorDialog::UpdateProvidersList()
{
    _providers.clear();
    for (const auto& provider : DebugProviderSelector::Providers()) {
        if (static_cast<int>(_providers.size()) >= MaxProviderCount)
            break;
        if (!provider || !Lists(_selectedAdType, provider->ToString()))
            continue;
        // The current size of _providers is the slot of the entry about to be added, so the
        // caption is set before the push: the third match goes to button 7. The portrait mode is
        // used while no draw mode is active or the active one has too few buttons. Captions beyond
        // the new list keep their old text, but those buttons are invisible.
        if (DrawMode && FirstProvider + _providers.size() < DrawMode->Buttons.size())
            DrawMode->Buttons[FirstProvider + _providers.size()]->Caption = provider->ToString();
        else if (_portraitDrawMode->Buttons.size() > FirstProvider + _providers.size())
            _portraitDrawMode->Buttons[FirstProvider + _providers.size()]->Caption = provider->ToString();
        _providers.push_back(provider);
    }
}

bool ProviderSelectorDialog::IsProviderSelected(int index) const
{
    if (index < 0 || index >= static_cast<int>(_providers.size()))
        return false;
    AdProviderList selected = DebugProviderSelector::SelectedProviders();
    return std::find(selected.begin(), selected.end(), _providers[index]) != selected.end();
}

// With three providers listed, buttons 5 to 7 are clickable and 8 onwards invisible. The show
// button is grey until the zone found for the chosen kind has an ad available.
GameButtonState ProviderSelectorDialog::GetButtonState(int button)
{
    if (button == ShowAd)
        return IsAdAvailable() ? GameButtonState::ClickableNormal : GameButtonState::NonClickableGrey;
    if (button >= FirstProvider && button - FirstProvider >= static_cast<int>(_providers.size()))
        return GameButtonState::NonClickableInvisible;
    return GameButtonState::ClickableNormal;
}

void ProviderSelectorDialog::ButtonSelected(int button)
{
    switch (button) {
    case VideoAds:
        _selectedAdType = AdType::Video;
        UpdateProvidersList();
        return;
    case InterstitialAds:
        _selectedAdType = AdType::Interstiatial;
        UpdateProvidersList();
        return;
    case NativeAds:
        _selectedAdType = AdType::Native;
        UpdateProvidersList();
        return;
    case ShowAd:
        RunShowAd();
        return;
    case Close:
        ChildPopOut();
        return;
    default:
        break;
    }
    // Buttons past the list are ignored, so a stale index cannot reach beyond _providers.
    int k = button - FirstProvider;
    if (k < 0 || k >= static_cast<int>(_providers.size()))
        return;
    DebugProviderSelector::ToggleSelected(_providers[k]);
    // Follows the toggle so that the reload runs with the new selection.
    AdManager::Instance().ReloadZones();
}

// Instance() is called ahead of the static controller accessor and its result dropped; the other
// two zone lookups do the same.
int32_t ProviderSelectorDialog::GetVideoZoneId()
{
    (void)AdManager::Instance();
    return FirstZoneWithSelectedProvider(AdManager::VideoAdController());
}

int32_t ProviderSelectorDialog::GetInterstitialZoneId()
{
    (void)AdManager::Instance();
    return FirstZoneWithSelectedProvider(AdManager::InterstitialAdController());
}

int32_t ProviderSelectorDialog::GetNativeZoneId()
{
    (void)AdManager::Instance();
    return FirstZoneWithSelectedProvider(AdManager::NativeAdController());
}

int32_t ProviderSelectorDialog::GetSelectedProviderZoneId() const
{
    switch (_selectedAdType) {
    case AdType::Video:
        return GetVideoZoneId();
    case AdType::Interstiatial:
        return GetInterstitialZoneId();
    default:
        return GetNativeZoneId();
    }
}

bool ProviderSelectorDialog::IsAdAvailable() const
{
    // May be -1 when no zone matches; the value is passed on and the controller decides what it
    // means.
    int32_t zone = GetSelectedProviderZoneId();
    switch (_selectedAdType) {
    case AdType::Video:
        return AdManager::VideoAdController().IsVideoAvailable(zone);
    case AdType::Interstiatial:
        return AdManager::InterstitialAdController().IsInterstitialAvailable(zone);
    default:
        return AdManager::NativeAdController().IsNativeAvailable(zone);
    }
}

void ProviderSelectorDialog::RunShowAd()
{
    int32_t zone = GetSelectedProviderZoneId();
    // Captures the dialog by plain pointer, so the dialog must still exist when the ad reports its
    // end.
    auto finished = [this](bool result) { OnAdFinished(result); };
    switch (_selectedAdType) {
    case AdType::Video:
        AdManager::VideoAdController().PlayVideo(zone, finished, nullptr);
        break;
    case AdType::Interstiatial:
        AdManager::InterstitialAdController().ShowInterstitial(zone, finished, nullptr);
        break;
    default:
        AdManager::NativeAdController().ShowNative(zone, finished, nullptr);
        break;
    }
}

platform::Rectangle ProviderSelectorDialog::Bounds() const
{
    const auto& mode = DrawMode ? *DrawMode : *_portraitDrawMode;
    // A scale of zero or less counts as 1, which avoids dividing by zero before the mode has been
    // fitted to a window.
    float sx = mode.Scale.X > 0 ? mode.Scale.X : 1, sy = mode.Scale.Y > 0 ? mode.Scale.Y : 1;
    float mx = mode.Translate.X / sx, my = mode.Translate.Y / sy;
    // The margins are converted from screen to design units. With scale 0.5 and a translation of
    // 100, mx is 200, so the rectangle starts at -201 and is 1362 wide for a base width of 960.
    return {-1 - static_cast<int>(mx), -1 - static_cast<int>(my), static_cast<int>(mode.BaseWidth + 2 * mx + 2),
            static_cast<int>(mode.BaseHeight + 2 * my + 2)};
}

void ProviderSelectorDialog::DrawRadio(platform::Vector2 position, int size, platform::Color color)
{
    if (!_radioButtonTexture || !batch)
        return;
    platform::Rectangle square{static_cast<int>(position.X - size / 2), static_cast<int>(position.Y - size / 2), size,
                               size};
    batch->Draw(*_radioButtonTexture, square, std::nullopt, color);
}

void ProviderSelectorDialog::DrawRadioForButton(int button)
{
    if (!DrawMode || button < 0 || button >= static_cast<int>(DrawMode->Buttons.size()) ||
        GetButtonState(button) != GameButtonState::ClickableNormal)
        return;
    const GameButton& b = *DrawMode->Buttons[button];
    const platform::Texture2D* texture = framework::AssetHelper::GetTexture(b.ButtonTex);
    int width = texture ? texture->Width() : 0;
    // Places the mark inside the button's left edge: for a 940 wide texture centred at 480 this is
    // 480 - 470 + 20 + 25 = 55. A missing texture counts as width 0.
    platform::Vector2 centre(b.Center.X - static_cast<float>(width / 2) + Margin + RadioSize / 2.0f, b.Center.Y);
    DrawRadio(centre, RadioSize, platform::Color::Black());
    // For the three kind buttons this relies on the numeric AdType values being equal to the
    // button indexes.
    bool chosen = button < FirstProvider ? static_cast<int>(_selectedAdType) == button
                                         : IsProviderSelected(button - FirstProvider);
    // The white square of 45 lies over the black one of 50, leaving a thin black frame around a
    // chosen entry.
    if (chosen)
        DrawRadio(centre, 45, platform::Color::White());
}

void ProviderSelectorDialog::Draw(const platform::GameTime&)
{
    // Buttons go first, as the radio marks are painted on top of them.
    DrawAllButtons();
    for (int k = 0; k < static_cast<int>(_providers.size()); ++k)
        DrawRadioForButton(FirstProvider + k);
    for (int b : {VideoAds, InterstitialAds, NativeAds})
        DrawRadioForButton(b);
    if (auto* font = framework::AssetHelper::GetBMFont(_fontAssetKey)) {
        std::array<framework::BMFont*, 1> fonts{font};
        batch->DrawWrappedString(_lastResult ? "True" : "False", Bounds(), framework::FontMode::RightJustify,
                                 framework::VerticalAlign::Bottom, platform::Color::White(), false, fonts);
    }
}

} // namespace ads
