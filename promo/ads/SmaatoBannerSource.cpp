/*
 * Shows Smaato ads through one child control, built on the first show and refreshed on each one.
 * Its errors move the cycle on, and its presses are counted as clicks and passed to the owning
 * control's listeners.
 */
#include "promo/ads/SmaatoBannerSource.h"

#include "promo/ads/DrovelAdControl.h"
#include "promo/ads/SmaatoControl.h"

namespace promo::ads {

namespace {

using Provider = DrovelImpressionReporting::Provider;

} // namespace

void SmaatoBannerSource::Show(const std::shared_ptr<::ads::AdProvider>&)
{
    control.PostToUi("smaato", [this] { Show_UIThread(); });
}

// Ids, format, position and handlers are set only while the child is being built. Reusing the
// child therefore never subscribes a handler twice.
void SmaatoBannerSource::Show_UIThread()
{
    if (!smaatoControl) {
        auto data = control.CurrentAdData();
        auto smaato = std::make_shared<SmaatoControl>();
        smaato->DrovelAdType = control.DrovelAdType;
        // Without a current answer both ids are 0, and the request is still made.
        smaato->PublisherID = data ? data->SomaPublisherId : 0;
        smaato->AdSpaceID = data ? data->SomaAdSpaceId : 0;
        const platform::Rectangle bounds = DrovelAdControl::GetAdBounds(control.DrovelAdType);
        smaato->Bounds = {static_cast<int>(control.Left), static_cast<int>(control.Top), bounds.Width,
                          bounds.Height};
        smaato->OnAdError.Subscribe(control.WhileAlive("smaato", [this](const std::string&) {
            DrovelAdControl::Report(Provider::Smaato, false, false, true, false);
            control.ShowNextAd(control.CurrentAdData(), false);
        }));
        smaato->IsEngagedChanged.Subscribe(control.WhileAlive("smaato", [this] {
            // A press on the ad is a click, not one more impression.
            DrovelAdControl::Report(Provider::Smaato, false, false, false, true);
            control.IsEngagedChanged.Raise();
        }));
        smaatoControl = smaato;
        control.AddMainCanvasChild(smaato);
    }
    // Counted before Refresh, so the request comes ahead of any error it leads to.
    DrovelAdControl::Report(Provider::Smaato, true, false, false, false);
    smaatoControl->Refresh();
}

void SmaatoBannerSource::Hide()
{
    control.PostToUi("hide smaato", [this] { control.DropMainCanvasChild(smaatoControl); });
}

} // namespace promo::ads
