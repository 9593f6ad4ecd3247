/*
 * Shows a Vungle banner in the control, or moves the cycle on when the size or the provider does
 * not fit. The provider pointer is set and read only inside work posted to the UI, so neither Show
 * nor Hide touches it directly.
 */
#include "promo/ads/VungleBannerSource.h"

#include "ads/AdProvider.h"
#include "promo/DrovelFileLogger.h"
#include "promo/ads/DrovelAdControl.h"
#include "promo/ads/DrovelBannerDebugText.h"
#include "promo/ads/IVungleBannerAdProvider.h"

namespace promo::ads {

void VungleBannerSource::Show(const std::shared_ptr<::ads::AdProvider>& provider)
{
    if (control.DrovelAdType != promo::DrovelAdType::Web300x250) {
        DrovelAuxLogger::Log("DrovelAdControl", "skipping, invalid banner size");
        control.ShowNextAdWithRecursionBreak(control.CurrentAdData(), false, 50);
        return;
    }
    auto vungle = std::dynamic_pointer_cast<IVungleBannerAdProvider>(provider);
    if (!vungle) {
        // An identity without a source behind it: move on rather than stall.
        DrovelAuxLogger::Log("DrovelAdControl", "skipping, no Vungle source");
        control.ShowNextAdWithRecursionBreak(control.CurrentAdData(), false, 50);
        return;
    }
    DrovelAdControl::GetPerBannerAdProviderInstanceData(control)->DebugText->SetDebugProviderText("Vungle");
    control.PostToUi("vungle", [this, vungle] {
        // Kept so that a later Hide reaches the provider that is showing.
        vungleProvider = vungle;
        vungle->ShowAd(control, control.WhileAlive("vungle done", [this] {
            control.ShowNextAd(control.CurrentAdData(), false);
        }));
    });
}

void VungleBannerSource::Hide()
{
    control.PostToUi("hide vungle", [this] {
        // Empty when Hide comes before a Show got as far as its posted step, as after a skipped
        // size.
        if (vungleProvider)
            vungleProvider->HideAd();
    });
}

} // namespace promo::ads
