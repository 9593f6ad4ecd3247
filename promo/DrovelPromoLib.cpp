#include "promo/DrovelPromoLib.h"

namespace promo {
namespace {

DrovelPromoLib::State& PromoState()
{
    static DrovelPromoLib::State state;
    return state;
}

struct PopupState {
    std::mutex lockCachedAlreadyUsedPopups;
    std::vector<int64_t> cachedAlreadyUsedPopups;
    std::shared_ptr<const PopupResult> cachedPopup;
    bool isInitialized = false;
};

PopupState& Popups()
{
    static PopupState state;
    return state;
}

} // namespace

std::mutex& DrovelPromoLib::promoLock()
{
    static std::mutex lock;
    return lock;
}

DrovelPromoLib::State DrovelPromoLib::Snapshot()
{
    std::lock_guard guard(promoLock());
    return PromoState();
}

std::shared_ptr<const PopupResult> DrovelPopupLib::CachedPopup()
{
    std::lock_guard guard(Popups().lockCachedAlreadyUsedPopups);
    return Popups().cachedPopup;
}

std::vector<int64_t> DrovelPopupLib::CachedAlreadyUsedPopups()
{
    std::lock_guard guard(Popups().lockCachedAlreadyUsedPopups);
    return Popups().cachedAlreadyUsedPopups;
}

bool DrovelPopupLib::IsInitialized()
{
    std::lock_guard guard(Popups().lockCachedAlreadyUsedPopups);
    return Popups().isInitialized;
}

} // namespace promo
