#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "promo/PromoRecords.h"

namespace promo::ads {

// What the offers' dialogs ask of the promotion and pop-up libraries, as
// replaceable calls: the defaults reach the libraries, tests script them.
// The client's not-set-up errors become "no offer" here, so a game that skipped
// its set-up shows the default grid image and never a pop-up.
struct PromoLibraryCalls {
    using PromoPtr = std::shared_ptr<PromoResult>;
    std::function<std::vector<PromoPtr>()> GetReadyPromoResults;
    std::function<PromoPtr()> GetTopPromoResult;
    std::function<void(const PromoPtr&)> InvalidatePromo;
    std::function<void(const PromoPtr&)> LogPromoView;
    std::function<void(const PromoPtr&)> DoPromoClick;
    std::function<void()> RedirectToZvqHomepage;
    // Whether the build names the maker's collection page (a homepage click leads somewhere).
    std::function<bool()> CanOpenCollection;

    static PromoLibraryCalls Library();
};

struct PopupLibraryCalls {
    using PopupPtr = std::shared_ptr<const PopupResult>;
    std::function<bool()> LoadPopupAds;
    std::function<std::string()> GetLanguageCode;
    std::function<PopupPtr()> CheckIfPopupShouldBeShown;
    std::function<void(const PopupPtr&)> LogPopupView;
    std::function<void(const PopupPtr&)> DoPopupClick;
    std::function<void(const PopupPtr&)> InvalidatePopupImage;

    static PopupLibraryCalls Library();
};

} // namespace promo::ads
