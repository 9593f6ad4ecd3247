#pragma once
#include <memory>
#include <string>

#include "ads/AdManager.h"
#include "ads/IProviderSelector.h"
#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace ads {

// A development dialog: lists the video, interstitial or native providers the
// debug selector has seen, toggles each one, and shows a test ad of the
// chosen kind. Laid out in the 960 x 1600 portrait design.
class ProviderSelectorDialog : public framework::QuarloGameComponent {
public:
    static constexpr const char* PortraitButtonAssetKey = "_port";
    static constexpr const char* LandscapeButtonAssetKey = "_land";
    static constexpr int ButtonHeight = 100;
    static constexpr int Margin = 20;
    static constexpr int RadioSize = 50;
    static constexpr int MaxProviderCount = 50;

    enum ButtonIndexes { VideoAds = 0, InterstitialAds = 1, NativeAds = 2, ShowAd = 3, Close = 4, FirstProvider = 5 };

    ProviderSelectorDialog(framework::QuarloGame& game, std::string fontAssetKey);
    ProviderSelectorDialog(framework::QuarloGame& game, const std::string& buttonAsset, std::string fontAsset,
                           float buttonScale, platform::Rectangle buttonTextRect);

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnVisibleChanged() override;
    void ButtonSelected(int button) override;
    framework::GameButtonState GetButtonState(int button) override;

    void UpdateProvidersList();
    bool IsProviderSelected(int index) const;
    const AdProviderList& ListedProviders() const { return _providers; }
    AdType SelectedAdType() const { return _selectedAdType; }
    bool LastResult() const { return _lastResult; }

    static platform::Vector2 GetButtonPositionFromTop(const framework::DrawMode& drawMode, int index);
    static platform::Vector2 GetButtonPositionFromBottom(const framework::DrawMode& drawMode, int index);
    int32_t GetSelectedProviderZoneId() const;
    static int32_t GetVideoZoneId();
    static int32_t GetInterstitialZoneId();
    static int32_t GetNativeZoneId();
    bool IsAdAvailable() const;
    // The whole window in design coordinates, grown by one on each side.
    platform::Rectangle Bounds() const;

private:
    void CreateTextures();
    std::shared_ptr<platform::Texture2D> CreateTexture(int width, int height, platform::Color color);
    // Fails on a key already present, so the dialog initialises once per run.
    static void InjectAsset(const std::string& key, std::shared_ptr<platform::Texture2D> asset);
    std::vector<std::shared_ptr<framework::GameButton>> CreateButtons(const framework::DrawMode& drawMode);
    std::string GetButtonAssetKey(const framework::DrawMode& drawMode) const;
    void RunShowAd();
    void OnAdFinished(bool result) { _lastResult = result; }
    void DrawRadioForButton(int button);
    void DrawRadio(platform::Vector2 position, int size, platform::Color color);

    std::shared_ptr<framework::DrawMode> _landscapeDrawMode;
    std::shared_ptr<framework::DrawMode> _portraitDrawMode;
    std::string _fontAssetKey;
    std::shared_ptr<platform::Texture2D> _radioButtonTexture;
    AdType _selectedAdType = AdType::Video;
    AdProviderList _providers;
    bool _lastResult = false;
};

} // namespace ads
