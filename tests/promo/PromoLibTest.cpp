// The cross-promotion library against the fake service and a foreign image host.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/files/AtomicFile.h"
#include "platform/system/Log.h"
#include "platform/drawing/Text.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelImageCache.h"
#include "promo/StringUtil.h"
#include "promo/DrovelTasks.h"
#include "promo/OfferTestFixture.h"
#include "support/TestSupport.h"

namespace testsupport {
namespace {

using namespace promo;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

std::vector<std::string> Ids(const std::vector<DrovelPromoLib::PromoPtr>& list)
{
    std::vector<std::string> ids;
    for (const auto& p : list)
        ids.push_back(p->id.value_or("<none>"));
    return ids;
}

// Lines left out give an answer with a status and no lines, which is how the 500 of SeedReady is
// made.
FakeAnswer Answer(int status, std::vector<std::string> lines = {})
{
    FakeAnswer a;
    a.Status = status;
    a.Lines = std::move(lines);
    return a;
}

FakeImageHost::Resource Resource(int status, std::string body, bool drop = false)
{
    FakeImageHost::Resource r;
    r.Status = status;
    r.Body = std::move(body);
    r.Drop = drop;
    return r;
}

// The name is matched from its first character and with its case: rfind with position 0 can match
// nowhere else, so a name that merely contains the prefix does not count.
bool HasZvqHeader(const FakeRequest& r)
{
    for (const auto& [name, value] : r.Headers)
        if (name.rfind("X-ZVQ-", 0) == 0)
            return true;
    return false;
}

// Adds the offline starting point to the offer fixture: records and image files already on disk,
// and a service that gives no new answer unless a case scripts one after seeding.
class PromoLibTest : public OfferTest {
protected:
    // Ready records from a cache of the previous run (the service answers 500).
    void SeedReady(const std::vector<FakePromo>& promos)
    {
        // The records and their files have to agree, since a cached record whose files are gone is
        // dropped at load. The files are therefore named by the client's own FileNameOf, and the
        // folder is made first because an ofstream does not create it. The content is "png-" plus
        // the id, not a real picture, so cases can compare bytes but not decode them.
        WriteCachedPromos(promos);
        std::filesystem::create_directories(ImagesDir());
        for (const auto& p : promos)
            for (const auto& url : {p.GridUrl, p.LandscapeUrl})
                if (url)
                    std::ofstream(ImagesDir() / DrovelImageCache::FileNameOf(*url)) << "png-" << p.Id;
        fake->SetDefault(FakePromoService::PROMO, Answer(500));
    }
};

TEST_F(PromoLibTest, RequestCachesImagesWithoutTheClientsHeadersAndWritesTheCache)
{
    auto promos = FakePromoService::SamplePromos(images.Url(""));
    ServeImagesOf(promos);
    fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    StartAndSettle();

    auto requests = fake->Journal(FakePromoService::PROMO);
    ASSERT_EQ(requests.size(), 1u);
    // The checks below go by position, so they fix the order of the query parts as well as their
    // values.
    auto q = requests[0].QueryParts();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0], (std::pair<std::string, std::string>("session", "4711")));
    EXPECT_EQ(q[1], (std::pair<std::string, std::string>("appkey", KEY)));
    EXPECT_EQ(q[2].first, "nonce");
    // The test cannot know the nonce's value in advance, so it checks that the text parses as a
    // number and does not exceed 999999.
    auto nonce = TryParseInt64(q[2].second);
    ASSERT_TRUE(nonce);
    EXPECT_LE(*nonce, 999999);
    EXPECT_EQ(requests[0].Header("X-ZVQ-LibVer"), "8");

    // A landscape game: grid and landscape images, no portrait.
    auto imageRequests = images.Journal();
    // Three records with two images each make six requests. The image host is foreign, so none of
    // them may carry the client's own headers.
    EXPECT_EQ(imageRequests.size(), 6u);
    for (const auto& r : imageRequests) {
        EXPECT_FALSE(HasZvqHeader(r)) << r.Path;
        EXPECT_EQ(r.Path.find("_portrait"), std::string::npos);
    }

    auto ready = DrovelPromoLib::GetReadyPromoResults();
    EXPECT_EQ(Ids(ready), (std::vector<std::string>{"tilesaga", "mahjongbay", "solitaireisle"}));
    ASSERT_FALSE(ready.empty());
    // The bytes held in memory and the file on disk must be the same image, since a later run
    // reads the file instead of downloading.
    EXPECT_EQ(std::string(ready[0]->gridImageBytes.begin(), ready[0]->gridImageBytes.end()),
              ReadFile(ImageFile("/img/tilesaga_grid.png")));
    EXPECT_FALSE(ready[0]->landscapeImageBytes.empty());
    EXPECT_EQ(ready[0]->landscapeButtonData->at("buttonColor1"), "#2E7D32");

    Json cache = Json::parse(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)));
    EXPECT_EQ(cache.at("readyPromos").size(), 3u);
    EXPECT_EQ(cache.at("lastSessionId"), "4711");
    // at() throws on a missing key, so this line fails both when the button data is absent and
    // when it was written as plain text instead of a nested object.
    EXPECT_TRUE(cache.at("readyPromos")[0].at("portraitButtonHtml").is_object());
}

// One way for a grid image to go wrong. With a null url the resource is served at the usual
// address; otherwise the url replaces the address and the resource is not used. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct BadImage {
    const char* name;
    FakeImageHost::Resource resource;
    const char* url; // in place of the image host's address
};

// WithParamInterface adds GetParam to the existing fixture without bringing in a second
// testing::Test base.
class PromoBadImageTest : public PromoLibTest, public ::testing::WithParamInterface<BadImage> {};

// The bad offer ranks before a good one, so the case also shows that a failed image does not stop
// the records behind it.
TEST_P(PromoBadImageTest, NeverBecomesACachedImage)
{
    const BadImage& c = GetParam();
    FakePromo p = Offer("bad", 0);
    if (c.url)
        p.GridUrl = c.url;
    else
        images.Serve("/img/bad_grid.png", c.resource);
    // The landscape image is available, so the grid image alone is what keeps the record from
    // becoming ready.
    ServeImage("/img/bad_landscape.png");
    FakePromo good = Offer("good", 1);
    ServeImagesOf({good});
    fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer({p, good}));
    StartAndSettle();

    EXPECT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()), std::vector<std::string>{"good"});
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/img/bad_grid.png")));
    // "passwd" is the last segment of the file address, the name a copy of that local file would
    // get here if the client followed such an address.
    EXPECT_FALSE(std::filesystem::exists(ImagesDir() / "passwd"));
    EXPECT_TRUE(std::filesystem::exists(ImageFile("/img/good_grid.png")));
    // No temporary file is left behind either.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(ImagesDir()))
        files += e.is_regular_file();
    // The two files are the good offer's grid and landscape. A leftover bad_landscape.png would
    // make three and fail the case as well.
    EXPECT_EQ(files, 2u);
}

// The download cases fail by status, by a connection dropped within the body, by an empty body and
// by size; the last two by the scheme of the address. Six megabytes are 6,291,456 bytes, while the
// case with thousands of offers below expects 4,900,000 bytes to be accepted, so the client's
// limit has to lie between the two.
INSTANTIATE_TEST_SUITE_P(
    Downloads, PromoBadImageTest,
    ::testing::Values(BadImage{"not_found", Resource(404, "missing"), nullptr},
                      BadImage{"cut_off", Resource(200, std::string(20000, 'p'), true), nullptr},
                      BadImage{"empty_body", Resource(200, ""), nullptr},
                      BadImage{"six_megabytes", Resource(200, std::string(6 * 1024 * 1024, 'p')), nullptr},
                      BadImage{"file_address", {}, "file:///etc/passwd"},
                      BadImage{"ftp_address", {}, "ftp://127.0.0.1/img/bad_grid.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// Priorities run from 10 for p0 down to 4 for p6, and the ready list is sorted with the lowest
// first, hence p6 to p2. The two records over the limit of five are only marked at load; their
// files go with a later processing.
TEST_F(PromoLibTest, CacheOfSevenKeepsTheFiveNewestAndDeletesTheOthersImagesLater)
{
    std::vector<FakePromo> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(Offer("p" + std::to_string(i), 10 - i));
    SeedReady(seven); // p6 is the newest
    StartAndSettle();

    auto state = DrovelPromoLib::Snapshot();
    EXPECT_EQ(Ids(state.readyPromos), (std::vector<std::string>{"p6", "p5", "p4", "p3", "p2"}));
    EXPECT_EQ(Ids(state.deleteablePromos), (std::vector<std::string>{"p0", "p1"}));
    EXPECT_TRUE(images.Journal().empty()) << "the cache load downloads nothing";
    EXPECT_TRUE(std::filesystem::exists(ImageFile("/img/p0_grid.png")));

    // The next processing with downloads deletes them.
    fake->SetDefault(FakePromoService::PROMO, FakeAnswer{});
    // The default answer holds no records, yet the processing still runs and clears the marked
    // ones. The files are checked without a wait, so the case relies on RequestPromos having
    // finished its work on return.
    DrovelPromoLib::RequestPromos();
    for (const char* gone : {"p0_grid.png", "p0_landscape.png", "p1_grid.png", "p1_landscape.png"})
        EXPECT_FALSE(std::filesystem::exists(ImageFile(std::string("/img/") + gone))) << gone;
    EXPECT_TRUE(std::filesystem::exists(ImageFile("/img/p2_grid.png")));
    EXPECT_TRUE(DrovelPromoLib::Snapshot().deleteablePromos.empty());
}

// What the player saw stays cached until records of a new answer, with their
// images, are ready to take its place; the next offline start still has it.
TEST_F(PromoLibTest, ANewAnswerWhoseImagesFailKeepsTheCachedPromotions)
{
    std::vector<FakePromo> old, fresh;
    for (int i = 0; i < 5; ++i) {
        old.push_back(Offer("old" + std::to_string(i), i));
        fresh.push_back(Offer("new" + std::to_string(i), i)); // its images answer 404
    }
    SeedReady(old);
    fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer(fresh));
    StartAndSettle();
    // Five requests for five records mean that the landscape image is not tried once the grid
    // image has failed.
    ASSERT_EQ(images.Journal().size(), 5u) << "each new record tried its grid image";

    Json cache = Json::parse(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)));
    // A set, because this case is about which records survive in the file and not about their
    // order there.
    std::set<std::string> cached;
    for (const Json& r : cache.at("readyPromos"))
        cached.insert(r.at("id").get<std::string>());
    EXPECT_EQ(cached, (std::set<std::string>{"old0", "old1", "old2", "old3", "old4"}));

    // Gives a new client state without a service but keeps the scratch folders, so whatever is
    // ready after this start can only come from the cache written above.
    Reset("");
    StartAndSettle();
    EXPECT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()),
              (std::vector<std::string>{"old0", "old1", "old2", "old3", "old4"}));
}

// A record whose image came but could not be kept on our side is dropped with
// a log line saying so; one whose image host failed is dropped as before.
TEST_F(PromoLibTest, ARecordWhoseImageOurSideCouldNotKeepIsDroppedAndLogged)
{
    // Opened before the start so that the lines written during processing are caught.
    const LogFile log(dir.Path() / "log.txt");
    const std::vector<FakePromo> answer{Offer("kept", 0), Offer("blocked", 1), Offer("gone", 2)};
    ServeImagesOf({answer[0], answer[1]});
    // A directory stands where the image file should go, and its child "inside" keeps it from
    // being replaced or removed like an empty one. The download succeeds and the storing fails,
    // whereas "gone" is never served and fails at the host.
    std::filesystem::create_directories(ImageFile("/img/blocked_grid.png") / "inside");
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(answer));
    StartAndSettle();
    EXPECT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()), std::vector<std::string>{"kept"});
    // The two log checks tell the causes apart: the line appears for a failure on the client's
    // side and must not appear for one at the image host.
    EXPECT_TRUE(log.Holds("promotion blocked: its image was not stored"));
    EXPECT_FALSE(log.Holds("promotion gone: its image was not stored"));
}

// Quit comes after the first new record is ready: the file, and every image
// it names, stay as they were.
TEST_F(PromoLibTest, AStopPartWayLeavesTheCacheFileAsItWas)
{
    SeedReady({Offer("old0", 0), Offer("old1", 1)});
    StartAndSettle();
    // Read after the first start has settled, so anything that start wrote to the file is already
    // part of the comparison.
    const std::string before = ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE));
    const std::vector<FakePromo> fresh{Offer("new0", 0), Offer("new1", 1)};
    ServeImagesOf(fresh);
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(fresh));

    // The stop flag is shared by the whole process. A destructor clears it even when an ASSERT
    // below returns early; otherwise later cases would run with a client that believes it is
    // stopping.
    struct ClearStop {
        ~ClearStop() { DrovelTasks::SetStoppingForTesting(false); }
    } clearStop;
    // The stop is set from the update callback of new0, which is after that record became ready
    // and before new1 is handled. Subscribing after the first start keeps the old records from
    // reaching this callback.
    const int token = DrovelPromoLib::SubscribePromosUpdated([](const auto& p) {
        if (p->id == "new0")
            DrovelTasks::SetStoppingForTesting(true);
    });
    DrovelPromoLib::RequestPromos();
    DrovelPromoLib::UnsubscribePromosUpdated(token);
    ASSERT_TRUE(DrovelTasks::IsStopping()) << "no new record became ready";

    // The text is compared as a whole, so neither a list with new0 added nor a half-written file
    // would pass.
    EXPECT_EQ(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)), before);
    for (const char* path : {"/img/old0_grid.png", "/img/old0_landscape.png", "/img/old1_grid.png"})
        EXPECT_TRUE(std::filesystem::exists(ImageFile(path))) << path;
}

// An answer with fewer records than the cache holds: they come first, and the
// newest earlier records fill the cache up; the others and their files go.
TEST_F(PromoLibTest, TheNewestEarlierRecordsFillTheCacheUpBehindTheAnswer)
{
    // Which earlier records stay goes by how recent they are, not by priority: old0 and old1 have
    // the best old priorities, 10 and 11, and still go. Two new records leave three of the five
    // places, taken by old2, old3 and old4.
    std::vector<FakePromo> old;
    for (int i = 0; i < 5; ++i)
        old.push_back(Offer("old" + std::to_string(i), 10 + i)); // old4 is the newest
    SeedReady(old);
    const std::vector<FakePromo> fresh{Offer("new0", 0), Offer("new1", 1)};
    ServeImagesOf(fresh);
    fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer(fresh));
    StartAndSettle();

    // Priorities 0 and 1 put the new records ahead of 12, 13 and 14. The file written for the next
    // run must have the same order as the list in memory.
    const std::vector<std::string> expected{"new0", "new1", "old2", "old3", "old4"};
    EXPECT_EQ(Ids(DrovelPromoLib::Snapshot().readyPromos), expected);
    Json cache = Json::parse(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)));
    std::vector<std::string> cached;
    for (const Json& r : cache.at("readyPromos"))
        cached.push_back(r.at("id").get<std::string>());
    EXPECT_EQ(cached, expected);
    for (const char* gone : {"/img/old0_grid.png", "/img/old1_landscape.png"})
        EXPECT_FALSE(std::filesystem::exists(ImageFile(gone))) << gone;
    EXPECT_TRUE(std::filesystem::exists(ImageFile("/img/old2_grid.png")));
}

// Replaces the random draw by each possible value in turn, so the share of each record is counted
// exactly instead of estimated.
TEST_F(PromoLibTest, ChoiceUnderEveryDraw)
{
    struct Case {
        int first, second;
        int expectFirst, expectSecond;
    };
    // Two records have 102 equal draws: 100 walk the rounded weights, one
    // picks each record directly.
    const Case cases[] = {{0, 10, 75, 27}, {0, 50, 101, 1}, {-8000, 8000, 101, 1}, {8000, 8000, 52, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " / " + std::to_string(c.second));
        // Drops the records of the previous case, which would otherwise mix with the two seeded
        // next.
        DrovelPromoLib::ResetForTesting();
        SeedReady({Offer("a", c.first), Offer("b", c.second)});
        // The records are read on the next line without a wait, so the case needs the load to be
        // complete when this call returns, whatever its name suggests.
        DrovelPromoLib::LoadPromoCacheAsync();
        auto ready = DrovelPromoLib::GetReadyPromoResults();
        ASSERT_EQ(ready.size(), 2u);
        const std::string first = ready[0]->id.value();
        // With equal priorities the order of the two is not promised, so the counts below go by
        // whichever record came first.
        if (c.first != c.second) {
            ASSERT_EQ(first, "a") << "the lower priority comes first";
        }
        int counts[2] = {0, 0};
        for (int r = 0; r <= 101; ++r) {
            // The hook also checks the range it is asked for. Both bounds are inclusive: 0 to 101
            // are 102 draws, which is 100 for the weights and one for each of the two records.
            DrovelPromoLib::SetDrawForTesting([r](int lo, int hi) {
                EXPECT_EQ(lo, 0);
                EXPECT_EQ(hi, 101);
                return r;
            });
            auto pick = DrovelPromoLib::GenerateTopPromoResult();
            ASSERT_TRUE(pick);
            counts[pick->id == first ? 0 : 1]++;
        }
        EXPECT_EQ(counts[0], c.expectFirst);
        EXPECT_EQ(counts[1], c.expectSecond);
    }
}

TEST_F(PromoLibTest, TopPromotionIsHeldForSixHandOuts)
{
    StartAndSettle();
    // With no record ready the result is null, and such an empty call must not use up one of the
    // six hand-outs, so the hit count stays at zero.
    EXPECT_FALSE(DrovelPromoLib::GetTopPromoResult());
    EXPECT_FALSE(DrovelPromoLib::GetTopPromoResult());
    EXPECT_EQ(DrovelPromoLib::Snapshot().cachedTopPromoHits, 0);

    SeedReady({Offer("a", 0), Offer("b", 1)});
    DrovelPromoLib::LoadPromoCacheAsync();
    // Draws 100 and 101 pick the first and the second record directly. The value grows only when a
    // draw is asked for, so "a" six times and then "b" proves that seven calls drew twice: on the
    // first and on the seventh. A draw on every call would give "b" on the second.
    int draw = 100;
    DrovelPromoLib::SetDrawForTesting([&draw](int, int) { return draw++; }); // a, then b
    std::vector<std::string> picks;
    for (int i = 0; i < 7; ++i)
        picks.push_back(DrovelPromoLib::GetTopPromoResult()->id.value());
    EXPECT_EQ(picks, (std::vector<std::string>{"a", "a", "a", "a", "a", "a", "b"}));
}

TEST_F(PromoLibTest, TopPromotionBeforeTheGamesSetUpThrows)
{
    // After StartAndSettle the same call returns null when nothing is ready, as the case above
    // shows; after a bare Start it throws. Settling first rules out that the exception merely
    // comes from a start still in progress.
    Start();
    ASSERT_TRUE(Settle());
    EXPECT_THROW(DrovelPromoLib::GetTopPromoResult(), DrovelSetupNotCalledException);
}

TEST_F(PromoLibTest, ClicksOpenTheStoreOrTheAddressAndViewsAndClicksAreLoggedOnce)
{
    FakePromo withMarket = Offer("ABC123", 0);
    withMarket.MarketId = "ABC123";
    SeedReady({withMarket});
    StartAndSettle();
    auto promo = DrovelPromoLib::GetReadyPromoResults().at(0);

    // The once-only rule covers the log and not the opening: two clicks and two views give two log
    // requests, one of each kind, while the store opens both times.
    DrovelPromoLib::DoPromoClick(promo);
    DrovelPromoLib::DoPromoClick(promo);
    DrovelPromoLib::LogPromoView(promo);
    DrovelPromoLib::LogPromoView(promo);
    ASSERT_TRUE(Settle());
    auto logs = fake->Journal(FakePromoService::PROMO_LOG);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(Opened(),
              (std::vector<std::string>{"https://store.test/p/ABC123", "https://store.test/p/ABC123"}));
    // The click and the view may reach the service in either order, so the actions are compared
    // without order. A multiset still shows a duplicate that a set would hide.
    std::multiset<std::string> actions;
    for (const auto& log : logs) {
        auto q = log.QueryParts();
        ASSERT_EQ(q.size(), 4u);
        EXPECT_EQ(q[0], (std::pair<std::string, std::string>("session", "4711")));
        EXPECT_EQ(q[1], (std::pair<std::string, std::string>("promo", "ABC123")));
        EXPECT_EQ(q[2].first, "action");
        EXPECT_EQ(q[3].first, "nonce");
        EXPECT_TRUE(log.HasHeader("X-ZVQ-AppKey"));
        actions.insert(q[2].second);
    }
    EXPECT_EQ(actions, (std::multiset<std::string>{"click", "view"}));

    // The marks of what was already logged live on the record itself. Clearing them makes the next
    // view count again, which is the third request.
    promo->ResetLoggingFlags();
    DrovelPromoLib::LogPromoView(promo);
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::PROMO_LOG, 3, testsupport::WAIT_DEADLINE));

    // Without a market id the click address opens; the homepage opens the collection.
    auto noMarket = std::make_shared<PromoResult>(*promo);
    // Changes a copy, because the original is shared with the library's ready list.
    noMarket->marketId.reset();
    noMarket->clickUrl = "https://h.test/play";
    DrovelPromoLib::DoPromoClick(noMarket);
    DrovelPromoLib::RedirectToZvqHomepage();
    // The two store addresses from the first clicks are at 0 and 1, so the click address is at 2
    // and the collection comes last.
    EXPECT_EQ(Opened().back(), "https://store.test/c/maker");
    EXPECT_EQ(Opened().at(2), "https://h.test/play");
}

TEST_F(PromoLibTest, AnErrorLineOfTheLogAnswerIsShownToThePlayer)
{
    SeedReady({Offer("a", 0)});
    // The status is 200, so the failure can be recognised only by the text of the line. The hex
    // escape ends at the bracket, which makes it one ESC byte followed by "[2J".
    fake->SetDefault(FakePromoService::PROMO_LOG, Answer(200, {"ok", "ERROR: x\x1b[2J"}));
    StartAndSettle();
    DrovelPromoLib::LogPromoView(DrovelPromoLib::GetReadyPromoResults().at(0));
    // The request arrives at the service before the client has handled the answer, so the wait for
    // it is followed by Settle; the notice would not be certain to exist otherwise.
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::PROMO_LOG, 1, testsupport::WAIT_DEADLINE));
    ASSERT_TRUE(Settle());
    // The ESC byte is shown as the four characters \x1B, so a control character from the service
    // does not reach the notice as such.
    EXPECT_TRUE(HasToast("Promo click failed: ERROR: x\\x1B[2J"));
    EXPECT_FALSE(HasToast("Promo click failed: ok"));
}

TEST_F(PromoLibTest, WithoutAValidSessionNothingIsLoggedAndTheViewIsNotRetried)
{
    SeedReady({Offer("a", 0)});
    // The session answer reports success but names no session, which leaves the id invalid.
    fake->SetDefault(FakePromoService::SESSION, Answer(200, {"result:ok", "refresh:45"}));
    StartAndSettle();
    ASSERT_EQ(DrovelLib::GetSessionId(), DrovelLib::INVALID_SESSION);
    auto promo = DrovelPromoLib::GetReadyPromoResults().at(0);
    DrovelPromoLib::LogPromoView(promo);
    // The view is marked as sent although no request went out, and this mark is what prevents a
    // retry.
    EXPECT_TRUE(promo->_sentViewLog);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(fake->Journal(FakePromoService::PROMO_LOG).empty());
}

TEST_F(PromoLibTest, ANewerRecordReplacesTheReadyOneAndAFailedImageKeepsTheOld)
{
    SeedReady({Offer("a", 5), Offer("b", 7)});
    StartAndSettle();
    ASSERT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()), (std::vector<std::string>{"a", "b"}));

    // "b" comes again with a better priority; "a" comes with a grid image that fails.
    FakePromo b = Offer("b", 1), a = Offer("a", 0);
    a.GridUrl = images.Url("/img/a_grid_v2.png");
    images.Serve("/img/a_grid_v2.png", Resource(404, ""));
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({b, a}));
    DrovelPromoLib::RequestPromos();
    // Had the new copy of "a" been taken, its priority 0 would put it first. It stays second with
    // its old priority 5, while "b" moved from 7 to 1.
    ASSERT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(DrovelPromoLib::GetReadyPromoResults()[0]->priority, 1);
    EXPECT_EQ(DrovelPromoLib::GetReadyPromoResults()[1]->priority, 5);
    // The failed copy names the ready one's landscape file: it stays for the next run.
    EXPECT_TRUE(std::filesystem::exists(ImageFile("/img/a_landscape.png")));
    EXPECT_TRUE(std::filesystem::exists(ImageFile("/img/a_grid.png")));
}

TEST_F(PromoLibTest, AnAnswerOfThousandsKeepsTheFirstRankedFewAndOnlyTheirImages)
{
    // Holding this image for each of 3000 offers would take about 14.7 GB, so the client must cut
    // the list down before it loads images. The size stays below the limit that the six-megabyte
    // case exceeds.
    const std::string shared(4'900'000, 's'); // one landscape image for every offer
    images.Serve("/img/shared_landscape.png", Resource(200, shared));
    std::vector<FakePromo> promos;
    for (int i = 0; i < 3000; ++i) {
        const std::string id = "p" + std::to_string(i);
        promos.push_back(Offer(id, 3000 - i)); // the last offers rank first
        promos.back().LandscapeUrl = images.Url("/img/shared_landscape.png");
        images.Serve("/img/" + id + "_grid.png", Resource(200, "grid of " + id));
    }
    // Left by an earlier run: a file only a dropped offer names, and one a kept offer reuses.
    std::filesystem::create_directories(ImagesDir());
    // p0 ranks last with priority 3000, so its file must be deleted. p2999 ranks first with
    // priority 1, and its file must be used as it is, without a request.
    std::ofstream(ImageFile("/img/p0_grid.png")) << "old";
    std::ofstream(ImageFile("/img/p2999_grid.png")) << "old";
    const std::string logFile = (dir.Path() / "log.txt").string();
    // The log path is shared by the whole process, so it is remembered here and put back right
    // after the run.
    const std::string previousLog = platform::Log::FilePath();
    ASSERT_TRUE(platform::Log::SetFile(logFile));
    fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    StartAndSettle();
    platform::Log::SetFile(previousLog);

    const size_t kept = DrovelPromoLib::MAX_PROMOS_PER_ANSWER;
    std::vector<std::string> expected;
    std::set<std::string> expectedFiles{ImageFile("/img/shared_landscape.png").filename().string()};
    // Rank 0 is p2999, rank 1 is p2998 and so on. The expected files are one grid for each kept
    // offer plus the single shared landscape.
    for (size_t rank = 0; rank < kept; ++rank) {
        expected.push_back("p" + std::to_string(2999 - rank));
        expectedFiles.insert(ImageFile("/img/" + expected.back() + "_grid.png").filename().string());
    }
    auto state = DrovelPromoLib::Snapshot();
    EXPECT_EQ(Ids(state.readyPromos), expected);
    EXPECT_TRUE(state.pendingPromos.empty());
    size_t held = 0;
    for (const auto& r : state.readyPromos)
        held += r->gridImageBytes.size() + r->landscapeImageBytes.size() + r->portraitImageBytes.size();
    // The 64 bytes leave room for the small grid of each record, such as the 13 bytes of "grid of
    // p2999".
    EXPECT_LE(held, kept * (shared.size() + 64));

    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(ImagesDir()))
        files.insert(e.path().filename().string());
    EXPECT_EQ(files, expectedFiles);
    // The kept grids less the cached one make kept - 1 requests, and the shared landscape adds
    // one.
    EXPECT_EQ(images.Journal().size(), kept)
        << "the kept grids but the cached one, and the shared image once";
    Json cache = Json::parse(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)));
    EXPECT_EQ(cache.at("readyPromos").size(), kept);

    size_t dropLines = 0;
    for (const std::string& line : platform::SplitLines(ReadFile(logFile)))
        dropLines += line.find("3000 promotions") != std::string::npos;
    // The cut is reported in one line for the whole answer; a line for each dropped offer would
    // flood the log.
    EXPECT_EQ(dropLines, 1u);
}

// Quit comes while an answer of thousands of records is processed: the loops
// over its records see the stop and leave the rest untouched, so the workers
// can be joined at once; nothing is lost for a later run of the processing.
TEST_F(PromoLibTest, AStopDuringAHugeAnswerLeavesItsRecordsUnprocessed)
{
    StartAndSettle();
    const std::vector<FakePromo> good{Offer("a", -1)};
    ServeImagesOf(good);
    FakeAnswer answer = FakePromoService::PromoAnswer(good);
    // Each of these records is three lines with an id and a market id but no image address. With
    // "a" the answer holds 20,001 records.
    const size_t hostile = 20'000;
    for (size_t i = 0; i < hostile; ++i)
        answer.Lines.insert(answer.Lines.end(), {",id:" + std::to_string(i), ",marketId:b", ":done"});
    fake->SetDefault(FakePromoService::PROMO, answer);

    struct ClearStop {
        ~ClearStop() { DrovelTasks::SetStoppingForTesting(false); }
    } clearStop;
    // "a" ranks first: the stop comes with the first record made ready.
    const int token =
        DrovelPromoLib::SubscribePromosUpdated([](const auto&) { DrovelTasks::SetStoppingForTesting(true); });
    DrovelPromoLib::RequestPromos();
    DrovelPromoLib::UnsubscribePromosUpdated(token);
    ASSERT_TRUE(DrovelTasks::IsStopping()) << "no record became ready";

    const size_t kept = DrovelPromoLib::MAX_PROMOS_PER_ANSWER;
    auto state = DrovelPromoLib::Snapshot();
    ASSERT_FALSE(state.readyPromos.empty());
    EXPECT_EQ(state.readyPromos.front()->id, "a");
    // "a" has left the pending list, and the other kept records still wait there. The records
    // beyond the limit stay marked for deletion, 20,001 less the kept ones, which shows that this
    // loop stopped too.
    EXPECT_EQ(state.pendingPromos.size(), kept - 1);
    EXPECT_EQ(state.deleteablePromos.size(), hostile + 1 - kept)
        << "dropped records processed after the stop";

    DrovelTasks::SetStoppingForTesting(false);
    // With the stop cleared, another run works through what was left, and both lists end up empty.
    DrovelPromoLib::ProcessPendingPromosAsync(true);
    state = DrovelPromoLib::Snapshot();
    EXPECT_TRUE(state.pendingPromos.empty());
    EXPECT_TRUE(state.deleteablePromos.empty());
}

// However long the address's last segment, the file's name is short enough
// to store: the image is kept, and the next start downloads nothing.
TEST_F(PromoLibTest, AnImageWithAVeryLongNameIsKeptUnderAShortOne)
{
    // The last segment has 304 characters, more than the 255 bytes that common Linux file systems
    // allow for one file name.
    const std::string path = "/img/" + std::string(300, 'n') + ".png";
    FakePromo p = Offer("long", 0);
    p.GridUrl = images.Url(path);
    ServeImage(path);
    ServeImage("/img/long_landscape.png");
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({p}));
    StartAndSettle();
    EXPECT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()), std::vector<std::string>{"long"});
    EXPECT_TRUE(std::filesystem::exists(ImageFile(path)));

    // A new client state with the same folders and the same service. The image host's journal goes
    // on counting, so two requests in total are the grid and the landscape of the first run.
    Reset(fake->BaseUrl());
    StartAndSettle();
    EXPECT_EQ(Ids(DrovelPromoLib::GetReadyPromoResults()), std::vector<std::string>{"long"});
    EXPECT_EQ(images.Journal().size(), 2u) << "downloaded again";
}

TEST_F(PromoLibTest, AnImageNamedLikeTheClientsCacheStaysInTheImagesFolder)
{
    FakePromo p = Offer("a", 0);
    // The last segment is the name of the client's own cache file, and the query is part of the
    // address the stored name is derived from. ServeImage returns the bytes it serves, for
    // comparison with the file.
    p.GridUrl = images.Url("/x/drovelcache.dat?v=2");
    const std::string art = ServeImage("/x/drovelcache.dat");
    ServeImage("/img/a_landscape.png");
    fake->Script(FakePromoService::PROMO, FakePromoService::PromoAnswer({p}));
    StartAndSettle();

    EXPECT_EQ(ReadFile(ImageFile("/x/drovelcache.dat?v=2")), art);
    auto common = ReadFile(CacheFile("drovelcache.dat"));
    EXPECT_NE(common, art);
    // Being different from the image is not enough; the file must still parse as the client's
    // cache.
    EXPECT_NO_THROW(DrovelCommonCache::FromJson(common)) << "the client's cache is still its own";

    // Invalidating deletes the files only; the record stays ready in this run.
    auto ready = DrovelPromoLib::GetReadyPromoResults();
    ASSERT_EQ(ready.size(), 1u);
    // A null record is accepted and has no effect on the ready one.
    DrovelPromoLib::InvalidatePromo(nullptr);
    DrovelPromoLib::InvalidatePromo(ready[0]);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/x/drovelcache.dat?v=2")));
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/img/a_landscape.png")));
    EXPECT_EQ(DrovelPromoLib::GetReadyPromoResults().size(), 1u);

    // The next run's cache load, without its files, drops it.
    DrovelPromoLib::ResetForTesting();
    DrovelPromoLib::LoadPromoCacheAsync();
    EXPECT_TRUE(DrovelPromoLib::Snapshot().readyPromos.empty());
}

} // namespace
} // namespace testsupport
