#pragma once
#include <atomic>
#include <memory>

#include "ads/IProviderSelector.h"
#include "platform/system/WallClock.h"
#include "promo/Mediation.h"

namespace ads {

// Follows one mediation group's priority order, matching providers by id
// without regard to letter case. Without a group it answers none for 30 s of
// wall-clock time after its creation (waiting for a configuration), then
// cycles. Its first call that reaches the group starts from the top whatever
// current is. Entries without a provider, meta or id are skipped.
class BackendMediationProviderSelector : public IProviderSelector {
public:
    static constexpr double _maxTimeToWaitForBackendToLoadInSeconds = 30;

    explicit BackendMediationProviderSelector(
        std::shared_ptr<const promo::Mediation::AdMediationGroup> nullableBackendMediationOrder);

    AdProviderPtr SelectNext(const AdProviderList& providers, const AdProviderPtr& current) const override;

    const std::shared_ptr<const promo::Mediation::AdMediationGroup>& Group() const { return _backendMediationOrder; }
    platform::WallClock::TimePoint CreationTime() const { return _creationTime; }

    // The selector's internal steps, named for tests.
    AdProviderPtr GetNextBackendMediationAdProviderToUseBasedOnCurrentProvider(const AdProviderList& providers,
                                                                                const AdProviderPtr& current) const;
    AdProviderPtr GetNextAdProvider(const AdProviderList& providers, int backendListStartSearchIndex) const;
    int GetIndexOfCurrentGameAdProviderInBackendProviders(const AdProviderPtr& current) const;
    static AdProviderPtr
    DoesBackendAdProviderExistInGameAdProviders(const promo::Mediation::AdMediationProvider* backendAdProvider,
                                                const AdProviderList& gameAdProviders);

private:
    static void Log(const std::string&) {}

    CyclingProviderSelector _fallbackProvider;
    std::shared_ptr<const promo::Mediation::AdMediationGroup> _backendMediationOrder;
    platform::WallClock::TimePoint _creationTime;
    mutable std::atomic<bool> _isFirstPollUsingThisAdProvider{true};
};

} // namespace ads
