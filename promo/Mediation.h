#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The service's ad-mediation configuration: per ad type, weighted groups of
// providers in priority order. Built once (by the reader or by hand) and then
// only read, so it is shared as a pointer to const.
namespace promo::Mediation {

enum class AdType : int32_t { BannerAd = 0, VideoAd = 1, InterstitialAd = 2, NativeAd = 3 };
const char* AdTypeName(AdType type);

struct AdMediationProviderMeta {
    std::optional<std::string> providerId;
    bool isHostedOnDrovel = false;

    const std::optional<std::string>& ProviderId() const { return providerId; }
    bool IsHostedOnDrovel() const { return isHostedOnDrovel; }
};

struct AdMediationProvider {
    AdMediationProvider() = default;
    AdMediationProvider(std::string providerId, bool isHostedOnDrovel);

    std::shared_ptr<AdMediationProviderMeta> provider = std::make_shared<AdMediationProviderMeta>();
    std::optional<std::string> userData;

    const std::shared_ptr<AdMediationProviderMeta>& AdMediationProviderMetaData() const { return provider; }
    const std::optional<std::string>& UserData() const { return userData; }
};

using ProviderList = std::vector<std::shared_ptr<AdMediationProvider>>;

struct AdMediationGroup {
    AdMediationGroup() = default;
    AdMediationGroup(std::optional<ProviderList> providers, float groupWeight);

    float weight = 0;
    bool enabled = false;
    std::optional<std::string> userData;
    std::optional<ProviderList> providersByPriority = ProviderList{};

    float Weight() const { return weight; }
    bool Enabled() const { return enabled; }
    const std::optional<std::string>& UserData() const { return userData; }
    int GetAdProviderCount() const;
    // None outside 0 .. count-1.
    std::shared_ptr<AdMediationProvider> GetAdProvider(int index) const;
};

using GroupList = std::vector<std::shared_ptr<AdMediationGroup>>;

struct AdMediationGroups {
    explicit AdMediationGroups(std::optional<GroupList> groups) : groups(std::move(groups)) {}

    std::optional<GroupList> groups;

    int GetGroupCount() const;
    std::shared_ptr<AdMediationGroup> GetGroup(int index) const;
    // None without groups (and then no number is drawn).
    std::shared_ptr<AdMediationGroup> PickRandomGroupBasedOnGroupWeight() const;
};

// Map members keep their order of arrival; a repeated type replaces the entry.
using GroupsByAdType = std::vector<std::pair<AdType, std::shared_ptr<AdMediationGroups>>>;

struct AdMediationConfig {
    AdMediationConfig() = default;
    // One entry: BannerAd to these groups.
    explicit AdMediationConfig(std::optional<GroupList> groups);
    explicit AdMediationConfig(std::optional<GroupsByAdType> groupsByAdTypes);

    std::optional<std::string> countryCode;
    std::optional<GroupsByAdType> adGroupsByAdType = GroupsByAdType{};

    const std::optional<std::string>& CountryCode() const { return countryCode; }
    std::shared_ptr<AdMediationGroups> GetAdGroupsForAdType(AdType adType) const;
    std::vector<AdType> GetExistingGroupTypes() const;
    // A group, despite the name.
    std::shared_ptr<AdMediationGroup> GetRandomAdProviderBasedOnWeight(AdType adType) const;
};

using Json = nlohmann::ordered_json;

// What a configuration may hold; past any bound the text is unreadable. The
// cache keeps each text eight times over and each item with its views, so
// these keep it far below what the cache's reader accepts.
inline constexpr size_t MAX_GROUPS_PER_AD_TYPE = 8;
inline constexpr size_t MAX_PROVIDERS_PER_GROUP = 8;
inline constexpr size_t MAX_TEXT_BYTES = 128;

// Reader and writer of the JSON form. The reader throws std::runtime_error
// (or a nlohmann error) for a text it cannot read; a JSON null gives none.
// The text's reader throws ParseStopped once `stopping` holds.
std::shared_ptr<AdMediationConfig> ReadConfig(const Json& json);
std::shared_ptr<AdMediationConfig> ParseConfig(const std::string& text,
                                               const std::function<bool()>& stopping = {});
// Writes the fields, then the read-only views under their own names.
Json WriteConfig(const AdMediationConfig* config);

// The weighted pick and its one generator.
class Helpers {
public:
    // Sums every weight, draws U in [0, 1) once, and walks the groups that have
    // providers until the running sum reaches U times the total.
    static std::shared_ptr<AdMediationGroup>
    RandomElementByWeight(const GroupList& sequence,
                          const std::function<float(const AdMediationGroup&)>& weightSelector);
    // Replaces the generator's draws (tests); none restores the generator.
    static void SetDrawForTesting(std::function<float()> draw);
};

} // namespace promo::Mediation
