#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/WebView.h"
#include "promo/AdData.h"

namespace promo::ads {

// A web banner in a web view: a packaged HTML page or a remote snippet.
// Packaged pages report "load" once laid out and "error" when they cannot be
// read; remote snippets are never framed here, so they fail at once.
class LifestreetControl : public platform::OverlayControl {
public:
    // Packaged pages live in this folder below the content root.
    static constexpr const char* PAGE_FOLDER = "LifeStreetBanners";

    LifestreetControl();

    promo::DrovelAdType DrovelAdType = promo::DrovelAdType::Web300x250;
    std::function<void()> OnError;
    std::function<void()> OnLoad;
    // Where the banner lies, in window pixels (set by the banner control).
    platform::Vector2 Origin;

    // UI thread. Without a connection the banner fails at once (onError).
    void RefreshAd(const std::optional<std::string>& url, bool isLocalHtml, std::function<void()> onError,
                   std::function<void()> onLoad);
    // The web view's size for a banner format.
    static platform::Point WebViewSize(promo::DrovelAdType type);
    // The page that frames a remote snippet (single-quoted src, width and height).
    static std::string IframePage(const std::string& url, int width, int height);

    // The web view's script notifications: "error" runs OnError, anything else OnLoad.
    void JavascripCallbacks(const std::string& value);
    void NavigationComplete(bool success);

    platform::WebView& WebView() { return *webView; }
    int ScriptHandlerCount() const { return scriptSubscription ? 1 : 0; }
    int NavigationHandlerCount() const { return navigationSubscription ? 1 : 0; }

    bool HitTest(platform::Vector2 position) const override;
    void Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch) override;
    void OnPointer(const platform::OverlayPointer& pointer) override;

private:
    void Attach();
    void Detach();

    std::shared_ptr<platform::WebView> webView;
    int scriptSubscription = 0;
    int navigationSubscription = 0;
};

} // namespace promo::ads
