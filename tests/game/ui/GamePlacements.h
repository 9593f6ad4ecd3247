/*
 * Builds a fresh list of four banner placements on each call, pairing every control size with the
 * ad type of the same size.
 */
#pragma once
// The banner placements the game class registers on its provider, in its order.
#include <tuple>
#include <vector>

#include "ads/DrovelBannerAdProvider.h"

namespace boardtest {

inline std::vector<ads::DrovelBannerAdProvider::AdPlacement> GamePlacements()
{
    using promo::DrovelAdType;
    std::vector<ads::DrovelBannerAdProvider::AdPlacement> placements;
    // Only the first row names std::tuple; the element type is deduced from it and the other
    // braced rows convert.
    for (auto [w, h, t] : {std::tuple{300, 250, DrovelAdType::Web300x250},
                           {160, 600, DrovelAdType::Web160x600},
                           {728, 90, DrovelAdType::Web728x90},
                           {250, 250, DrovelAdType::Web250x250}}) {
        ads::DrovelBannerAdProvider::AdPlacement p;
        p.controlWidth = w;
        p.controlHeight = h;
        p.drovelType = t;
        placements.push_back(p);
    }
    return placements;
}

} // namespace boardtest
