/*
 * Lets hand-picked providers override the mediation order. SelectNext records what it is offered,
 * then cycles through the picked providers if there are any and otherwise asks the current
 * mediation selector. The offered and picked lists belong to the whole process and share one lock,
 * while each instance has its own mediation selector, which can be swapped while selections are
 * running.
 */
#include "ads/DebugProviderSelector.h"

#include <algorithm>

namespace ads {

namespace {

// Zones consult the lists from the game thread and banner controls from a
// worker: one lock for both.
std::mutex listLock;
AdProviderList providers;
AdProviderList selectedProviders;

// Compares pointers, not ids, so two provider objects with the same id are separate entries.
// Callers hold listLock.
bool Contains(const AdProviderList& list, const AdProviderPtr& p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

} // namespace

// Starts without a group, so until an order arrives the inner selector waits and then falls back
// to cycling.
DebugProviderSelector::DebugProviderSelector()
    : _backendMediationProviderSelector(std::make_shared<const BackendMediationProviderSelector>(nullptr))
{
}

bool DebugProviderSelector::IsProviderSelected()
{
    std::lock_guard guard(listLock);
    return !selectedProviders.empty();
}

void DebugProviderSelector::UpdateMediationProviderSelector(
    std::shared_ptr<const promo::Mediation::AdMediationGroup> nullableBackendMediationOrder)
{
    _backendMediationProviderSelector.store(
        std::make_shared<const BackendMediationProviderSelector>(std::move(nullableBackendMediationOrder)));
}

AdProviderPtr DebugProviderSelector::SelectNext(const AdProviderList& offered, const AdProviderPtr& current) const
{
    {
        // The lock lives in its own block because the two helpers called below take listLock
        // themselves, and a std::mutex must not be locked twice by one thread.
        std::lock_guard guard(listLock);
        for (const auto& p : offered)
            if (!Contains(providers, p))
                providers.push_back(p);
    }
    // The test covers all zones: once anything is picked, a zone with none of the picked providers
    // cycles over an empty list and does not return to the mediation order.
    if (IsProviderSelected())
        return _cyclingProviderSelector.SelectNext(GetSelectedProvidersForCurrentZone(offered), current);
    // The loaded shared pointer lasts until the call returns, so a swap in the meantime cannot
    // destroy the selector in use.
    return _backendMediationProviderSelector.load()->SelectNext(offered, current);
}

AdProviderList DebugProviderSelector::GetSelectedProvidersForCurrentZone(const AdProviderList& zoneProviders)
{
    std::lock_guard guard(listLock);
    AdProviderList chosen;
    // Walks the picked list rather than the zone's, so the result keeps the order of choice.
    for (const auto& p : selectedProviders)
        if (Contains(zoneProviders, p))
            chosen.push_back(p);
    return chosen;
}

AdProviderList DebugProviderSelector::Providers()
{
    std::lock_guard guard(listLock);
    return providers;
}

void DebugProviderSelector::SetProviders(AdProviderList list)
{
    std::lock_guard guard(listLock);
    providers = std::move(list);
}

AdProviderList DebugProviderSelector::SelectedProviders()
{
    std::lock_guard guard(listLock);
    return selectedProviders;
}

void DebugProviderSelector::SetSelectedProviders(AdProviderList list)
{
    std::lock_guard guard(listLock);
    selectedProviders = std::move(list);
}

void DebugProviderSelector::ToggleSelected(const AdProviderPtr& provider)
{
    std::lock_guard guard(listLock);
    auto it = std::find(selectedProviders.begin(), selectedProviders.end(), provider);
    if (it != selectedProviders.end())
        selectedProviders.erase(it);
    else
        selectedProviders.push_back(provider);
}

} // namespace ads
