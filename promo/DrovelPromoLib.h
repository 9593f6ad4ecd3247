#pragma once
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "promo/PromoRecords.h"

namespace promo {

// The cross-promotion library's state. Requests, cache and choice arrive with
// the promotions work; until then its entry points do nothing.
class DrovelPromoLib {
public:
    static constexpr int CACHE_PROMO_COUNT = 5;
    static constexpr const char* PROMOS_CACHE_DATAFILE = "promoscache.dat";

    struct State {
        std::shared_ptr<PromoResult> cachedTopPromo;
        int cachedTopPromoHits = 0;
        std::vector<std::shared_ptr<PromoResult>> pendingPromos, readyPromos, deleteablePromos;
    };

    // Placeholders the session start already calls: nothing to fetch yet.
    static void InitializeAsync() {}
    static void RequestPromos() {}

    // A copy of the lists, taken under the library's lock.
    static State Snapshot();

private:
    static std::mutex& promoLock();
};

// The pop-up library's state, likewise.
class DrovelPopupLib {
public:
    static constexpr int CACHE_MAX_NUM_USED_IDS_COUNT = 30;
    static constexpr const char* POPUPS_CACHE_DATAFILE = "popupscache.dat";
    static constexpr const char* JSON_NAME_CACHED_USED_POPUP_IDS = "cachedAlreadyUsedPopups";
    static constexpr const char* JSON_NAME_CACHED_POPUP = "cachedPopup";

    static void InitializeAsync() {}
    static void RequestPopupIfRequired() {}

    static std::shared_ptr<const PopupResult> CachedPopup();
    static std::vector<int64_t> CachedAlreadyUsedPopups();
    static bool IsInitialized();
};

} // namespace promo
