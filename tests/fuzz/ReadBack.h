/*
 * Turns records into their cache text, reads them again and aborts the process when a step throws
 * or a result differs. Promotions and pop-ups are compared here through their JSON; ReadBack hands
 * the reread snapshot to its caller, which has to compare it itself.
 */
#pragma once
// The write-and-read-back checks of the targets whose records are cached.
#include <cstdio>
#include <string>
#include <vector>

#include "promo/DrovelCommonCache.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzzsupport {

inline void RequirePromosReadBackEqual(const std::vector<promo::DrovelPromoLib::PromoPtr>& records)
{
    using promo::DrovelPromoLib;
    const std::string text =
        MustNotThrow("writing the promotions", [&] { return DrovelPromoLib::WritePromoCache(records, 7); });
    const auto back =
        MustNotThrow("reading the promotions back", [&] { return DrovelPromoLib::ReadPromoCache(text); });
    // Checked before the loop, which indexes both lists by the size of one.
    FUZZ_REQUIRE(back.size() == records.size());
    for (size_t i = 0; i < back.size(); ++i)
        FUZZ_REQUIRE(back[i]->GetAsJson() == records[i]->GetAsJson());
}

inline void RequirePopupReadsBackEqual(const promo::PopupResult& popup, const std::vector<int64_t>& used)
{
    using promo::DrovelPopupLib;
    const std::string text =
        MustNotThrow("writing the pop-up", [&] { return DrovelPopupLib::WritePopupCache(&popup, used); });
    const DrovelPopupLib::PopupCache back = DrovelPopupLib::ReadPopupCache(text);
    // Failure comes back in Error here, and its text is printed first because FUZZ_REQUIRE shows
    // only the condition.
    if (!back.Error.empty())
        std::fprintf(stderr, "reading the pop-up back: %s\n", back.Error.c_str());
    FUZZ_REQUIRE(back.Error.empty() && back.Popup && back.UsedIds == used);
    // Reads through Popup, so it has to follow the check that the pointer is set.
    FUZZ_REQUIRE(back.Popup->GetAsJson() == popup.GetAsJson());
}

// The snapshot as drovelcache.dat gives it back.
inline promo::DrovelCommonCache::Snapshot ReadBack(const promo::DrovelCommonCache::Snapshot& snapshot)
{
    using promo::DrovelCommonCache;
    const std::string text =
        MustNotThrow("writing the cache", [&] { return DrovelCommonCache::ToJson(snapshot); });
    return MustNotThrow("reading the cache back", [&] { return DrovelCommonCache::FromJson(text); });
}

} // namespace fuzzsupport
