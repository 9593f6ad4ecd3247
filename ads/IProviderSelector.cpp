/*
 * Steps through the list without storing a position: the caller's current provider alone decides
 * where the next step starts, so one selector can serve several lists.
 */
#include "ads/IProviderSelector.h"

#include <algorithm>

namespace ads {

AdProviderPtr CyclingProviderSelector::SelectNext(const AdProviderList& providers, const AdProviderPtr& current) const
{
    if (providers.empty())
        return nullptr;
    if (!current)
        return providers.front();
    auto it = std::find(providers.begin(), providers.end(), current);
    if (it == providers.end() || std::next(it) == providers.end())
        return providers.front();
    return *std::next(it);
}

} // namespace ads
