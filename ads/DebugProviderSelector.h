#pragma once
#include <memory>
#include <mutex>

#include "ads/BackendMediationProviderSelector.h"
#include "ads/IProviderSelector.h"
#include "platform/system/PublishedPtr.h"

namespace ads {

// A development aid: follows the mediation order until providers are chosen
// by hand, then cycles through the chosen ones that belong to the asking zone.
// The offered and the chosen providers are shared by every instance.
class DebugProviderSelector : public IProviderSelector {
public:
    DebugProviderSelector();

    static bool IsProviderSelected();
    void UpdateMediationProviderSelector(
        std::shared_ptr<const promo::Mediation::AdMediationGroup> nullableBackendMediationOrder);
    AdProviderPtr SelectNext(const AdProviderList& providers, const AdProviderPtr& current) const override;
    static AdProviderList GetSelectedProvidersForCurrentZone(const AdProviderList& zoneProviders);

    // Every provider a selection was offered, in order of first appearance.
    static AdProviderList Providers();
    static void SetProviders(AdProviderList providers);
    // The providers chosen by hand, in order of choice.
    static AdProviderList SelectedProviders();
    static void SetSelectedProviders(AdProviderList providers);
    // Removes the provider's first occurrence when chosen, else appends it.
    static void ToggleSelected(const AdProviderPtr& provider);

private:
    platform::PublishedPtr<const BackendMediationProviderSelector> _backendMediationProviderSelector;
    CyclingProviderSelector _cyclingProviderSelector;
};

} // namespace ads
