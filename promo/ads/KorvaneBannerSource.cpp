/*
 * Puts the kit's banner on one ad control and passes the turn on when the kit cannot serve it.
 * Show makes the checks and claims the time slot, then Show_UIThread places the kit, hooks its
 * events and asks for an ad. A kit error returns through OnKorvane_AdErrorEvent, which posts the
 * teardown and, once per show, the step to the next ad. The time stamps and the error flag are
 * atomic, and the kit itself lives in a record looked up through the control.
 */
#include "promo/ads/KorvaneBannerSource.h"

#include "platform/kits/KorvaneKit.h"
#include "promo/DrovelFileLogger.h"
#include "promo/ads/DrovelAdControl.h"
#include "promo/ads/DrovelBannerDebugText.h"

namespace promo::ads {

namespace {

using Provider = DrovelImpressionReporting::Provider;
using Clock = std::chrono::system_clock;

int64_t Millis(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

// Setting the show stamp back by the full gap makes the check in Show pass even within the same
// millisecond: built at 100000 with a gap of, say, 30000, the stamp is 70000, and a show at 100000
// finds 30000 >= 30000.
KorvaneBannerSource::KorvaneBannerSource(DrovelAdControl& control)
    : BannerSource(control),
      // The first show of a new control is not held back.
      timeOfLastAdShowRequest_Korvane(Millis(DrovelAdControl::Environment().Now()) -
                                      DrovelAdControl::MinTimeBetweenAdRefresh),
      timeOfLastKorvaneImpressionOrRequest(Millis(DrovelAdControl::Environment().Now()))
{
}

// Gives the construction time until the first impression arrives, and is precise to the
// millisecond.
Clock::time_point KorvaneBannerSource::TimeOfLastKorvaneImpressionOrRequest() const
{
    return Clock::time_point(std::chrono::milliseconds(timeOfLastKorvaneImpressionOrRequest.load()));
}

void KorvaneBannerSource::Show(const std::shared_ptr<::ads::AdProvider>&)
{
    if (control.DrovelAdType == promo::DrovelAdType::Win8SmallFlag180x240 ||
        control.DrovelAdType == promo::DrovelAdType::Win8LargeFlag210x280)
        return;
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(control);
    record->DebugText->SetLastKorvaneBannerAdError("");
    // Tested before the time slot is claimed, so a control without a unit id leaves the stamp as
    // it was.
    if (control.KorvaneAdUnitId.empty()) {
        control.ShowNextAdWithRecursionBreak(control.CurrentAdData(), false, 50);
        return;
    }
    const int64_t now = Millis(DrovelAdControl::Environment().Now());
    int64_t last = timeOfLastAdShowRequest_Korvane.load();
    // Two calls may read the same stamp, but the exchange succeeds for only one of them; the other
    // takes the too-soon path below. A failed exchange writes the current stamp into last, which
    // is why last is not const.
    if (now - last >= DrovelAdControl::MinTimeBetweenAdRefresh &&
        timeOfLastAdShowRequest_Korvane.compare_exchange_strong(last, now)) {
        // Cleared before the post, so the first error of this show can move the cycle on again.
        bHasKorvaneReportedErrorSinceLastShowCall = false;
        record->DebugText->SetDebugProviderText("Korvane");
        control.PostToUi("kit banner", [this] { Show_UIThread(); });
        return;
    }
    // Too soon after the last kit show: start the rotation again shortly.
    control.ShowNextAdWithRecursionBreak(control.CurrentAdData(), true, 50);
}

void KorvaneBannerSource::Show_UIThread()
{
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(control);
    auto kit = record->Kit();
    if (!kit) {
        kit = platform::Korvane::GetInstance().CreateBannerControl();
        kit->Left = 0;
        kit->Top = 0;
        record->SetKit(kit);
    }
    // The task may run after the control has gone. A kit created just above stays in the record
    // for a later show.
    if (!record->LifetimeHelper->IsThisControlAlive(&control))
        return;
    RemoveKorvaneControlFromParent(&control);
    control.AddMainCanvasChild(kit);
    // Unhooking first keeps a repeated show of the same kit from running each handler twice.
    // Hooking comes before SetupAd, so events raised during the set-up are heard.
    UnsubscribeFromKorvaneEvents(*kit);
    SubscribeKorvaneEvents(*kit);
    kit->SetupAd(control.KorvaneAdUnitId, static_cast<int>(control.Width), static_cast<int>(control.Height),
                 false);
}

// The flags given to Report stand for request, impression, error and click, in that order. The
// reports sit outside the WhileAlive wrappers, so an event is counted even when the control has
// gone; only the work on the control is skipped.
void KorvaneBannerSource::SubscribeKorvaneEvents(platform::KorvaneBannerControl& kit)
{
    // The subscription numbers mean something only on the kit that issued them, so that kit is
    // remembered, weakly, without keeping it alive.
    kitSubscription.kit = DrovelAdControl::GetPerBannerAdProviderInstanceData(control)->Kit();
    auto loaded = control.WhileAlive("banner loaded", [this] {
        if (control.BannerLoadedFunction)
            control.BannerLoadedFunction();
    });
    kitSubscription.request = kit.AdRequestEvent.Subscribe([loaded](const platform::KorvaneEventArg*) {
        DrovelAdControl::Report(Provider::Korvane, true, false, false, false);
        loaded();
    });
    auto impression = control.WhileAlive("kit impression", [this] {
        timeOfLastKorvaneImpressionOrRequest = Millis(DrovelAdControl::Environment().Now());
    });
    kitSubscription.impression =
        kit.AdImpressionEvent.Subscribe([impression](const platform::KorvaneEventArg*) {
            DrovelAdControl::Report(Provider::Korvane, false, true, false, false);
            impression();
        });
    kitSubscription.click = kit.AdClickedEvent.Subscribe([clicked = control.WhileAlive("kit click", [this] {
        control.IsEngagedChanged.Raise();
    })](const platform::KorvaneEventArg*) {
        DrovelAdControl::Report(Provider::Korvane, false, false, false, true);
        clicked();
    });
    std::weak_ptr<DrovelAdControl> weak = control.weak_from_this();
    kitSubscription.error =
        kit.AdErrorEvent.Subscribe([this, weak](const platform::KorvaneBannerErrorEventArg* args) {
            std::optional<std::string> text;
            // Code 3, message "No fill", id "a" and size 300x250 give "3 No fill a 300x250". Null
            // args leave the text unset, and the handler puts "Null args" in its place.
            if (args)
                text = std::to_string(args->ErrorCode) + " " + args->ErrorMessage + " " + args->AdId + " " +
                       std::to_string(args->Width) + "x" + std::to_string(args->Height);
            // The lock holds the control for the whole handler. The handler makes its own error
            // report, so each error is counted once on either branch.
            if (auto self = weak.lock())
                platform::Guarded("banner control", "kit error", [&] { OnKorvane_AdErrorEvent(text); });
            else
                DrovelAdControl::Report(Provider::Korvane, false, false, true, false);
        });
}

// Does nothing for a kit this source is not hooked to. Before the first subscription, or once the
// kit is gone, the weak pointer gives null and matches no kit; clearing the record at the end
// makes a second call do nothing too.
void KorvaneBannerSource::UnsubscribeFromKorvaneEvents(platform::KorvaneBannerControl& kit)
{
    if (kitSubscription.kit.lock().get() != &kit)
        return;
    kit.AdRequestEvent.Unsubscribe(kitSubscription.request);
    kit.AdImpressionEvent.Unsubscribe(kitSubscription.impression);
    kit.AdClickedEvent.Unsubscribe(kitSubscription.click);
    kit.AdErrorEvent.Unsubscribe(kitSubscription.error);
    kitSubscription = {};
}

void KorvaneBannerSource::OnKorvane_AdErrorEvent(const std::optional<std::string>& errorText)
{
    DrovelAdControl::Report(Provider::Korvane, false, false, true, false);
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(control);
    const std::string text = errorText.value_or("Null args");
    record->DebugText->SetLastKorvaneBannerAdError(text);
    if (record->DebugText->DoesDebugDrawAdProviderFileExist() > 0)
        DrovelFileLogger::LogToConsoleAndFileAsync(
            "Korvane", "OnKorvane_AdErrorEvent: " + text + "\r\n ##########", true);
    Hide();
    // The exchange returns false for the first error after a show and true for later ones, so a
    // burst of errors moves the cycle on by one step, not several.
    if (!bHasKorvaneReportedErrorSinceLastShowCall.exchange(true))
        control.PostToUi("kit error", [this] { control.ShowNextAd(control.CurrentAdData(), false); });
}

// With keep set to this control, its own canvas is left alone; with null, the kit leaves this
// canvas as well.
void KorvaneBannerSource::RemoveKorvaneControlFromParent(const DrovelAdControl* keep)
{
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(control);
    auto kit = record->Kit();
    if (!kit)
        return;
    if (&control != keep)
        control.RemoveMainCanvasChild(kit.get());
    record->LifetimeHelper->RemoveKorvaneControlFromActiveClasses(keep, kit.get());
}

void KorvaneBannerSource::destroyKorvane_UITask()
{
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(control);
    if (auto kit = record->Kit()) {
        platform::Guarded("banner control", "kit banner removal", [&] {
            UnsubscribeFromKorvaneEvents(*kit);
            RemoveKorvaneControlFromParent(nullptr);
        });
    }
    // Outside the guarded block, so the record forgets the kit even if the removal fails, and the
    // next show builds a new one.
    record->SetKit(nullptr);
}

// The kit is looked up when the task runs, not when it is posted, so of two calls in a row the
// second finds no kit and does nothing.
void KorvaneBannerSource::Hide()
{
    control.PostToUi("hide kit banner", [this] {
        if (DrovelAdControl::GetPerBannerAdProviderInstanceData(control)->Kit())
            destroyKorvane_UITask();
    });
}

} // namespace promo::ads
