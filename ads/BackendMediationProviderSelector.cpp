/*
 * Chooses the next ad provider by walking a mediation group's priority list and returning the
 * first entry that the game also offers. SelectNext settles the cases without a usable list first,
 * then searches after the current provider and wraps to the top, and hands over to the cycling
 * fallback when nothing matches. The group is only read, and the one thing that changes after
 * construction is the atomic first-poll flag.
 */
#include "ads/BackendMediationProviderSelector.h"

#include <algorithm>
#include <chrono>


namespace ads {

namespace {

// The id of an entry, or none for an entry without provider, meta or id.
const std::string* EntryId(const promo::Mediation::AdMediationProvider* entry)
{
    // The returned pointer refers into the entry, so it is valid only while the mediation group is
    // alive.
    if (!entry || !entry->provider || !entry->provider->providerId)
        return nullptr;
    return &*entry->provider->providerId;
}

// Folds ASCII letters only and ignores the locale, so equal ids compare the same on every device;
// other bytes pass through unchanged.
std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

// A null group is accepted. The creation time marks the start of the wait that SelectNext applies
// in that case.
BackendMediationProviderSelector::BackendMediationProviderSelector(
    std::shared_ptr<const promo::Mediation::AdMediationGroup> nullableBackendMediationOrder)
    : _backendMediationOrder(std::move(nullableBackendMediationOrder)), _creationTime(platform::WallClock::Now())
{
}

AdProviderPtr BackendMediationProviderSelector::SelectNext(const AdProviderList& providers,
                                                           const AdProviderPtr& current) const
{
    if (!_backendMediationOrder) {
        const double waited = std::chrono::duration<double>(platform::WallClock::Now() - _creationTime).count();
        if (waited < _maxTimeToWaitForBackendToLoadInSeconds)
            return nullptr;
        return _fallbackProvider.SelectNext(providers, current);
    }
    const auto& list = _backendMediationOrder->providersByPriority;
    // Returning here leaves the first-poll flag set, since no list was consulted.
    if (!list || list->empty())
        return _fallbackProvider.SelectNext(providers, current);

    AdProviderPtr treatedCurrent = current;
    // exchange reads and clears the flag in one step, so when several threads poll at once exactly
    // one of them starts from the top. The fallback below gets the same treated value.
    if (_isFirstPollUsingThisAdProvider.exchange(false))
        treatedCurrent = nullptr;
    if (auto next = GetNextBackendMediationAdProviderToUseBasedOnCurrentProvider(providers, treatedCurrent)) {
        Log("BackendMediationProviderSelector: using mediation provider: " + next->ToString());
        return next;
    }
    return _fallbackProvider.SelectNext(providers, treatedCurrent);
}

AdProviderPtr BackendMediationProviderSelector::GetNextBackendMediationAdProviderToUseBasedOnCurrentProvider(
    const AdProviderList& providers, const AdProviderPtr& current) const
{
    // With three entries and the current one at index 2, start is 3, the first search finds
    // nothing and the second begins again at 0. That second search covers the whole list, so a
    // current provider that is the sole match is returned again.
    const int start = current ? GetIndexOfCurrentGameAdProviderInBackendProviders(current) + 1 : 0;
    if (auto found = GetNextAdProvider(providers, start))
        return found;
    return GetNextAdProvider(providers, 0);
}

AdProviderPtr BackendMediationProviderSelector::GetNextAdProvider(const AdProviderList& providers,
                                                                  int backendListStartSearchIndex) const
{
    if (!_backendMediationOrder || !_backendMediationOrder->providersByPriority)
        return nullptr;
    const auto& list = *_backendMediationOrder->providersByPriority;
    // The clamp comes before the cast because a negative int would turn into a huge size_t and
    // skip the whole list. A start at or past the end gives none.
    for (size_t i = static_cast<size_t>(std::max(0, backendListStartSearchIndex)); i < list.size(); ++i)
        if (auto match = DoesBackendAdProviderExistInGameAdProviders(list[i].get(), providers))
            return match;
    return nullptr;
}

int BackendMediationProviderSelector::GetIndexOfCurrentGameAdProviderInBackendProviders(
    const AdProviderPtr& current) const
{
    if (!current || !_backendMediationOrder || !_backendMediationOrder->providersByPriority)
        return 0;
    const auto& list = *_backendMediationOrder->providersByPriority;
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string* id = EntryId(list[i].get());
        if (id && *id == current->BackendAdProviderInfo.ProviderId)
            return static_cast<int>(i);
    }
    return 0;
}

AdProviderPtr BackendMediationProviderSelector::DoesBackendAdProviderExistInGameAdProviders(
    const promo::Mediation::AdMediationProvider* backendAdProvider, const AdProviderList& gameAdProviders)
{
    const std::string* id = EntryId(backendAdProvider);
    if (!id)
        return nullptr;
    const std::string wanted = Lower(*id);
    // Returns the game's own object, the first in the game's order if several share the id. Empty
    // slots are skipped.
    for (const auto& provider : gameAdProviders)
        if (provider && Lower(provider->BackendAdProviderInfo.ProviderId) == wanted)
            return provider;
    return nullptr;
}

} // namespace ads
