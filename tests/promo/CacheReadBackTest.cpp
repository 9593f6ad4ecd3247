// Whatever an answer is accepted with is written to its cache so that the next
// start reads it back equal: answers at the nesting limit, bytes that are not
// UTF-8 in each text field, the extreme dates, and answers as large as the
// client takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "framework/services/QuarloJsonHelpers.h"
#include "platform/net/HttpClient.h"
#include "promo/ABTest.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"
#include "promo/Mediation.h"
#include "promo/OfferTestFixture.h"

namespace testsupport {
namespace {

using namespace promo;
using Json = nlohmann::ordered_json;
// The nesting cases below are counted from the JSON helper's own constant, so raising or lowering
// that constant moves them with it.
constexpr size_t LIMIT = framework::services::QuarloJsonHelpers::MAX_NESTING_DEPTH;

// A JSON value of this many nested arrays.
std::string Nested(size_t levels)
{
    // Nested(2) gives "[[]]". Nested(0) would give an empty string, which is not a JSON value, so
    // callers ask for at least one level.
    return std::string(levels, '[') + std::string(levels, ']');
}

std::string Body(const FakeAnswer& answer)
{
    // Joins the answer's records with a plain "\n" after each, the last included, so that a parser
    // can be called on the text without any server. The answer's own LineEnd and Delay play no
    // part here.
    std::string body;
    for (const auto& line : answer.Lines)
        body += line + "\n";
    return body;
}

// Adds nothing to OfferTest. It exists so that these tests get a group name of their own.
class CacheReadBackTest : public OfferTest {};

struct PromoEdge {
    const char* name;
    // Edits the otherwise ordinary record in place before it is served, so each row differs from
    // the common sample only in the field it names.
    std::function<void(FakePromo&)> change;
};

TEST_F(CacheReadBackTest, APromotionReadsBackFromTheCacheAsItWasAccepted)
{
    ASSERT_ANY_THROW(PromoResult::ParseAnswer(
        "p,id:a\np,portraitButtonData:" + FakePromoService::Base64(Nested(LIMIT + 1)) + "\np:done\n", {}))
        << "the deep cases below sit at the answer's limit";
    // Each text field gets a different way of not being UTF-8: FF never occurs in it, C3 is
    // followed by "(" instead of a continuation byte, E2 82 stops before its third byte, C0 AF is
    // an overlong "/", ED A0 80 encodes a surrogate, and 80 is a continuation byte with nothing
    // before it.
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
    // With an empty default answer the start itself brings no promotion, so what a row finds later
    // comes from the answer scripted for that row.
    fake->SetDefault(FakePromoService::PROMO, FakeAnswer{});
    StartAndSettle();
    // Fetched by the first case, then cached: the addresses below differ only in their queries.
    ServeImage("/img/edge_grid.png");
    ServeImage("/img/edge_landscape.png");
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.name);
        // Both the state in memory and the file have to go. The rows share the id "edge", so a
        // record left by the row before could be taken for this row's.
        DrovelPromoLib::ResetForTesting();
        std::filesystem::remove(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE));
        FakePromo p;
        p.Id = "edge";
        // The optional fields are filled before the row's change runs, because several changes
        // append through *p.MarketId, *p.GridUrl or *p.LandscapeUrl, which must hold a value by
        // then.
        p.MarketId = "9NEDGE";
        p.GridUrl = images.Url("/img/edge_grid.png");
        p.LandscapeUrl = images.Url("/img/edge_landscape.png");
        edge.change(p);
        fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer({p}));
        DrovelPromoLib::RequestPromos();
        // Nothing waits between the request and this snapshot, so the test relies on RequestPromos
        // having done its work when it returns. The same holds for the load from the cache below.
        auto accepted = DrovelPromoLib::Snapshot().readyPromos;
        ASSERT_EQ(accepted.size(), 1u);

        // Stands for a new start: with the state cleared, the second snapshot can only show what
        // the file gave back.
        DrovelPromoLib::ResetForTesting();
        DrovelPromoLib::LoadPromoCacheAsync();
        auto back = DrovelPromoLib::Snapshot().readyPromos;
        if (back.size() != 1u) {
            // Reports and goes on to the next row, where an ASSERT would end the whole test. The
            // continue also keeps back[0] below from being read out of an empty list.
            ADD_FAILURE() << "the next start lost the promotion";
            continue;
        }
        // Compares JSON values, which needs no dump(). In nlohmann's library dump() throws by
        // default on a string that is not UTF-8, which is what these rows are about.
        EXPECT_EQ(back[0]->GetAsJson(), accepted[0]->GetAsJson());
    }
}

struct PopupEdge {
    const char* name;
    std::function<void(FakePopup&)> change;
};

TEST_F(CacheReadBackTest, APopupReadsBackFromTheCacheAsItWasAccepted)
{
    // The same idea with other bytes: FE never occurs in UTF-8, a C3 at the end lacks its second
    // byte, and F4 90 80 80 would be a code point just above U+10FFFF, the last one there is.
    const PopupEdge edges[] = {
        {"each data value at the nesting limit",
         [](FakePopup& p) { p.TitleJson = p.SubtitleJson = p.YesJson = p.NoJson = Nested(LIMIT); }},
        {"click address", [](FakePopup& p) { p.ClickUrl = "https://h.test/c\xFE"; }},
        {"market id", [](FakePopup& p) { p.MarketId = "9N\xC3"; }},
        {"image address", [](FakePopup& p) { *p.ImageUrl += "?v=\xF4\x90\x80\x80"; }},
        {"the first and the last calendar date",
         [](FakePopup& p) {
             // The lowest and highest dates that a four-digit year can express, so whatever
             // conversion the dates go through on the way to the file and back has to cover that
             // whole range.
             p.DateStart = "0001-01-01";
             p.DateEnd = "9999-12-31";
         }},
    };
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.name);
        DrovelPopupLib::ResetForTesting();
        std::filesystem::remove(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE));
        // Starts from the full sample because the image row appends to *p.ImageUrl, which
        // therefore has to be set before the change runs.
        FakePopup offer = FakePromoService::SamplePopup(images.Url(""));
        edge.change(offer);
        // No server takes part here, unlike in the promotion test: the answer's text goes straight
        // to the parser, and its result is handed to the save. The ASSERT is needed because the
        // next line dereferences that result.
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
    // False means that the parser must return null for the record. The row then still goes on to
    // write and read a cache that has no assignment in it.
    bool testAccepted;
};

TEST(CommonCacheReadBack, WhatASessionAnswerBringsReadsBackFromTheCache)
{
    // {"variables": {"v": [...]}}: the deepest array sits two levels down.
    const std::string deepVariables =
        R"({"optkey":"k","name":"n","variables":{"v":)" + Nested(LIMIT - 2) + "}}";
    // The two objects and LIMIT - 1 arrays make LIMIT + 1 levels, one more than is taken. The text
    // above, with LIMIT - 2 arrays, has exactly LIMIT.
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
        // An EXPECT, so that the round trip below also runs for a row whose acceptance came out
        // wrong.
        EXPECT_EQ(accepted.AbTestData != nullptr, edge.testAccepted);
        if (!edge.mediationJson.empty())
            accepted.MediationConfig = Mediation::ParseConfig(edge.mediationJson);

        // Written, read and written again, the two texts must be identical. That compares the
        // count, the assignment and the configuration at once without needing an equality for any
        // of their types.
        const std::string text = DrovelCommonCache::ToJson(accepted);
        DrovelCommonCache::Snapshot back;
        EXPECT_NO_THROW(back = DrovelCommonCache::FromJson(text)) << "the next start refuses the cache";
        EXPECT_EQ(DrovelCommonCache::ToJson(back), text);
    }
}

TEST_F(CacheReadBackTest, CachesOfTheEarlierVersionReadAndAreWrittenAgainUnchanged)
{
    const std::string image = images.Url("/img/popup.png");
    // The result is compared as text, so the order of the keys, the explicit nulls and the time
    // kept as a string rather than a number are all part of what must stay the same.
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
    // The pop-up's id 77 is already in the list of used ones. Saving it again must neither enter
    // 77 a second time nor drop the 5.
    DrovelPopupLib::SavePopupCacheAsync(*held);
    EXPECT_EQ(DrovelFilePlatformHelpers::ReadFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE), popups);

    const std::string promo =
        R"({"id":"tilesaga","priority":2,"marketId":"9NTILE","portraitButtonHtml":null,)"
        R"("landscapeButtonHtml":{"text":"Play"},"_retrievedTime":"638700000000000000"})";
    // Needs no file: the record is parsed, turned into a promotion and dumped. Json is nlohmann's
    // ordered_json, which keeps keys in the order they were inserted, so the texts can be compared
    // directly.
    EXPECT_EQ(PromoResult::FromJsonValue(Json::parse(promo))->GetAsJson().dump(), promo);
}

using namespace std::chrono_literals;

// The answers as large as the client takes, whose cache form would pass what
// the cache's reader accepts: what one start keeps, the next offline start has.
class LargestAnswerTest : public OfferTest {
protected:
    // Read from a default-constructed request, so the answers are measured against the limit that
    // such a request carries and not against a copy of the number.
    static inline const size_t ANSWER_CAP = platform::HttpRequest{}.MaxResponseBytes;

    void SetUp() override
    {
        OfferTest::SetUp();
        // Exchanges of 4 MiB may take long on a loaded machine: the client's own limits.
        DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
        // Empty answers for both kinds, so that a test sees only the records it sets itself.
        SetAnswer(FakePromoService::PROMO, FakeAnswer{});
        SetAnswer(FakePromoService::POPUP, FakeAnswer{});
    }

    // The path's answer from now on; it must be one the client takes whole.
    void SetAnswer(const std::string& path, const FakeAnswer& answer)
    {
        size_t bytes = 0;
        for (const auto& line : answer.Lines)
            bytes += line.size() + answer.LineEnd.size();
        // Counts the bytes with their line ends. An answer over the cap would test the client's
        // size limit instead of the cache. A failed ASSERT leaves only this helper: the caller
        // goes on, with the answer that was set before.
        ASSERT_LT(bytes, ANSWER_CAP) << path;
        fake->SetDefault(path, answer);
    }

    // A start, and the callbacks it delivers (three online, two offline).
    void StartWith(const std::string& base, size_t events)
    {
        Reset(base);
        StartAndSettle();
        ASSERT_TRUE(PumpUntil([&] { return Events().size() >= events; }, 60s));
    }
    void StartOnline() { StartWith(fake->BaseUrl(), 3); }
    void StartOffline() { StartWith("", 2); }

    // Fails when the file is there but its reader refuses it.
    void ExpectReadable(const char* name)
    {
        // The error_code overload reports a file that is not there without throwing. That is no
        // failure here, since a start that keeps nothing may leave no file.
        std::error_code error;
        const auto size = std::filesystem::file_size(CacheFile(name), error);
        if (!error) {
            EXPECT_NO_THROW(DrovelFilePlatformHelpers::ReadFile(name)) << name << " of " << size << " bytes";
        }
    }

    // Each ready record's id, and its cache form's length and digest.
    static std::map<std::string, std::pair<size_t, size_t>> ReadyRecords()
    {
        // The map sorts by id, so the id lists in the rows must be written in alphabetical order,
        // not by rank, and two records with one id would count as one. A length and a hash stand
        // in for each form, which can run to hundreds of kilobytes.
        std::map<std::string, std::pair<size_t, size_t>> records;
        for (const auto& p : DrovelPromoLib::Snapshot().readyPromos) {
            const std::string form = p->GetAsJson().dump();
            records[p->id.value_or("")] = {form.size(), std::hash<std::string>{}(form)};
        }
        return records;
    }
};

template <class Map> std::vector<std::string> IdsOf(const Map& records)
{
    std::vector<std::string> ids;
    for (const auto& entry : records)
        ids.push_back(entry.first);
    return ids;
}

std::string Repeated(const std::string& piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// 2.94 MB of button data in its cache form: a string of escaped control characters.
const std::string HUGE_BUTTON_DATA = R"({"t":")" + Repeated("\\u0001", 490'000) + R"("})";

struct PromoRow {
    const char* name;
    // Each start's answer, in turn.
    std::function<std::vector<FakePromo>(int start)> answer;
    int starts;
    // What the last start holds, and what the next one has of it (its first-ranked few).
    std::vector<std::string> keptIds, nextIds;
};

TEST_F(LargestAnswerTest, ThePromotionsOneStartKeepsTheNextOfflineStartHas)
{
    const PromoRow rows[] = {
        {"2.9 MB of button data in each of three starts",
         [this](int start) {
             // The big record has to be dropped alone. The small one sent beside it is kept, and
             // so are those of the starts before, which makes three after the third start.
             FakePromo big = Offer("big" + std::to_string(start), 0);
             big.LandscapeButtonJson = HUGE_BUTTON_DATA;
             return std::vector<FakePromo>{big, Offer("ok" + std::to_string(start), 1)};
         },
         3,
         {"ok0", "ok1", "ok2"},
         {"ok0", "ok1", "ok2"}},
        {"click addresses of 400,000 control bytes in ten records",
         [this](int) {
             std::vector<FakePromo> answer;
             for (int i = 0; i < 10; ++i) {
                 answer.push_back(Offer("ctl" + std::to_string(i), 0));
                 answer.back().ClickUrl = std::string(400'000, '\x01');
             }
             answer.push_back(Offer("ok", 1));
             answer.push_back(Offer("ok2", 2));
             return answer;
         },
         1,
         {"ok", "ok2"},
         {"ok", "ok2"}},
        {"ten records each just within the bound, twice",
         [this](int start) {
             std::vector<FakePromo> answer;
             for (int i = 0; i < DrovelPromoLib::MAX_PROMOS_PER_ANSWER; ++i) {
                 answer.push_back(Offer("s" + std::to_string(start) + "r" + std::to_string(i), i));
                 // 86,000 bytes become 516,000 in the cache form, under the bound of 524,288. Ten
                 // such records are all held in memory, but the next start has only the first
                 // five, about 2.6 MB. The lists below name ten ids, so they depend on
                 // MAX_PROMOS_PER_ANSWER.
                 answer.back().ClickUrl = std::string(86'000, '\x01');
             }
             return answer;
         },
         2,
         {"s1r0", "s1r1", "s1r2", "s1r3", "s1r4", "s1r5", "s1r6", "s1r7", "s1r8", "s1r9"},
         {"s1r0", "s1r1", "s1r2", "s1r3", "s1r4"}},
        {"records of 4 MB that an earlier version kept, then one just within the bound",
         [this](int start) {
             FakePromo p = Offer("ok" + std::to_string(start), start);
             if (start == 1) {
                 // The file as an earlier version left it: two more copies of
                 // the first record, their button data 4 MB each, 8 MB in all.
                 const auto name = DrovelPromoLib::PROMOS_CACHE_DATAFILE;
                 // This runs while the row's answer is being built, before StartOnline, so the
                 // second start reads the edited file. It needs the file of the first start, with
                 // at least one ready promotion to copy.
                 Json file = Json::parse(DrovelFilePlatformHelpers::ReadFile(name));
                 for (const char* id : {"old0", "old1"}) {
                     // A copy, not a reference, because the push_back below may move the array's
                     // elements.
                     Json record = file["readyPromos"][0];
                     record["id"] = id;
                     record["landscapeButtonHtml"] = {{"t", std::string(665'000, '\x01')}};
                     file["readyPromos"].push_back(record);
                 }
                 DrovelFilePlatformHelpers::WriteContentsToFile(name, file.dump());
                 p.ClickUrl = std::string(86'000, '\x01');
             }
             return std::vector<FakePromo>{p};
         },
         2,
         {"ok0", "ok1"},
         {"ok0", "ok1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed once for each row and not for each start: the starts of one row build on each
        // other's cache.
        std::filesystem::remove(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE));
        for (int start = 0; start < row.starts; ++start) {
            const auto answer = row.answer(start);
            ServeImagesOf(answer);
            SetAnswer(FakePromoService::PROMO, FakePromoService::PromoAnswer(answer));
            StartOnline();
        }
        const auto held = ReadyRecords();
        EXPECT_EQ(IdsOf(held), row.keptIds);
        ExpectReadable(DrovelPromoLib::PROMOS_CACHE_DATAFILE);

        StartOffline();
        const auto back = ReadyRecords();
        EXPECT_EQ(IdsOf(back), row.nextIds) << "the next start lost promotions";
        // Whatever came back must be unchanged, even where fewer records came back than were held.
        // contains() goes first because at() throws for an unknown id.
        for (const auto& [id, form] : back)
            EXPECT_TRUE(held.contains(id) && held.at(id) == form) << id << " reads back changed";
    }
}

struct PopupRow {
    const char* name;
    std::function<void(FakePopup&)> change;
    bool kept;
};

TEST_F(LargestAnswerTest, ThePopupOneStartKeepsTheNextOfflineStartHas)
{
    // 86,000 control bytes become 516,000, which leaves ample room below 524,288. 87,308 become
    // 523,848, and the other 450 or so carry the record past the bound by about ten bytes, so a
    // longer or shorter sample pop-up can tip that last row.
    const PopupRow rows[] = {
        {"a click address of 4.1 MB of control bytes",
         [](FakePopup& p) { p.ClickUrl = std::string(4'100'000, '\x01'); }, false},
        {"a click address just within the bound",
         [](FakePopup& p) { p.ClickUrl = std::string(86'000, '\x01'); }, true},
        // Each byte takes six in the cache form, the rest about 450: a few bytes past its 512 KiB.
        {"a click address just past the bound",
         [](FakePopup& p) { p.ClickUrl = std::string(87'308, '\x01'); }, false},
    };
    ServeImage("/img/popup.png");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE));
        FakePopup offer = FakePromoService::SamplePopup(images.Url(""));
        row.change(offer);
        SetAnswer(FakePromoService::POPUP, FakePromoService::PopupAnswer(offer));
        StartOnline();
        const auto held = DrovelPopupLib::GetReadyPopupIfAny();
        EXPECT_EQ(held != nullptr, row.kept);
        ExpectReadable(DrovelPopupLib::POPUPS_CACHE_DATAFILE);

        StartOffline();
        const auto back = DrovelPopupLib::GetReadyPopupIfAny();
        ASSERT_EQ(back != nullptr, held != nullptr) << "the next start lost the pop-up";
        if (held) {
            // EXPECT_TRUE on the comparison, where EXPECT_EQ would print both forms, half a
            // megabyte each, if they differed.
            EXPECT_TRUE(back->GetAsJson() == held->GetAsJson()) << "the pop-up reads back changed";
        }
    }
}

// The session answer with these "mediation:" and "abtest:" records in place of the usual ones.
FakeAnswer SessionWith(const std::string& mediationJson, const std::string& testJson)
{
    FakeAnswer answer = FakePromoService::DefaultSession();
    for (auto& line : answer.Lines) {
        // Rewrites the records where they stand, so the order and the other lines of the session
        // answer stay as they are. A record that the default answer lacks would not be added.
        if (line.starts_with("mediation:"))
            line = "mediation:" + FakePromoService::Base64(mediationJson);
        else if (line.starts_with("abtest:"))
            line = "abtest:" + FakePromoService::Base64(testJson);
    }
    return answer;
}

// Every ad type with as many groups and providers as a configuration may
// hold, each text as long as it may be and all of it control characters.
std::string LargestConfiguration()
{
    // Each escape is six characters in the text but one byte once parsed, so the parsed value is
    // exactly MAX_TEXT_BYTES long while its written form is six times that.
    const std::string text = '"' + Repeated("\\u0001", Mediation::MAX_TEXT_BYTES) + '"';
    std::string provider = R"({"provider":{"providerId":)" + text + R"(},"userData":)" + text + "}";
    std::string group = R"({"weight":1,"enabled":true,"userData":)" + text + R"(,"providersByPriority":[)";
    for (size_t i = 0; i < Mediation::MAX_PROVIDERS_PER_GROUP; ++i)
        group += (i ? "," : "") + provider;
    group += "]}";
    std::string groups = R"({"groups":[)";
    for (size_t i = 0; i < Mediation::MAX_GROUPS_PER_AD_TYPE; ++i)
        groups += (i ? "," : "") + group;
    groups += "]}";
    // The ad types are spelled out by hand, so a further one would have to be added here for this
    // to stay the largest configuration.
    return R"({"countryCode":)" + text + R"(,"adGroupsByAdType":{"BannerAd":)" + groups + R"(,"VideoAd":)" +
           groups + R"(,"InterstitialAd":)" + groups + R"(,"NativeAd":)" + groups + "}}";
}

struct SessionRow {
    const char* name;
    std::string mediationJson, testJson;
    bool configKept, testKept;
};

TEST_F(LargestAnswerTest, WhatTheSessionOneStartKeepsTheNextOfflineStartHas)
{
    const std::string sampleConfig =
        Mediation::WriteConfig(
            std::make_shared<Mediation::AdMediationConfig>(FakePromoService::SampleConfig()).get())
            .dump();
    const std::string sampleTest = R"({"optkey":"k","name":"n"})";
    // The first two rows show that one part can be dropped without the other: an oversized
    // configuration leaves the assignment, and the reverse. The trailing "{}" is the 2,000th
    // provider and closes the list without a stray comma. A number sent as 1e14 is written out as
    // 100000000000000.0, 17 characters for 4.
    const SessionRow rows[] = {
        {"a configuration of 2,000 providers, each id of 600 bytes written eight times",
         R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":1,"providersByPriority":[)" +
             Repeated(R"({"provider":{"providerId":")" + std::string(600, 'p') + R"("}},)", 1'999) +
             "{}]}]}}}",
         sampleTest, false, true},
        {"A/B variables of 300,000 numbers, each written four times longer", sampleConfig,
         R"({"optkey":"k","name":"n","variables":{"v":[)" + Repeated("1e14,", 299'999) + "1e14]}}", true,
         false},
        {"the largest configuration and assignment kept", LargestConfiguration(),
         R"({"optkey":"k","name":"n","variables":{"v":")" + Repeated("\\u0001", 174'000) + "\"}}", true,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The start adds one to the 4, and the offline start must still report 5. A cache that
        // could not be read would lose the count along with the rest.
        SeedSessionCount(4);
        SetAnswer(FakePromoService::SESSION, SessionWith(row.mediationJson, row.testJson));
        StartOnline();
        EXPECT_EQ(DrovelLib::GetSessionCount(), 5);
        // A configuration object without banner groups counts as not kept, so the check asks for
        // the groups and not just for the object.
        EXPECT_EQ(LastConfig() && LastConfig()->GetAdGroupsForAdType(Mediation::AdType::BannerAd),
                  row.configKept);
        EXPECT_EQ(LastTest() != nullptr, row.testKept);
        const std::string config = Mediation::WriteConfig(LastConfig().get()).dump();
        // Taken as text before the offline start replaces what LastConfig and LastTest return. In
        // the second row LastTest() is null here, and its written form is compared like the
        // others.
        const std::string test = WriteTestOption(LastTest().get()).dump();
        ExpectReadable(DrovelCommonCache::CACHE_DATAFILE);

        StartOffline();
        EXPECT_EQ(DrovelLib::GetSessionCount(), 5) << "the next start counted the sessions anew";
        EXPECT_TRUE(Mediation::WriteConfig(LastConfig().get()).dump() == config) << "configuration changed";
        EXPECT_TRUE(WriteTestOption(LastTest().get()).dump() == test) << "assignment changed";
    }
}

} // namespace
} // namespace testsupport
