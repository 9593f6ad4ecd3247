#include "promo/ads/LifestreetControl.h"

#include "platform/net/NetworkInfo.h"
#include "platform/host/UiDispatcher.h"

namespace promo::ads {

namespace {

constexpr const char* ERROR_HOOK =
    "window.onerror = function(error, url, line) { window.external.notify('error');};";

// Text for a single-quoted attribute value.
std::string AttributeEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

LifestreetControl::LifestreetControl() : webView(std::make_shared<platform::WebView>())
{
    webView->DefaultBackgroundColor = platform::Color(0, 0, 0, 0); // the page shows through
}

platform::Point LifestreetControl::WebViewSize(promo::DrovelAdType type)
{
    switch (type) {
    case promo::DrovelAdType::Web160x600: return {160, 600};
    case promo::DrovelAdType::Web728x90: return {728, 90};
    case promo::DrovelAdType::Web300x600: return {300, 600};
    case promo::DrovelAdType::Web250x250: return {250, 250};
    default: return {300, 250};
    }
}

std::string LifestreetControl::IframePage(const std::string& url, int width, int height)
{
    return "<html><body style=\"margin:0;overflow:hidden\"><iframe src='" + AttributeEscape(url) +
           "' frameborder='0' width='" + std::to_string(width) + "' height='" + std::to_string(height) +
           "' marginheight=\"0\" marginwidth=\"0\" allowtransparency=\"true\" scrolling=\"no\"></iframe></body></html>";
}

void LifestreetControl::RefreshAd(const std::optional<std::string>& url, bool isLocalHtml,
                                  std::function<void()> onError, std::function<void()> onLoad)
{
    OnError = std::move(onError);
    OnLoad = std::move(onLoad);
    // Without a connection the banner cannot load; failing at once lets the
    // cycle move on instead of stalling until the next refresh.
    if (!platform::NetworkInfo::IsConnected()) {
        if (OnError)
            OnError();
        return;
    }
    platform::Point size = WebViewSize(DrovelAdType);
    webView->Bounds = {static_cast<int>(Origin.X), static_cast<int>(Origin.Y), size.X, size.Y};
    if (isLocalHtml) {
        if (!url) {
            if (OnError)
                OnError();
            return;
        }
        // A name that is empty or leaves the folder is refused by the view,
        // which reports it as an "error" notification.
        Detach();
        Attach();
        webView->NavigateToPackagedPage(PAGE_FOLDER, *url);
        return;
    }
    // A remote page would be fetched and run; this view does neither, so a
    // remote banner cannot show and counts as an error at once.
    Detach();
    webView->NavigateToString(IframePage(url.value_or(""), size.X, size.Y));
    if (OnError)
        OnError();
}

void LifestreetControl::Attach()
{
    scriptSubscription = webView->ScriptNotify.Subscribe([this](std::string value) { JavascripCallbacks(value); });
    navigationSubscription = webView->NavigationCompleted.Subscribe([this](bool ok) { NavigationComplete(ok); });
}

void LifestreetControl::Detach()
{
    if (scriptSubscription)
        webView->ScriptNotify.Unsubscribe(scriptSubscription);
    if (navigationSubscription)
        webView->NavigationCompleted.Unsubscribe(navigationSubscription);
    scriptSubscription = navigationSubscription = 0;
}

void LifestreetControl::NavigationComplete(bool)
{
    webView->InvokeScriptAsync("eval", {ERROR_HOOK}, nullptr);
}

void LifestreetControl::JavascripCallbacks(const std::string& value)
{
    auto& action = value == platform::WebView::ERROR_NOTIFICATION ? OnError : OnLoad;
    if (action)
        action();
}

bool LifestreetControl::HitTest(platform::Vector2 position) const
{
    return Visible && webView->HitTest(position);
}

void LifestreetControl::Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch)
{
    platform::Point size = WebViewSize(DrovelAdType);
    webView->Bounds = {static_cast<int>(Origin.X), static_cast<int>(Origin.Y), size.X, size.Y};
    webView->Draw(canvas, batch);
}

void LifestreetControl::OnPointer(const platform::OverlayPointer& pointer)
{
    webView->OnPointer(pointer);
}

} // namespace promo::ads
