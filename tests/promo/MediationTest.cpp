/*
 * Runs ad mediation configurations through reading, writing, weighted picking and the cache's own
 * text form. Small helpers build configuration text or group objects, and value tables feed them
 * to parameterised tests. Reading is all or nothing: one bad member makes the whole text throw.
 * The pick tests replace the random draw with a fixed one through a hook that is shared by the
 * process, so their fixture clears it after each case. The last table sends single weights through
 * the cache and compares them bit by bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <limits>

#include "promo/DrovelCommonCache.h"
#include "promo/Mediation.h"

using namespace promo::Mediation;

namespace {

std::shared_ptr<AdMediationConfig> Read(const std::string& text)
{
    return ParseConfig(text);
}

// n copies of item, as a JSON array's members.
std::string List(const std::string& item, size_t n)
{
    // The comma goes before each item but the first, so List("{}", 3) gives {},{},{} and a count
    // of 0 gives an empty text.
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += (i ? "," : "") + item;
    return text;
}

// A configuration of these banner groups.
std::string BannerGroups(const std::string& groups)
{
    return R"({"adGroupsByAdType":{"BannerAd":{"groups":[)" + groups + "]}}}";
}

// One banner group of these providers.
std::string OneGroupOf(const std::string& providers)
{
    return BannerGroups(R"({"weight":1,"providersByPriority":[)" + providers + "]}");
}

// One text and what reading it should give. bannerGroups is not looked at when readable is false,
// so refused rows carry 0 there.
struct ReadCase {
    const char* name;
    std::string json;
    bool readable;
    int bannerGroups; // -1: no groups object, -2: groups object without a list
    // googletest finds this by argument lookup and prints the short name on failure; otherwise it
    // would print the members, and some texts run to thousands of characters.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class MediationReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MediationReadTest, ReadsOrRefusesTheWholeText)
{
    const ReadCase& c = GetParam();
    if (!c.readable) {
        EXPECT_ANY_THROW(Read(c.json));
        return;
    }
    auto config = Read(c.json);
    ASSERT_NE(config, nullptr);
    auto groups = config->GetAdGroupsForAdType(AdType::BannerAd);
    if (c.bannerGroups == -1) {
        // An ad type the configuration does not mention gives no groups object at all, unlike a
        // type whose object has no list.
        EXPECT_EQ(groups, nullptr);
    } else if (c.bannerGroups == -2) {
        ASSERT_NE(groups, nullptr);
        EXPECT_FALSE(groups->groups.has_value());
        // Picking from a groups object without a list gives null and does not throw.
        EXPECT_EQ(groups->PickRandomGroupBasedOnGroupWeight(), nullptr);
    } else {
        ASSERT_NE(groups, nullptr);
        EXPECT_EQ(groups->GetGroupCount(), c.bannerGroups);
    }
}

// An ad type may be named in any case or by digit: "0" is the banner type, while "4" and "10" are
// refused. A weight may be a number or numeric text, but must fit a float: 3.41e38 lies just past
// the largest float, about 3.403e38, and is refused, as are "nan" and "inf". Too small is not an
// error: 1e-60 becomes zero. Each bound is tried at its exact size, which reads, and at one more,
// which throws.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediationReadTest,
    ::testing::Values(
        ReadCase{"Empty", "{}", true, -1},
        ReadCase{"LowerCaseName", R"({"adGroupsByAdType":{"bannerad":{"groups":[{"weight":1}]}}})", true, 1},
        ReadCase{"Digit", R"({"adGroupsByAdType":{"0":{"groups":[{},{}]}}})", true, 2},
        ReadCase{"DigitFour", R"({"adGroupsByAdType":{"4":{"groups":[]}}})", false, 0},
        ReadCase{"DigitsTen", R"({"adGroupsByAdType":{"10":{"groups":[]}}})", false, 0},
        ReadCase{"UnknownType", R"({"adGroupsByAdType":{"PopupAd":{"groups":[]}}})", false, 0},
        ReadCase{"GroupsWithoutList", R"({"adGroupsByAdType":{"BannerAd":{}}})", true, -2},
        ReadCase{"NullWeight", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":null}]}}})", false, 0},
        ReadCase{"NullEnabled", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"enabled":null}]}}})", false,
                 0},
        ReadCase{"TextWeight", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":"heavy"}]}}})", false,
                 0},
        ReadCase{"NumberAsTextWeight", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":"2.5"}]}}})",
                 true, 1},
        ReadCase{"GroupsAsObject", R"({"adGroupsByAdType":{"BannerAd":{"groups":{}}}})", false, 0},
        ReadCase{"UnknownKeysIgnored", R"({"x":1,"adGroupsByAdType":{"VideoAd":{"groups":[],"y":[]}}})", true,
                 -1},
        ReadCase{"NullMap", R"({"adGroupsByAdType":null,"countryCode":null})", true, -1},
        ReadCase{"NotJson", "{", false, 0},
        ReadCase{"WeightPastFloat", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":1e39}]}}})",
                 false, 0},
        ReadCase{"WeightJustPastFloat",
                 R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":3.41e38}]}}})", false, 0},
        ReadCase{"NegativeWeightPastFloat",
                 R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":-1e39}]}}})", false, 0},
        ReadCase{"NanAsText", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":"nan"}]}}})", false, 0},
        ReadCase{"InfAsText", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":"inf"}]}}})", false, 0},
        ReadCase{"PastFloatAsText", R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":"1e39"}]}}})",
                 false, 0},
        ReadCase{"TinyWeightReadsAsZero",
                 R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":1e-60},{"weight":"1e-60"}]}}})",
                 true, 2},
        ReadCase{"DeeplyNestedMember", "{\"x\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
                 false, 0},
        ReadCase{"GroupsAtTheBound", BannerGroups(List("{}", MAX_GROUPS_PER_AD_TYPE)), true,
                 static_cast<int>(MAX_GROUPS_PER_AD_TYPE)},
        ReadCase{"GroupsPastTheBound", BannerGroups(List("{}", MAX_GROUPS_PER_AD_TYPE + 1)), false, 0},
        ReadCase{"ProvidersAtTheBound", OneGroupOf(List("{}", MAX_PROVIDERS_PER_GROUP)), true, 1},
        ReadCase{"ProvidersPastTheBound", OneGroupOf(List("{}", MAX_PROVIDERS_PER_GROUP + 1)), false, 0},
        ReadCase{"TextsAtTheBound",
                 OneGroupOf(R"({"provider":{"providerId":")" + std::string(MAX_TEXT_BYTES, 'p') +
                            R"("},"userData":")" + std::string(MAX_TEXT_BYTES, 'u') + "\"}"),
                 true, 1},
        ReadCase{"ProviderIdPastTheBound",
                 OneGroupOf(R"({"provider":{"providerId":")" + std::string(MAX_TEXT_BYTES + 1, 'p') + "\"}}"),
                 false, 0},
        ReadCase{"UserDataPastTheBound",
                 BannerGroups(R"({"userData":")" + std::string(MAX_TEXT_BYTES + 1, 'u') + "\"}"), false, 0},
        ReadCase{"CountryCodePastTheBound",
                 R"({"countryCode":")" + std::string(MAX_TEXT_BYTES + 1, 'c') + "\"}", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing, reading and writing again must give the same JSON, so nothing the writer emits is lost
// or altered by the reader.
TEST(MediationJson, WrittenTextReadsBackAlikeAndCarriesTheViews)
{
    // The sample mixes set, null and absent members: one provider has a null userData and the next
    // has none, the second group's provider list is null, and so is the whole VideoAd entry.
    const char* text = R"({"countryCode":"DE","adGroupsByAdType":{"BannerAd":{"groups":[
        {"weight":0.3,"enabled":true,"userData":"u","providersByPriority":[
            {"provider":{"providerId":"Korvane","isHostedOnDrovel":false},"userData":null},
            {"provider":{"providerId":"Drovel","isHostedOnDrovel":true}}]},
        {"weight":2,"providersByPriority":null}]},"VideoAd":null}})";
    auto config = Read(text);
    Json written = WriteConfig(config.get());
    auto again = ReadConfig(written);
    EXPECT_EQ(WriteConfig(again.get()), written);
    // The writer repeats members under a second, capitalised name, and the reader has to cope with
    // both spellings in one text.
    EXPECT_EQ(written["CountryCode"], "DE");
    const Json& group = written["adGroupsByAdType"]["BannerAd"]["groups"][0];
    // The first 30 characters pin the member order and the short form of the weight. 0.3f widened
    // to a double would print as 0.30000001192092896 instead of 0.3.
    EXPECT_EQ(group.dump().substr(0, 30), R"({"weight":0.3,"enabled":true,")");
    EXPECT_EQ(group["Weight"], group["weight"]);
    EXPECT_EQ(group["providersByPriority"][1]["AdMediationProviderMetaData"],
              (Json{{"providerId", "Drovel"},
                    {"isHostedOnDrovel", true},
                    {"IsHostedOnDrovel", true},
                    {"ProviderId", "Drovel"}}));
    // A null ad type entry is written as null and not left out, which is why VideoAd still shows
    // up among the existing types below.
    EXPECT_TRUE(written["adGroupsByAdType"]["VideoAd"].is_null());
    auto g = again->GetAdGroupsForAdType(AdType::BannerAd);
    ASSERT_EQ(g->GetGroupCount(), 2);
    EXPECT_FLOAT_EQ(g->GetGroup(0)->Weight(), 0.3f);
    EXPECT_EQ(g->GetGroup(0)->GetAdProvider(1)->provider->providerId, std::string("Drovel"));
    // A null provider list counts as zero providers.
    EXPECT_EQ(g->GetGroup(1)->GetAdProviderCount(), 0);
    // An index below zero or equal to the count gives null, so callers may probe without checking
    // the range first.
    EXPECT_EQ(g->GetGroup(-1), nullptr);
    EXPECT_EQ(g->GetGroup(2), nullptr);
    EXPECT_EQ(again->GetExistingGroupTypes(), (std::vector<AdType>{AdType::BannerAd, AdType::VideoAd}));
}

// A group with providers, or an empty one.
std::shared_ptr<AdMediationGroup> Group(float weight, bool withProviders)
{
    // Without providers the group gets an empty list, not an absent one; the absent list is tried
    // separately further down.
    ProviderList providers;
    if (withProviders)
        providers.push_back(std::make_shared<AdMediationProvider>("p", false));
    return std::make_shared<AdMediationGroup>(providers, weight);
}

// Each pair in groups is a weight and whether that group has providers. draw is the share of the
// total weight, from 0 to 1, that the hook returns.
struct PickCase {
    const char* name;
    std::vector<std::pair<float, bool>> groups;
    float draw;
    int picked; // index, -1 none
};

class PickTest : public ::testing::TestWithParam<PickCase> {
protected:
    // The hook holds references to locals of the test body, so it must not stay installed once
    // that body has returned.
    void TearDown() override { Helpers::SetDrawForTesting({}); }
};

TEST_P(PickTest, PicksTheFirstGroupWhoseRunningSumReachesTheDraw)
{
    GroupList list;
    for (auto& [w, p] : GetParam().groups)
        list.push_back(Group(w, p));
    int draws = 0;
    float draw = GetParam().draw;
    // Counting the calls shows that a pick draws once however many groups there are, and not at
    // all for an empty list.
    Helpers::SetDrawForTesting([&] {
        ++draws;
        return draw;
    });
    AdMediationGroups groups(list);
    auto picked = groups.PickRandomGroupBasedOnGroupWeight();
    int index = -1;
    // Groups are matched by pointer, since two may have equal weights. A null pick matches none of
    // them and leaves index at -1.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == picked)
            index = int(i);
    EXPECT_EQ(index, GetParam().picked);
    EXPECT_EQ(draws, list.empty() ? 0 : 1);
}

// In Boundary the total is 2 and the draw lands on 1, which the first group's sum of 1 already
// reaches. In SkippedWeightStillInTotal the draw lands on 1.5: the first sum is 1, the second
// group has no providers, and nothing is picked. AllZero draws 0 of 0, so the first group with
// providers wins. In NegativeWeight the total is 1 and the target 0.5; the sums run -1, then 1, so
// the second group is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickTest,
    ::testing::Values(PickCase{"Empty", {}, 0.5f, -1},
                      PickCase{"AllZero", {{0, false}, {0, true}, {0, true}}, 0.9f, 1},
                      PickCase{"SecondHalf", {{1, true}, {1, true}}, 0.75f, 1},
                      PickCase{"Boundary", {{1, true}, {1, true}}, 0.5f, 0},
                      PickCase{"SkippedWeightStillInTotal", {{1, true}, {1, false}}, 0.75f, -1},
                      PickCase{"SkippedWeightFirstHalf", {{1, true}, {1, false}}, 0.25f, 0},
                      PickCase{"ZeroFirstOnlyAtZero", {{0, true}, {3, true}}, 0.0f, 0},
                      PickCase{"ZeroFirstOtherwise", {{0, true}, {3, true}}, 0.01f, 1},
                      PickCase{"NegativeWeight", {{-1, true}, {2, true}}, 0.5f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediationPick, DisabledGroupsAreDrawnLikeAnyOther)
{
    auto a = Group(1, true);
    auto b = Group(1, true);
    // Only b has the flag set here, yet both groups should get half of the picks: the flag plays
    // no part in the draw.
    b->enabled = true;
    AdMediationGroups groups(GroupList{a, b});
    int counts[2] = {0, 0};
    for (int i = 0; i < 4000; ++i)
        ++counts[groups.PickRandomGroupBasedOnGroupWeight() == a ? 0 : 1];
    // No hook is installed, so these are real random picks. The spread of 4000 even draws is about
    // 32, and a margin of 250 is nearly eight times that, so chance alone will practically not
    // fail it.
    EXPECT_NEAR(counts[0], 2000, 250);
}

TEST(MediationConfig, AccessorsTolerateMissingPieces)
{
    AdMediationConfig none(std::optional<GroupsByAdType>{});
    EXPECT_TRUE(none.GetExistingGroupTypes().empty());
    EXPECT_EQ(none.GetAdGroupsForAdType(AdType::BannerAd), nullptr);
    EXPECT_EQ(none.GetRandomAdProviderBasedOnWeight(AdType::BannerAd), nullptr);
    // A configuration built straight from a group list serves those groups as banner ads and has
    // nothing for the native type.
    AdMediationConfig one(GroupList{Group(1, true)});
    EXPECT_NE(one.GetRandomAdProviderBasedOnWeight(AdType::BannerAd), nullptr);
    EXPECT_EQ(one.GetRandomAdProviderBasedOnWeight(AdType::NativeAd), nullptr);
    AdMediationGroup noList(std::nullopt, 1);
    EXPECT_EQ(noList.GetAdProviderCount(), 0);
    EXPECT_EQ(noList.GetAdProvider(0), nullptr);
}

// What the cache writes for a weight reads back as the same float.
class WeightRoundTripTest : public ::testing::TestWithParam<float> {};

TEST_P(WeightRoundTripTest, CacheReadsBackTheWeightWritten)
{
    const float weight = GetParam();
    promo::DrovelCommonCache::Snapshot s;
    // The count travels beside the weight, so a snapshot that was not read at all fails apart from
    // a weight that came back changed.
    s.SessionCount = 9;
    s.MediationConfig = std::make_shared<AdMediationConfig>(GroupList{Group(weight, true)});
    const std::string text = promo::DrovelCommonCache::ToJson(s);
    auto back = promo::DrovelCommonCache::FromJson(text);
    EXPECT_EQ(back.SessionCount, 9) << text;
    ASSERT_NE(back.MediationConfig, nullptr) << text;
    auto groups = back.MediationConfig->GetAdGroupsForAdType(AdType::BannerAd);
    ASSERT_NE(groups, nullptr);
    const float read = groups->GetGroup(0)->Weight();
    // Comparing bits tells -0.0 from 0.0, which compare equal as floats.
    EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(weight)) << text;
}

// 0.3, 0.1 and 1/3 have no exact binary form and need enough digits written. 16777217 is one past
// 2^24 and is already rounded to 16777216 as a float. The largest values must not be refused as
// out of range, and the smallest subnormal, about 1.4e-45, must not come back as zero.
INSTANTIATE_TEST_SUITE_P(Weights, WeightRoundTripTest,
                         ::testing::Values(0.0f, -0.0f, 1.0f, 0.3f, 0.1f, 1.0f / 3.0f, 16777217.0f, -2.5f,
                                           std::numeric_limits<float>::max(),
                                           -std::numeric_limits<float>::max(),
                                           std::numeric_limits<float>::min(),
                                           std::numeric_limits<float>::denorm_min(),
                                           std::numeric_limits<float>::epsilon()));

} // namespace
