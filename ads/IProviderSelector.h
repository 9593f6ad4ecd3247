#pragma once
#include <vector>

#include "ads/AdProvider.h"

namespace ads {

using AdProviderList = std::vector<AdProviderPtr>;

// Chooses the provider to try after current (none: from the start), or none
// when nothing is to be tried now. Safe to call from several threads at once.
class IProviderSelector {
public:
    virtual ~IProviderSelector() = default;
    virtual AdProviderPtr SelectNext(const AdProviderList& providers, const AdProviderPtr& current) const = 0;
};

// The provider after the first occurrence of current, wrapping to the first;
// the first when current is none or not listed; none for an empty list.
class CyclingProviderSelector : public IProviderSelector {
public:
    AdProviderPtr SelectNext(const AdProviderList& providers, const AdProviderPtr& current) const override;
};

} // namespace ads
