/*
 * Fills the two call tables with functions that forward to the promotion, pop-up and general
 * libraries. Apart from CanOpenCollection, they go through Guarded or GuardedVoid, so a failure
 * reaches the dialogs as an empty result rather than an exception. Nothing is kept between calls:
 * each Library() builds a new table, and replacing a function in one leaves the others unchanged.
 */
#include "promo/ads/OfferLibraries.h"

#include "platform/system/Guarded.h"
#include "promo/DrovelException.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelLinks.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"

namespace promo::ads {

namespace {

// Runs a library call on the game thread: the client's misuse errors mean
// there is no offer; any other failure is logged and also gives none.
template <class R, class F> R Guarded(const char* what, F&& call, R fallback)
{
    // Callers name R themselves, which lets a plain {} or nullptr serve as the fallback.
    return platform::Guarded<R>(
        "offers", what,
        [&]() -> R {
            // Caught inside the outer guard, so a misuse error gives the fallback without being
            // logged as a failure.
            try {
                return call();
            } catch (const DrovelException&) {
                return fallback;
            }
        },
        fallback);
}

// Guarded needs a value to return, so a dummy 0 stands in for the missing result. It is dropped,
// and the caller cannot tell whether the call failed.
template <class F> void GuardedVoid(const char* what, F&& call)
{
    Guarded<int>(
        what,
        [&] {
            call();
            return 0;
        },
        0);
}

} // namespace

PromoLibraryCalls PromoLibraryCalls::Library()
{
    PromoLibraryCalls c;
    // A failure looks the same as having no promotion ready: an empty list.
    c.GetReadyPromoResults = [] {
        return Guarded<std::vector<PromoPtr>>("ready promotions",
                                              [] { return DrovelPromoLib::GetReadyPromoResults(); }, {});
    };
    c.GetTopPromoResult = [] {
        return Guarded<PromoPtr>(
            "top promotion", [] { return DrovelPromoLib::GetTopPromoResult(); }, nullptr);
    };
    // Capturing p by reference works because the guard returns only after the call has run.
    c.InvalidatePromo = [](const PromoPtr& p) {
        GuardedVoid("invalidating a promotion", [&] { DrovelPromoLib::InvalidatePromo(p); });
    };
    c.LogPromoView = [](const PromoPtr& p) {
        GuardedVoid("a promotion view", [&] { DrovelPromoLib::LogPromoView(p); });
    };
    c.DoPromoClick = [](const PromoPtr& p) {
        GuardedVoid("a promotion click", [&] { DrovelPromoLib::DoPromoClick(p); });
    };
    c.RedirectToZvqHomepage = [] {
        GuardedVoid("opening the collection", [] { DrovelPromoLib::RedirectToZvqHomepage(); });
    };
    // Only asks whether a page is set; nothing is opened.
    c.CanOpenCollection = [] { return DrovelLinks::StoreCollectionPage().has_value(); };
    return c;
}

PopupLibraryCalls PopupLibraryCalls::Library()
{
    PopupLibraryCalls c;
    // When the switch cannot be read, pop-ups count as switched off.
    c.LoadPopupAds = [] {
        return Guarded<bool>(
            "pop-up switch", [] { return DrovelLib::LoadPopupAds(); }, false);
    };
    c.GetLanguageCode = [] {
        return Guarded<std::string>(
            "language", [] { return DrovelLib::GetLanguageCode(); }, std::string());
    };
    // Null means no pop-up, whether none is due or the check failed.
    c.CheckIfPopupShouldBeShown = [] {
        return Guarded<PopupPtr>(
            "pop-up check", [] { return DrovelPopupLib::CheckIfPopupShouldBeShown(false); }, nullptr);
    };
    c.LogPopupView = [](const PopupPtr& p) {
        GuardedVoid("a pop-up view", [&] { DrovelPopupLib::LogPopupView(p); });
    };
    c.DoPopupClick = [](const PopupPtr& p) {
        GuardedVoid("a pop-up click", [&] { DrovelPopupLib::DoPopupClick(p); });
    };
    c.InvalidatePopupImage = [](const PopupPtr& p) {
        GuardedVoid("invalidating a pop-up image", [&] { DrovelPopupLib::InvalidatePopupImage(p); });
    };
    return c;
}

} // namespace promo::ads
