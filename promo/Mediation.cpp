/*
 * Turns the mediation configuration from JSON text into a tree of shared objects and back, and
 * picks a weighted group from it. ParseConfig parses the text and ReadConfig descends through
 * groups and providers. A value of the wrong kind or past a bound throws and abandons the whole
 * configuration, while a null in place of an object, list or string is kept as an absence, which
 * WriteConfig writes as null again. A pick goes from the configuration to the groups of one ad
 * type and on to a shared generator, whose lock guards the state that picks have in common.
 */
#include "promo/Mediation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"

namespace promo::Mediation {
namespace {

[[noreturn]] void Unreadable(const std::string& why)
{
    throw std::runtime_error("mediation configuration: " + why);
}

std::optional<std::string> ReadString(const Json& value, const char* key)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        Unreadable(std::string(key) + " is not a string");
    if (value.get_ref<const std::string&>().size() > MAX_TEXT_BYTES)
        Unreadable(std::string(key) + " is longer than " + std::to_string(MAX_TEXT_BYTES) + " bytes");
    return value.get<std::string>();
}

bool ReadBool(const Json& value, const char* key)
{
    if (!value.is_boolean())
        Unreadable(std::string(key) + " is not true or false");
    return value.get<bool>();
}

// A weight is a finite single-precision number: anything else could not be
// written back to the cache, so it makes the text unreadable.
float ReadWeight(const Json& value)
{
    double d = 0;
    if (value.is_number()) {
        d = value.get<double>();
    } else if (value.is_string()) {
        // A number written as text still reads; any other text does not.
        const std::string& s = value.get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // from_chars skips no spaces and stops at the first character it cannot use, so the end
        // check refuses 1.5x, which would otherwise read as 1.5. The words inf and nan do parse
        // and are caught by the finite check below.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size())
            Unreadable("weight is not a number");
    } else {
        Unreadable("weight is not a number");
    }
    // Past this a double rounds to an infinite float; below it, at worst to the
    // largest one (which is written as 3.4028235e+38, just above it).
    constexpr double FLOAT_ROUNDING_LIMIT = 0x1.ffffffp127;
    constexpr float FLOAT_MAX = std::numeric_limits<float>::max();
    if (!std::isfinite(d) || std::fabs(d) >= FLOAT_ROUNDING_LIMIT)
        Unreadable("weight is not a finite single-precision number");
    // The written form of the largest float, 3.4028235e+38, lands here and comes back as exactly
    // that float.
    if (std::fabs(d) > FLOAT_MAX)
        return d > 0 ? FLOAT_MAX : -FLOAT_MAX;
    return static_cast<float>(d);
}

// Compares without regard to case against the names that the writer uses, so videoad gives
// VideoAd. A key of 2 gives InterstitialAd, while 7 or 02 is refused. A new ad type needs adding
// to this list and to the digit range as well as to AdTypeName.
AdType ReadAdTypeName(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (AdType t : {AdType::BannerAd, AdType::VideoAd, AdType::InterstitialAd, AdType::NativeAd}) {
        std::string typeName = AdTypeName(t);
        std::transform(typeName.begin(), typeName.end(), typeName.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower == typeName)
            return t;
    }
    // Of digits, only the values the enumeration has name a type.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '3')
        return static_cast<AdType>(name[0] - '0');
    Unreadable("unknown ad type " + name);
}

// An absent list and an empty one stay apart: null gives none, an empty array gives an empty
// vector. A null item is kept as a null pointer in its place, so whoever walks a list has to test
// its entries.
template <class T, class F>
std::optional<std::vector<std::shared_ptr<T>>> ReadList(const Json& value, const char* key, size_t maxItems,
                                                        F readItem)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        Unreadable(std::string(key) + " is not an array");
    if (value.size() > maxItems)
        Unreadable(std::string(key) + " holds more than " + std::to_string(maxItems) + " entries");
    std::vector<std::shared_ptr<T>> list;
    for (const Json& item : value)
        list.push_back(readItem(item));
    return list;
}

void RequireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        Unreadable(std::string(what) + " is not an object");
}

std::shared_ptr<AdMediationProviderMeta> ReadMeta(const Json& json)
{
    if (json.is_null())
        return nullptr;
    RequireObject(json, "provider");
    auto meta = std::make_shared<AdMediationProviderMeta>();
    if (auto it = json.find("providerId"); it != json.end())
        meta->providerId = ReadString(*it, "providerId");
    if (auto it = json.find("isHostedOnDrovel"); it != json.end())
        meta->isHostedOnDrovel = ReadBool(*it, "isHostedOnDrovel");
    return meta;
}

std::shared_ptr<AdMediationProvider> ReadProvider(const Json& json)
{
    if (json.is_null())
        return nullptr;
    RequireObject(json, "provider entry");
    auto provider = std::make_shared<AdMediationProvider>();
    // A missing key leaves the empty metadata object that a new provider starts with; an explicit
    // null replaces it with a null pointer.
    if (auto it = json.find("provider"); it != json.end())
        provider->provider = ReadMeta(*it);
    if (auto it = json.find("userData"); it != json.end())
        provider->userData = ReadString(*it, "userData");
    return provider;
}

std::shared_ptr<AdMediationGroup> ReadGroup(const Json& json)
{
    if (json.is_null())
        return nullptr;
    RequireObject(json, "group");
    // Missing keys keep the defaults: weight 0, disabled, no user data and an empty provider list.
    // A null provider list gives none instead, and both count as zero providers.
    auto group = std::make_shared<AdMediationGroup>();
    if (auto it = json.find("weight"); it != json.end())
        group->weight = ReadWeight(*it);
    if (auto it = json.find("enabled"); it != json.end())
        group->enabled = ReadBool(*it, "enabled");
    if (auto it = json.find("userData"); it != json.end())
        group->userData = ReadString(*it, "userData");
    if (auto it = json.find("providersByPriority"); it != json.end())
        group->providersByPriority =
            ReadList<AdMediationProvider>(*it, "providersByPriority", MAX_PROVIDERS_PER_GROUP, ReadProvider);
    return group;
}

std::shared_ptr<AdMediationGroups> ReadGroups(const Json& json)
{
    if (json.is_null())
        return nullptr;
    RequireObject(json, "groups object");
    // Built through the list constructor: no "groups" key means no list at all.
    std::optional<GroupList> list;
    if (auto it = json.find("groups"); it != json.end())
        list = ReadList<AdMediationGroup>(*it, "groups", MAX_GROUPS_PER_AD_TYPE, ReadGroup);
    return std::make_shared<AdMediationGroups>(std::move(list));
}

Json Nullable(const std::optional<std::string>& s)
{
    return s ? Json(*s) : Json(nullptr);
}

// Floats go out in their shortest form (0.3, not 0.30000001192092896).
Json WriteFloat(float f)
{
    // JSON has no infinity or NaN: such a weight would come back unreadable.
    if (!std::isfinite(f))
        throw std::runtime_error("mediation configuration: weight is not finite");
    char buffer[32];
    // Reading the float's shortest text back as a double lets the JSON carry those same few
    // digits. Should formatting fail, the plainly widened value stands.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    double d = f;
    if (ec == std::errc())
        std::from_chars(buffer, end, d);
    return Json(d);
}

Json WriteMeta(const AdMediationProviderMeta* meta)
{
    if (meta == nullptr)
        return nullptr;
    Json j = Json::object();
    j["providerId"] = Nullable(meta->providerId);
    j["isHostedOnDrovel"] = meta->isHostedOnDrovel;
    // These two repeat the fields under the names of the accessors. ReadMeta looks up only the
    // keys that begin in lower case, so the copies have no effect on what is read back.
    j["IsHostedOnDrovel"] = meta->isHostedOnDrovel;
    j["ProviderId"] = Nullable(meta->providerId);
    return j;
}

Json WriteProvider(const AdMediationProvider* provider)
{
    if (provider == nullptr)
        return nullptr;
    Json j = Json::object();
    j["provider"] = WriteMeta(provider->provider.get());
    j["userData"] = Nullable(provider->userData);
    j["AdMediationProviderMetaData"] = WriteMeta(provider->provider.get());
    j["UserData"] = Nullable(provider->userData);
    return j;
}

Json WriteGroup(const AdMediationGroup* group)
{
    if (group == nullptr)
        return nullptr;
    Json j = Json::object();
    j["weight"] = WriteFloat(group->weight);
    j["enabled"] = group->enabled;
    j["userData"] = Nullable(group->userData);
    // An absent list is written as null and an empty one as an empty array, so that ReadList can
    // tell them apart again.
    if (group->providersByPriority) {
        Json list = Json::array();
        for (const auto& p : *group->providersByPriority)
            list.push_back(WriteProvider(p.get()));
        j["providersByPriority"] = std::move(list);
    } else {
        j["providersByPriority"] = nullptr;
    }
    j["Weight"] = WriteFloat(group->weight);
    j["Enabled"] = group->enabled;
    j["UserData"] = Nullable(group->userData);
    return j;
}

Json WriteGroups(const AdMediationGroups* groups)
{
    if (groups == nullptr)
        return nullptr;
    Json j = Json::object();
    if (groups->groups) {
        Json list = Json::array();
        for (const auto& g : *groups->groups)
            list.push_back(WriteGroup(g.get()));
        j["groups"] = std::move(list);
    } else {
        j["groups"] = nullptr;
    }
    return j;
}

// The lock covers both the engine and the scripted replacement, so draws on different threads do
// not interfere. A scripted function runs with the lock held and so must not draw or call
// SetDrawForTesting itself; its result is passed on as it is.
struct Generator {
    std::mutex lock;
    std::mt19937 engine{std::random_device{}()};
    std::function<float()> scripted;

    float Draw()
    {
        std::lock_guard guard(lock);
        if (scripted)
            return scripted();
        // Drawn in double and cut to float: the float distribution may return 1.
        float u = static_cast<float>(std::uniform_real_distribution<double>(0.0, 1.0)(engine));
        // A double just below 1, such as 0.99999999, rounds to 1.0f when cut to float. The nearest
        // float below 1 is used instead, which keeps 1 out of the range.
        return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
    }
};

Generator& SharedGenerator()
{
    static Generator generator;
    return generator;
}

} // namespace

const char* AdTypeName(AdType type)
{
    switch (type) {
    case AdType::BannerAd:
        return "BannerAd";
    case AdType::VideoAd:
        return "VideoAd";
    case AdType::InterstitialAd:
        return "InterstitialAd";
    case AdType::NativeAd:
        return "NativeAd";
    }
    // Reached only by a value cast from outside the enumeration; ReadAdTypeName does not accept
    // this name back.
    return "Unknown";
}

AdMediationProvider::AdMediationProvider(std::string providerId, bool isHostedOnDrovel)
{
    provider->providerId = std::move(providerId);
    provider->isHostedOnDrovel = isHostedOnDrovel;
}

AdMediationGroup::AdMediationGroup(std::optional<ProviderList> providers, float groupWeight)
    : weight(groupWeight), providersByPriority(std::move(providers))
{
}

int AdMediationGroup::GetAdProviderCount() const
{
    return providersByPriority ? static_cast<int>(providersByPriority->size()) : 0;
}

std::shared_ptr<AdMediationProvider> AdMediationGroup::GetAdProvider(int index) const
{
    // An absent list counts as zero, so this test also guards the dereference below. The entry
    // found may itself be null.
    if (index < 0 || index >= GetAdProviderCount())
        return nullptr;
    return (*providersByPriority)[static_cast<size_t>(index)];
}

int AdMediationGroups::GetGroupCount() const
{
    return groups ? static_cast<int>(groups->size()) : 0;
}

std::shared_ptr<AdMediationGroup> AdMediationGroups::GetGroup(int index) const
{
    if (index < 0 || index >= GetGroupCount())
        return nullptr;
    return (*groups)[static_cast<size_t>(index)];
}

std::shared_ptr<AdMediationGroup> AdMediationGroups::PickRandomGroupBasedOnGroupWeight() const
{
    if (!groups || groups->empty())
        return nullptr;
    static const std::function<float(const AdMediationGroup&)> byWeight = [](const AdMediationGroup& g) {
        return g.weight;
    };
    return Helpers::RandomElementByWeight(*groups, byWeight);
}

AdMediationConfig::AdMediationConfig(std::optional<GroupList> groups)
{
    // The map starts out empty rather than absent, so it can be added to directly. Passing no list
    // still gives a BannerAd entry, one whose groups are absent.
    adGroupsByAdType->emplace_back(AdType::BannerAd, std::make_shared<AdMediationGroups>(std::move(groups)));
}

AdMediationConfig::AdMediationConfig(std::optional<GroupsByAdType> groupsByAdTypes)
    : adGroupsByAdType(std::move(groupsByAdTypes))
{
}

std::shared_ptr<AdMediationGroups> AdMediationConfig::GetAdGroupsForAdType(AdType adType) const
{
    if (!adGroupsByAdType)
        return nullptr;
    // In a map built by hand with a repeated type, the first entry wins; ReadConfig leaves at most
    // one per type.
    for (const auto& [type, groups] : *adGroupsByAdType)
        if (type == adType)
            return groups;
    return nullptr;
}

std::vector<AdType> AdMediationConfig::GetExistingGroupTypes() const
{
    std::vector<AdType> types;
    if (adGroupsByAdType)
        for (const auto& entry : *adGroupsByAdType)
            types.push_back(entry.first);
    return types;
}

std::shared_ptr<AdMediationGroup> AdMediationConfig::GetRandomAdProviderBasedOnWeight(AdType adType) const
{
    if (!adGroupsByAdType || adGroupsByAdType->empty())
        return nullptr;
    auto groups = GetAdGroupsForAdType(adType);
    return groups ? groups->PickRandomGroupBasedOnGroupWeight() : nullptr;
}

std::shared_ptr<AdMediationConfig> ReadConfig(const Json& json)
{
    if (json.is_null())
        return nullptr;
    RequireObject(json, "configuration");
    auto config = std::make_shared<AdMediationConfig>();
    if (auto it = json.find("countryCode"); it != json.end())
        config->countryCode = ReadString(*it, "countryCode");
    if (auto it = json.find("adGroupsByAdType"); it != json.end()) {
        // A null means no map at all, whereas a missing key leaves the empty map of a new
        // configuration.
        if (it->is_null()) {
            config->adGroupsByAdType.reset();
        } else {
            RequireObject(*it, "adGroupsByAdType");
            GroupsByAdType map;
            for (const auto& [name, value] : it->items()) {
                AdType type = ReadAdTypeName(name);
                auto groups = ReadGroups(value);
                auto existing =
                    std::find_if(map.begin(), map.end(), [type](const auto& e) { return e.first == type; });
                // Two keys can name one type, as BannerAd and 0 do. The later value then replaces
                // the earlier one but keeps its place in the order.
                if (existing != map.end())
                    existing->second = std::move(groups);
                else
                    map.emplace_back(type, std::move(groups));
            }
            config->adGroupsByAdType = std::move(map);
        }
    }
    return config;
}

std::shared_ptr<AdMediationConfig> ParseConfig(const std::string& text, const std::function<bool()>& stopping)
{
    using framework::services::QuarloJsonHelpers;
    Json json;
    // Declared after json and so destroyed before it, while json still exists. The returned
    // configuration holds its own copies of the strings and does not depend on the document.
    const framework::services::LetGoAtEnd release(json, stopping);
    // These bounds are the framework's, for the text as a whole; the 128 bytes of this namespace's
    // own MAX_TEXT_BYTES apply to a single string.
    json = QuarloJsonHelpers::ParseBounded(text, QuarloJsonHelpers::MAX_NESTING_DEPTH,
                                           QuarloJsonHelpers::MAX_TEXT_BYTES, stopping);
    return ReadConfig(json);
}

Json WriteConfig(const AdMediationConfig* config)
{
    if (config == nullptr)
        return nullptr;
    Json j = Json::object();
    j["countryCode"] = Nullable(config->countryCode);
    if (config->adGroupsByAdType) {
        Json map = Json::object();
        for (const auto& [type, groups] : *config->adGroupsByAdType)
            map[AdTypeName(type)] = WriteGroups(groups.get());
        j["adGroupsByAdType"] = std::move(map);
    } else {
        j["adGroupsByAdType"] = nullptr;
    }
    j["CountryCode"] = Nullable(config->countryCode);
    return j;
}

// With weights 1 and 3, both groups having providers, the total is 4. A draw of 0.25 gives a
// threshold of 1, which the first group reaches; 0.5 gives 2, which is reached only at the second
// group, where the running sum is 4. The selector is called in both passes and has to give the
// same weight each time. When all weights are 0, the first group with providers is taken.
std::shared_ptr<AdMediationGroup>
Helpers::RandomElementByWeight(const GroupList& sequence,
                               const std::function<float(const AdMediationGroup&)>& weightSelector)
{
    if (!weightSelector)
        throw std::invalid_argument("weightSelector");
    float total = 0;
    for (const auto& group : sequence)
        if (group)
            total += weightSelector(*group);
    const float threshold = SharedGenerator().Draw() * total;
    float running = 0;
    for (const auto& group : sequence) {
        if (!group || group->GetAdProviderCount() == 0)
            continue;
        running += weightSelector(*group);
        if (running >= threshold)
            return group;
    }
    // Groups without providers count in the total but not in the walk, so it can end short of the
    // threshold. A weight of 3 with providers and 1 without, drawn at 0.9, give 3 against 3.6 and
    // no group, so callers must expect null.
    return nullptr;
}

void Helpers::SetDrawForTesting(std::function<float()> draw)
{
    Generator& g = SharedGenerator();
    // Taken so that the replacement cannot change in the middle of a draw on another thread.
    std::lock_guard guard(g.lock);
    g.scripted = std::move(draw);
}

} // namespace promo::Mediation
