#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/host/Event.h"
#include "platform/images/ImageDecode.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/WebView.h"
#include "promo/AdData.h"
#include "promo/SmaatoAdData.h"

namespace promo::ads {

// The full-window page of a pressed Smaato ad: the click address goes to the
// desktop's browser, with a back arrow to close the layer.
class SmaatoWebPopup : public platform::OverlayControl {
public:
    static constexpr int BarHeight = 80;
    static constexpr int CloseMargin = 20;
    static constexpr int CloseSize = 48;

    SmaatoWebPopup();
    void Navigate(const std::string& url);
    const std::string& NavigatedUrl() const { return navigated; }
    bool ProgressVisible() const { return progressVisible; }
    platform::Event<> Closed;
    std::function<void(const std::string&)> OpenLink; // tests; the launcher by default

    bool IsModal() const override { return true; }
    bool HitTest(platform::Vector2) const override { return Visible; }
    void Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch) override;
    void OnPointer(const platform::OverlayPointer& pointer) override;
    static platform::Rectangle CloseButtonBounds();

private:
    std::shared_ptr<platform::WebView> webView;
    std::string navigated;
    bool progressVisible = false;
    bool closePressed = false;
};

// One Smaato banner: an image, a text or a rich-media fragment. A press on an
// image or text ad opens the click-through layer over the window.
class SmaatoControl : public platform::OverlayControl {
public:
    SmaatoControl();

    int32_t AdSpaceID = 0;
    int32_t PublisherID = 0;
    promo::DrovelAdType DrovelAdType = promo::DrovelAdType::Web300x250;
    // Where the control lies, in window pixels.
    platform::Rectangle Bounds;

    platform::Event<std::string> OnAdError;
    platform::Event<> IsEngagedChanged;

    // UI thread: one request, its answer shown when it arrives.
    void Refresh();
    // Shows one answer (what Refresh does with it; public for tests).
    void Apply(const SmaatoAdData& data);
    void ReportError(const std::string& code);
    void ShowWebPopup();

    // The rich-media view's size for a banner format.
    static platform::Point RichMediaSize(promo::DrovelAdType type);

    // State, for the banner control and tests.
    const std::optional<SmaatoAdData>& AdData() const { return adData; }
    bool TextVisible() const { return textVisible; }
    bool ImageVisible() const { return imageVisible; }
    bool RichMediaVisible() const { return richVisible; }
    const std::shared_ptr<platform::WebView>& RichMediaView() const { return richMediaAdView; }
    const std::shared_ptr<SmaatoWebPopup>& Popup() const { return webPopup; }
    bool ImageReady() const { return imageTexture || pendingImage; }
    std::function<void(const std::string&)> OpenLink; // handed to the pop-up (tests)

    bool HitTest(platform::Vector2 position) const override;
    void Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch) override;
    void OnPointer(const platform::OverlayPointer& pointer) override;
    void OnUnloaded() override { canvas = nullptr; }

private:
    void LoadImage(const std::string& url);

    std::optional<SmaatoAdData> adData;
    bool textVisible = false;
    bool imageVisible = false;
    bool richVisible = false;
    std::string text;
    std::shared_ptr<platform::DecodedImage> pendingImage;
    std::shared_ptr<platform::Texture2D> imageTexture;
    std::shared_ptr<platform::WebView> richMediaAdView;
    std::shared_ptr<SmaatoWebPopup> webPopup;
    platform::OverlayCanvas* canvas = nullptr;
    int imageGeneration = 0;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

} // namespace promo::ads
