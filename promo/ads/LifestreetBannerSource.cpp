/*
 * Picks the web banner address that fits the control's size and has a LifestreetControl show it.
 * Show posts the work to the UI thread, where the child control is built on first use and reused
 * afterwards. The outcome comes back through OnAdLoad, which counts an impression, or OnAdError,
 * which asks for the next ad.
 */
#include "promo/ads/LifestreetBannerSource.h"

#include "ads/BannerIdentityProviders.h"
#include "promo/DrovelFileLogger.h"
#include "promo/ads/DrovelAdControl.h"
#include "promo/ads/DrovelBannerDebugText.h"
#include "promo/ads/LifestreetControl.h"

namespace promo::ads {

namespace {

using Provider = DrovelImpressionReporting::Provider;

} // namespace

// The task holds its own reference to the provider, so the addresses outlive the caller.
void LifestreetBannerSource::Show(const std::shared_ptr<::ads::AdProvider>& provider)
{
    DrovelAdControl::GetPerBannerAdProviderInstanceData(control)->DebugText->SetDebugProviderText(
        "Lifestreet");
    control.PostToUi("lifestreet", [this, provider] { Show_UIThread(provider); });
}

// The format is copied only when the child is built, while the position is copied on every show.
void LifestreetBannerSource::Show_UIThread(const std::shared_ptr<::ads::AdProvider>& provider)
{
    if (!lifestreetControl) {
        lifestreetControl = std::make_shared<LifestreetControl>();
        lifestreetControl->DrovelAdType = control.DrovelAdType;
        control.AddMainCanvasChild(lifestreetControl);
    }
    lifestreetControl->Origin = {static_cast<float>(control.Left), static_cast<float>(control.Top)};
    // A null provider or one of another kind gives null here, leaves url null and ends in the skip
    // below. Past that point identity is therefore never null.
    auto identity = std::dynamic_pointer_cast<::ads::LifestreetBannerAdProvider>(provider);
    const std::string* url = nullptr;
    if (identity) {
        switch (lifestreetControl->DrovelAdType) {
        case promo::DrovelAdType::Web728x90:
            url = &identity->BannerIframe728;
            break;
        case promo::DrovelAdType::Web300x250:
            url = &identity->BannerIframe300;
            break;
        case promo::DrovelAdType::Web250x250:
            url = &identity->BannerIframe250;
            break;
        case promo::DrovelAdType::Web160x600:
            url = &identity->BannerIframe160;
            break;
        // A size without an address, such as Web300x600, leaves url null.
        default:
            break;
        }
    }
    if (!url) {
        // No address for this size (or an identity without addresses).
        DrovelAdControl::Report(Provider::Lifestreet, false, false, true, false);
        DrovelAuxLogger::Log("DrovelAdControl", "skipping, invalid banner size");
        control.ShowNextAdWithRecursionBreak(control.CurrentAdData(), false, 50);
        return;
    }
    // Counted before RefreshAd, which can call the error callback before it returns, as it does
    // without a connection.
    DrovelAdControl::Report(Provider::Lifestreet, true, false, false, false);
    lifestreetControl->RefreshAd(*url, identity->IsLocalHtml,
                                 control.WhileAlive("web banner", [this] { OnAdError(); }),
                                 control.WhileAlive("web banner", [this] { OnAdLoad(); }));
}

void LifestreetBannerSource::OnAdLoad()
{
    DrovelAdControl::Report(Provider::Lifestreet, false, true, false, false);
    if (control.BannerLoadedFunction)
        control.BannerLoadedFunction();
}

void LifestreetBannerSource::OnAdError()
{
    DrovelAdControl::Report(Provider::Lifestreet, false, false, true, false);
    control.ShowNextAd(control.CurrentAdData(), false);
}

// The member is read when the task runs, on the thread that owns it.
void LifestreetBannerSource::Hide()
{
    control.PostToUi("hide web banner", [this] { control.DropMainCanvasChild(lifestreetControl); });
}

} // namespace promo::ads
