// Whatever an answer is accepted with is written to its cache so that the next
// start reads it back equal: answers at the nesting limit, bytes that are not
// UTF-8 in each text field, the extreme dates.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "framework/services/QuarloJsonHelpers.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/Mediation.h"
#include "promo/OfferTestFixture.h"

namespace testsupport {
namespace {

using namespace promo;
using Json = nlohmann::ordered_json;
constexpr size_t LIMIT = framework::services::QuarloJsonHelpers::MAX_NESTING_DEPTH;

// A JSON value of this many nested arrays.
std::string Nested(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

std::string Body(const FakeAnswer& answer)
{
    std::string body;
    for (const auto& line : answer.Lines)
        body += line + "\n";
    return body;
}

class CacheReadBackTest : public OfferTest {};

struct PromoEdge {
    const char* name;
    std::function<void(FakePromo&)> change;
};

TEST_F(CacheReadBackTest, APromotionReadsBackFromTheCacheAsItWasAccepted)
{
    ASSERT_ANY_THROW(PromoResult::ParseAnswer(
        "p,id:a\np,portraitButtonData:" + FakePromoService::Base64(Nested(LIMIT + 1)) + "\np:done\n", {}))
        << "the deep cases below sit at the answer's limit";
    const PromoEdge edges[] = {
        {"button data at the nesting limit",
         [](FakePromo& p) { p.PortraitButtonJson = p.LandscapeButtonJson = Nested(LIMIT); }},
        {"id", [](FakePromo& p) { p.Id += "\xFF"; }},
        {"click address", [](FakePromo& p) { p.ClickUrl = "https://h.test/c\xC3("; }},
        {"market id", [](FakePromo& p) { *p.MarketId += "\xE2\x82"; }},
        {"grid address", [](FakePromo& p) { *p.GridUrl += "?v=\xC0\xAF"; }},
        {"landscape address", [](FakePromo& p) { *p.LandscapeUrl += "?v=\xED\xA0\x80"; }},
        {"portrait address", [](FakePromo& p) { p.PortraitUrl = "https://h.test/p\x80.png"; }},
    };
    fake->SetDefault(FakePromoService::PROMO, FakeAnswer{});
    StartAndSettle();
    // Fetched by the first case, then cached: the addresses below differ only in their queries.
    ServeImage("/img/edge_grid.png");
    ServeImage("/img/edge_landscape.png");
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.name);
        DrovelPromoLib::ResetForTesting();
        std::filesystem::remove(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE));
        FakePromo p;
        p.Id = "edge";
        p.MarketId = "9NEDGE";
        p.GridUrl = images.Url("/img/edge_grid.png");
        p.LandscapeUrl = images.Url("/img/edge_landscape.png");
        edge.change(p);
        fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer({p}));
        DrovelPromoLib::RequestPromos();
        auto accepted = DrovelPromoLib::Snapshot().readyPromos;
        ASSERT_EQ(accepted.size(), 1u);

        DrovelPromoLib::ResetForTesting();
        DrovelPromoLib::LoadPromoCacheAsync();
        auto back = DrovelPromoLib::Snapshot().readyPromos;
        if (back.size() != 1u) {
            ADD_FAILURE() << "the next start lost the promotion";
            continue;
        }
        EXPECT_EQ(back[0]->GetAsJson(), accepted[0]->GetAsJson());
    }
}

struct PopupEdge {
    const char* name;
    std::function<void(FakePopup&)> change;
};

TEST_F(CacheReadBackTest, APopupReadsBackFromTheCacheAsItWasAccepted)
{
    const PopupEdge edges[] = {
        {"each data value at the nesting limit",
         [](FakePopup& p) { p.TitleJson = p.SubtitleJson = p.YesJson = p.NoJson = Nested(LIMIT); }},
        {"click address", [](FakePopup& p) { p.ClickUrl = "https://h.test/c\xFE"; }},
        {"market id", [](FakePopup& p) { p.MarketId = "9N\xC3"; }},
        {"image address", [](FakePopup& p) { *p.ImageUrl += "?v=\xF4\x90\x80\x80"; }},
        {"the first and the last calendar date",
         [](FakePopup& p) {
             p.DateStart = "0001-01-01";
             p.DateEnd = "9999-12-31";
         }},
    };
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.name);
        DrovelPopupLib::ResetForTesting();
        std::filesystem::remove(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE));
        FakePopup offer = FakePromoService::SamplePopup(images.Url(""));
        edge.change(offer);
        auto accepted = PopupResult::ParseAnswer(Body(FakePromoService::PopupAnswer(offer)));
        ASSERT_TRUE(accepted);
        DrovelPopupLib::SavePopupCacheAsync(*accepted);

        DrovelPopupLib::ResetForTesting();
        DrovelPopupLib::LoadPopupCacheAsync();
        auto back = DrovelPopupLib::GetReadyPopupIfAny();
        if (!back) {
            ADD_FAILURE() << "the next start lost the pop-up";
            continue;
        }
        EXPECT_EQ(back->GetAsJson(), accepted->GetAsJson());
    }
}

struct SessionEdge {
    const char* name;
    int32_t count;
    std::string testJson;      // the answer's "abtest:" record
    std::string mediationJson; // and its "mediation:" record; empty for none
    bool testAccepted;
};

TEST(CommonCacheReadBack, WhatASessionAnswerBringsReadsBackFromTheCache)
{
    // {"variables": {"v": [...]}}: the deepest array sits two levels down.
    const std::string deepVariables =
        R"({"optkey":"k","name":"n","variables":{"v":)" + Nested(LIMIT - 2) + "}}";
    const std::string tooDeep = R"({"optkey":"k","name":"n","variables":{"v":)" + Nested(LIMIT - 1) + "}}";
    const SessionEdge edges[] = {
        {"A/B variables at the nesting limit", 7, deepVariables, "", true},
        {"A/B variables past it are refused", 7, tooDeep, "", false},
        {"A/B text that is not UTF-8 is refused", 7, "{\"optkey\":\"k\",\"name\":\"a\xFF\"}", "", false},
        {"a lone surrogate is refused", 7, R"({"optkey":"k","name":"\ud800"})", "", false},
        {"characters of every width and NUL", 7,
         "{\"optkey\":\"\\u0000k\",\"name\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x82\xA1\\u00e9\"}", "", true},
        {"the highest count, with a configuration", std::numeric_limits<int32_t>::max(),
         R"({"optkey":"k","name":"n"})", R"({"countryCode":"\u00c5land","adGroupsByAdType":null})", true},
    };
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.name);
        DrovelCommonCache::Snapshot accepted;
        accepted.SessionCount = edge.count;
        accepted.AbTestData = DrovelLib::ProcessResponseString(FakePromoService::Base64(edge.testJson));
        EXPECT_EQ(accepted.AbTestData != nullptr, edge.testAccepted);
        if (!edge.mediationJson.empty())
            accepted.MediationConfig = Mediation::ParseConfig(edge.mediationJson);

        const std::string text = DrovelCommonCache::ToJson(accepted);
        DrovelCommonCache::Snapshot back;
        EXPECT_NO_THROW(back = DrovelCommonCache::FromJson(text)) << "the next start refuses the cache";
        EXPECT_EQ(DrovelCommonCache::ToJson(back), text);
    }
}

TEST_F(CacheReadBackTest, CachesOfTheEarlierVersionReadAndAreWrittenAgainUnchanged)
{
    const std::string image = images.Url("/img/popup.png");
    const std::string popups =
        R"({"cachedPopup":{"id":"77","priority":1,"imageKey":")" + image +
        R"(","marketId":"9NPOP","dateStart":"2027-01-14","dateEnd":"2027-01-20","yesButtonData":null,)"
        R"("noButtonData":null,"titleTextData":{"text":"T"},"subtitleTextData":null,"impressionCap":2,)"
        R"("_numImpressionsMadeByUser":1,"_timeAtWhichToShowAdAgain":"639050976000000000"},)"
        R"("cachedAlreadyUsedPopups":["5","77"]})";
    DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE, popups);
    ServeImage("/img/popup.png");
    DrovelPopupLib::LoadPopupCacheAsync();
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    DrovelPopupLib::SavePopupCacheAsync(*held);
    EXPECT_EQ(DrovelFilePlatformHelpers::ReadFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE), popups);

    const std::string promo =
        R"({"id":"tilesaga","priority":2,"marketId":"9NTILE","portraitButtonHtml":null,)"
        R"("landscapeButtonHtml":{"text":"Play"},"_retrievedTime":"638700000000000000"})";
    EXPECT_EQ(PromoResult::FromJsonValue(Json::parse(promo))->GetAsJson().dump(), promo);
}

} // namespace
} // namespace testsupport
