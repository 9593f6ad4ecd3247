// The pop-up library against the fake service, a foreign image host and a manual clock.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>

#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelTasks.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Log.h"
#include "promo/OfferTestFixture.h"
#include "support/TestSupport.h"

namespace testsupport {
namespace {

using namespace promo;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
constexpr auto DAY = std::chrono::hours(24);

// While it lives, this process's writes past the given size fail (EFBIG), as
// a full disk fails them.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

class PopupLibTest : public OfferTest {
protected:
    // The fixture's clock stands at 2027-01-15; this pop-up runs 2027-01-14 to 2027-01-20.
    FakePopup Offer(long long id, int cap)
    {
        FakePopup p = FakePromoService::SamplePopup(images.Url(""));
        p.Id = id;
        p.ImpressionCap = cap;
        p.DateStart = "2027-01-14";
        p.DateEnd = "2027-01-20";
        return p;
    }

    void ServePopup(const FakePopup& p)
    {
        ServeImage(p.ImageUrl->substr(p.ImageUrl->find("/img/")));
        fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    }

    // A pop-up whose image downloads but is no image, as the dialog then finds.
    FakePopup ServeUndecodable(long long id)
    {
        FakePopup p = Offer(id, 3);
        fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
        FakeImageHost::Resource garbage;
        garbage.Body = "not an image at all";
        images.Serve("/img/popup.png", garbage);
        return p;
    }

    Json CacheJson() { return Json::parse(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE))); }

    // Serves another pop-up with an image of its own and starts a session (a
    // fresh client on the same folders when restart): it is asked for, naming
    // usedIds, and held ready to show.
    void ExpectTheNextStartTakesAnother(long long id, const std::string& usedIds, bool restart = false)
    {
        FakePopup next = Offer(id, 3);
        next.ImageUrl = images.Url("/img/popup2.png");
        ServePopup(next);
        const size_t asked = fake->Journal(FakePromoService::POPUP).size();
        if (restart) {
            Reset(fake->BaseUrl());
            StartAndSettle();
        } else {
            DrovelLib::SendSessionStartAsync();
            ASSERT_TRUE(Settle());
        }
        ASSERT_EQ(fake->Journal(FakePromoService::POPUP).size(), asked + 1);
        EXPECT_EQ(UsedIdsSent(asked), usedIds);
        auto held = DrovelPopupLib::GetReadyPopupIfAny();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->id, id);
        EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
    }

    std::string UsedIdsSent(size_t request)
    {
        for (const auto& [name, value] : fake->Journal(FakePromoService::POPUP).at(request).QueryParts())
            if (name == "alreadyUsedPopups")
                return value;
        return "<missing>";
    }
};

TEST_F(PopupLibTest, FirstSessionFetchesThePopupButOffersItOnlyWhenForced)
{
    FakePopup p = Offer(501, 3);
    ServePopup(p);
    StartAndSettle();

    auto requests = fake->Journal(FakePromoService::POPUP);
    ASSERT_EQ(requests.size(), 1u);
    auto q = requests[0].QueryParts();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], (std::pair<std::string, std::string>("session", "4711")));
    EXPECT_EQ(q[1], (std::pair<std::string, std::string>("appkey", KEY)));
    EXPECT_EQ(q[2], (std::pair<std::string, std::string>("alreadyUsedPopups", "")));
    EXPECT_EQ(q[3].first, "nonce");
    EXPECT_EQ(requests[0].Header("X-ZVQ-LibVer"), "8");
    ASSERT_EQ(images.Journal().size(), 1u);
    EXPECT_FALSE(images.Journal()[0].HasHeader("X-ZVQ-AppKey"));
    EXPECT_FALSE(images.Journal()[0].HasHeader("X-ZVQ-LibVer"));

    EXPECT_TRUE(DrovelPopupLib::IsInitialized());
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), std::vector<int64_t>{501});
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    EXPECT_EQ(std::string(held->imageBytes.begin(), held->imageBytes.end()),
              ReadFile(ImageFile("/img/popup.png")));
    EXPECT_EQ(held->titleTextData->at("text"), "Tile Saga is here!");

    ASSERT_EQ(DrovelLib::GetSessionCount(), 1);
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false)) << "no pop-up in the first session";
    EXPECT_EQ(DrovelPopupLib::CheckIfPopupShouldBeShown(true), held);

    Json cache = Json::parse(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)));
    EXPECT_EQ(cache.at("cachedAlreadyUsedPopups"), Json::parse(R"(["501"])"));
    EXPECT_EQ(cache.at("cachedPopup").at("id"), "501");
}

TEST_F(PopupLibTest, CapTwoOverSixDaysShowsAtOnceTwoDaysLaterThenNever)
{
    SeedSessionCount(4);
    ServePopup(Offer(77, 2));
    StartAndSettle();

    auto first = DrovelPopupLib::CheckIfPopupShouldBeShown(false);
    ASSERT_TRUE(first);
    DrovelPopupLib::LogPopupView(first);
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
    AdvanceClock(std::chrono::duration_cast<std::chrono::seconds>(2 * DAY) - 1s);
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
    AdvanceClock(1s);
    auto second = DrovelPopupLib::CheckIfPopupShouldBeShown(false);
    ASSERT_TRUE(second);
    DrovelPopupLib::LogPopupView(second);
    for (int day = 0; day < 4; ++day) {
        AdvanceClock(std::chrono::duration_cast<std::chrono::seconds>(DAY));
        EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false)) << "day " << day;
    }
    EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(true)) << "forced, an exhausted pop-up still shows";

    ASSERT_TRUE(Settle());
    Json cache = Json::parse(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)));
    EXPECT_EQ(cache.at("cachedPopup").at("_numImpressionsMadeByUser"), 2);
    EXPECT_EQ(fake->Journal(FakePromoService::POPUP_LOG).size(), 2u);
}

TEST_F(PopupLibTest, APopupShownUnderTheHighestCapIsNotShownAgain)
{
    // The cap plus one passes 32 bits: the next show is 100,000 days away.
    SeedSessionCount(4);
    ServePopup(Offer(90, std::numeric_limits<int32_t>::max()));
    StartAndSettle();
    auto popup = DrovelPopupLib::CheckIfPopupShouldBeShown(false);
    ASSERT_TRUE(popup);
    DrovelPopupLib::LogPopupView(popup);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));

    // The next start reads the show time back from the cache.
    AdvanceClock(std::chrono::duration_cast<std::chrono::seconds>(DAY));
    DrovelPopupLib::ResetForTesting();
    DrovelPopupLib::LoadPopupCacheAsync();
    auto again = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->NumImpressionsMadeByUser(), 1);
    EXPECT_EQ(again->TimeAtWhichToShowAdAgain(), popup->TimeAtWhichToShowAdAgain());
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
}

TEST_F(PopupLibTest, AnEmptyImageIsNotCachedAndIsFetchedAgainAtTheNextStart)
{
    SeedSessionCount(4);
    FakePopup p = Offer(41, 3);
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    images.Serve("/img/popup.png", FakeImageHost::Resource{});
    StartAndSettle();
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/img/popup.png")));
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));

    const std::string png = ServeImage("/img/popup.png");
    DrovelLib::SendSessionStartAsync();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ReadFile(ImageFile("/img/popup.png")), png);
    EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
}

TEST_F(PopupLibTest, EachShowConditionAloneWithholdsThePopup)
{
    SeedSessionCount(4);
    ServePopup(Offer(8, 3));
    StartAndSettle();
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->IsStillValidToShowToUser());
    const OfferTime now = OfferTime::LocalNow();

    struct Case {
        const char* name;
        std::function<void(PopupResult&)> change;
    };
    const Case cases[] = {
        {"next show time not come", [&](PopupResult& p) { p.SetShowCounters(0, now + 1s); }},
        {"no image bytes", [](PopupResult& p) { p.imageBytes.clear(); }},
        {"shown as often as its cap", [&](PopupResult& p) { p.SetShowCounters(3, now); }},
        {"starts tomorrow", [&](PopupResult& p) { p.startDate = now + 1s; }},
        {"ended", [&](PopupResult& p) { p.endDate = now - 1s; }},
        {"cap 0", [](PopupResult& p) { p.impressionCap = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopupResult copy(*held);
        ASSERT_TRUE(copy.IsStillValidToShowToUser());
        c.change(copy);
        EXPECT_FALSE(copy.IsStillValidToShowToUser());
    }
}

TEST_F(PopupLibTest, NothingIsOfferedBeforeTheLibraryIsInitialized)
{
    StartAndSettle(); // the service sends no pop-up and there is no cache
    EXPECT_FALSE(DrovelPopupLib::IsInitialized());
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(true));
}

TEST_F(PopupLibTest, ASecondSessionKeepsAValidPopupAndReplacesAnInvalidOne)
{
    SeedSessionCount(4);
    ServePopup(Offer(1, 3));
    StartAndSettle();
    ASSERT_EQ(fake->Journal(FakePromoService::POPUP).size(), 1u);
    EXPECT_EQ(UsedIdsSent(0), "");

    // Still valid: a new session asks for nothing.
    DrovelLib::SendSessionStartAsync();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(fake->Journal(FakePromoService::POPUP).size(), 1u);

    // Past its end: its image goes and a new one is asked for, naming the used id.
    AdvanceClock(std::chrono::duration_cast<std::chrono::seconds>(10 * DAY));
    FakePopup next = Offer(2, 3);
    next.DateEnd = "2027-02-20";
    next.ImageUrl = images.Url("/img/popup2.png");
    ServePopup(next);
    DrovelLib::SendSessionStartAsync();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(fake->Journal(FakePromoService::POPUP).size(), 2u);
    EXPECT_EQ(UsedIdsSent(1), "1");
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/img/popup.png")));
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 2);
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
}

TEST_F(PopupLibTest, UsedIdsKeepTheNewestThirty)
{
    PopupResult p;
    p.startDate = p.endDate = OfferTime::ParseDate("2027-01-14");
    for (int64_t id = 1; id <= 31; ++id) {
        p.id = id;
        DrovelPopupLib::SavePopupCacheAsync(p);
    }
    std::vector<int64_t> expected;
    for (int64_t id = 2; id <= 31; ++id)
        expected.push_back(id);
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), expected);
    p.id = 10;
    DrovelPopupLib::SavePopupCacheAsync(p);
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), expected) << "a listed id keeps its place";

    // The file carries the same list; a fresh library reads it back.
    DrovelPopupLib::ResetForTesting();
    DrovelPopupLib::LoadPopupCacheAsync();
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), expected);
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 10);

    // A file holding more ids than a save leaves is read as a save would leave
    // it: the list goes into every request.
    Json many = Json::array();
    for (int64_t id = 1; id <= 40; ++id)
        many.push_back(std::to_string(id));
    DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE,
                                                   Json{{"cachedAlreadyUsedPopups", many}}.dump());
    DrovelPopupLib::LoadPopupCacheAsync();
    expected.clear();
    for (int64_t id = 11; id <= 40; ++id)
        expected.push_back(id);
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), expected);
}

TEST_F(PopupLibTest, ABadUsedIdEndsTheLoadAndKeepsTheIdsReadBeforeIt)
{
    PopupResult p;
    p.id = 4;
    p.startDate = p.endDate = OfferTime::ParseDate("2027-01-14");
    Json file = {{"cachedAlreadyUsedPopups", Json::parse(R"(["7","8",9,"10"])")},
                 {"cachedPopup", p.GetAsJson()}};
    DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE, file.dump());
    DrovelPopupLib::LoadPopupCacheAsync();
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), (std::vector<int64_t>{7, 8}));
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_FALSE(DrovelPopupLib::IsInitialized());

    // Deeper than the nesting limit: unreadable, nothing changes.
    DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE,
                                                   std::string(100, '[') + std::string(100, ']'));
    DrovelPopupLib::LoadPopupCacheAsync();
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), (std::vector<int64_t>{7, 8}));

    // Past the kept count before the bad id: only the newest of those stay.
    Json many = Json::array();
    for (int id = 1; id <= 40; ++id)
        many.push_back(std::to_string(id));
    many.push_back("bad");
    file["cachedAlreadyUsedPopups"] = many;
    DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE, file.dump());
    DrovelPopupLib::LoadPopupCacheAsync();
    std::vector<int64_t> newest;
    for (int64_t id = 41 - DrovelPopupLib::CACHE_MAX_NUM_USED_IDS_COUNT; id <= 40; ++id)
        newest.push_back(id);
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), newest);
}

TEST_F(PopupLibTest, ClicksAndViewsAreLoggedAndOpenTheStoreOrTheAddress)
{
    SeedSessionCount(4);
    FakePopup withMarket = Offer(31, 3);
    withMarket.MarketId = "ABC123";
    withMarket.ClickUrl = "https://h.test/never";
    ServePopup(withMarket);
    fake->SetDefault(FakePromoService::POPUP_LOG, FakeAnswer{});
    StartAndSettle();
    auto popup = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(popup);

    DrovelPopupLib::DoPopupClick(popup);
    DrovelPopupLib::LogPopupView(popup);
    DrovelPopupLib::DoPopupClick(nullptr);
    DrovelPopupLib::LogPopupView(nullptr);
    auto noMarket = std::make_shared<PopupResult>(*popup);
    noMarket->marketId.reset();
    DrovelPopupLib::DoPopupClick(noMarket);
    ASSERT_TRUE(Settle());

    EXPECT_EQ(Opened(), (std::vector<std::string>{"https://store.test/p/ABC123", "https://h.test/never"}));
    std::multiset<std::string> actions;
    for (const auto& log : fake->Journal(FakePromoService::POPUP_LOG)) {
        auto q = log.QueryParts();
        ASSERT_EQ(q.size(), 4u);
        EXPECT_EQ(q[0].second, "4711");
        EXPECT_EQ(q[1], (std::pair<std::string, std::string>("popup", "31")));
        EXPECT_EQ(q[3].first, "nonce");
        actions.insert(q[2].second);
    }
    EXPECT_EQ(actions, (std::multiset<std::string>{"click", "click", "view"}));
    EXPECT_EQ(popup->NumImpressionsMadeByUser(), 1);
}

TEST_F(PopupLibTest, AnErrorLineOfTheLogAnswerIsShownAlsoForAView)
{
    SeedSessionCount(4);
    ServePopup(Offer(32, 3));
    FakeAnswer reply;
    // Each notice is a desktop notification: a flood of error lines shows the first three.
    reply.Lines = {"fine", "Some ErRoR here", "error 2", "error 3", "error 4", "error 5"};
    fake->SetDefault(FakePromoService::POPUP_LOG, reply);
    StartAndSettle();
    DrovelPopupLib::LogPopupView(DrovelPopupLib::GetReadyPopupIfAny());
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::POPUP_LOG, 1, testsupport::WAIT_DEADLINE));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(HasToast("Popup click failed: Some ErRoR here"));
    EXPECT_TRUE(HasToast("Popup click failed: error 3"));
    EXPECT_FALSE(HasToast("Popup click failed: error 4"));
    EXPECT_FALSE(HasToast("Popup click failed: fine"));
}

TEST_F(PopupLibTest, ABadImageNeverBecomesTheCachedImage)
{
    SeedSessionCount(4);
    FakePopup p = Offer(40, 3);
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    FakeImageHost::Resource cut;
    cut.Body = std::string(30000, 'x');
    cut.Drop = true;
    images.Serve("/img/popup.png", cut);
    StartAndSettle();
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->imageBytes.empty());
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/img/popup.png")));
    EXPECT_FALSE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
}

// The game cannot decode the image: the pop-up is let go, so the next session
// asks for another instead of holding it until its end date.
TEST_F(PopupLibTest, APopupWhoseImageDoesNotDecodeIsLetGoAndTheNextSessionAsksAgain)
{
    SeedSessionCount(4);
    FakePopup broken = Offer(50, 3);
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(broken));
    FakeImageHost::Resource garbage;
    garbage.Body = "not an image at all";
    images.Serve("/img/popup.png", garbage);
    StartAndSettle();
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->id, 50);
    DrovelPopupLib::InvalidatePopupImage(held); // as the dialog does when decoding fails
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny());
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(std::filesystem::exists(ImageFile("/img/popup.png")));

    FakePopup next = Offer(51, 3);
    next.ImageUrl = images.Url("/img/popup2.png");
    ServePopup(next);
    DrovelLib::SendSessionStartAsync();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(fake->Journal(FakePromoService::POPUP).size(), 2u);
    EXPECT_EQ(UsedIdsSent(1), "50");
    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 51);
    EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
}

// Letting go is written to the file: a fresh client on the same folders holds
// nothing and still names the id as used.
TEST_F(PopupLibTest, APopupLetGoStaysGoneAfterARestart)
{
    SeedSessionCount(4);
    ServeUndecodable(52);
    StartAndSettle();
    DrovelPopupLib::InvalidatePopupImage(DrovelPopupLib::GetReadyPopupIfAny());
    ASSERT_TRUE(Settle());

    fake->SetDefault(FakePromoService::POPUP, FakeAnswer{});
    Reset(fake->BaseUrl());
    StartAndSettle();
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_EQ(DrovelPopupLib::CachedAlreadyUsedPopups(), std::vector<int64_t>{52});
    ASSERT_EQ(fake->Journal(FakePromoService::POPUP).size(), 2u);
    EXPECT_EQ(UsedIdsSent(1), "52");
    EXPECT_FALSE(CacheJson().contains("cachedPopup"));
}

// A load still downloading the image when the dialog lets the pop-up go must
// not publish it again, or no session of this run asks for another.
TEST_F(PopupLibTest, ALoadInFlightWhileThePopupIsLetGoDoesNotTakeItBack)
{
    SeedSessionCount(4);
    ServeUndecodable(53);
    StartAndSettle();
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);

    std::filesystem::remove(ImageFile("/img/popup.png"));
    FakeImageHost::Resource slow;
    slow.Body = "not an image at all";
    slow.Delay = 60s;
    images.Serve("/img/popup.png", slow);
    std::thread load([] { DrovelPopupLib::LoadPopupCacheAsync(); });
    const bool inFlight = images.WaitForRequests("/img/popup.png", 2, 30s);
    if (inFlight)
        DrovelPopupLib::InvalidatePopupImage(held);
    images.ReleaseHeld();
    load.join();
    ASSERT_TRUE(inFlight);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny());
    ExpectTheNextStartTakesAnother(54, "53");
}

// An image address the cache refuses never loads: the pop-up goes at once,
// with nothing fetched, and the next start asks for another.
struct RefusedAddress {
    const char* Name;
    std::string Address; // a path is taken on the image host
};

class PopupRefusedImageTest : public PopupLibTest, public testing::WithParamInterface<RefusedAddress> {};

TEST_P(PopupRefusedImageTest, IsLetGoAndTheNextStartAsksAgain)
{
    SeedSessionCount(4);
    FakePopup p = Offer(60, 3);
    const std::string& address = GetParam().Address;
    p.ImageUrl = address.rfind("/img", 0) == 0 ? images.Url(address) : address;
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    StartAndSettle();
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_TRUE(images.Journal().empty());
    Json cache = CacheJson();
    EXPECT_FALSE(cache.contains("cachedPopup"));
    EXPECT_EQ(cache.at("cachedAlreadyUsedPopups"), Json::parse(R"(["60"])"));
    ExpectTheNextStartTakesAnother(61, "60");
}

INSTANTIATE_TEST_SUITE_P(PopupLib, PopupRefusedImageTest,
                         testing::Values(RefusedAddress{"File", "file:///etc/passwd"},
                                         RefusedAddress{"Data", "data:image/png;base64,iVBORw0KGgo="},
                                         RefusedAddress{"NoName", "/img/"},
                                         RefusedAddress{"DotDot", "/img/.."}),
                         [](const testing::TestParamInfo<RefusedAddress>& info) { return info.param.Name; });

// A file left by an earlier build holds a pop-up whose address is refused:
// the next start lets it go and asks for another.
TEST_F(PopupLibTest, ARefusedAddressInTheCacheFileIsLetGoAtTheNextStart)
{
    SeedSessionCount(4);
    PopupResult old;
    old.id = 62;
    old.marketId = "9NOLD";
    old.imageKey = "file:///etc/passwd";
    old.impressionCap = 3;
    old.startDate = OfferTime::ParseDate("2027-01-14");
    old.endDate = OfferTime::ParseDate("2027-01-20");
    DrovelFilePlatformHelpers::WriteContentsToFile(
        DrovelPopupLib::POPUPS_CACHE_DATAFILE,
        Json{{"cachedPopup", old.GetAsJson()}, {"cachedAlreadyUsedPopups", Json::array({"62"})}}.dump());
    ServePopup(Offer(63, 3));
    StartAndSettle();
    ASSERT_EQ(fake->Journal(FakePromoService::POPUP).size(), 1u);
    EXPECT_EQ(UsedIdsSent(0), "62");
    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 63);
}

// A download that fails at every start (here a 404) is tried again at later
// starts, counted in the cache file across restarts, and let go after a few.
TEST_F(PopupLibTest, AnImageThatNeverDownloadsIsLetGoAfterAFewStarts)
{
    SeedSessionCount(4);
    FakePopup p = Offer(70, 3);
    p.ImageUrl = images.Url("/img/gone.png"); // the image host answers 404
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    StartAndSettle();
    for (int start = 2; start < DrovelPopupLib::MAX_FAILED_IMAGE_STARTS; ++start) {
        SCOPED_TRACE(start);
        Reset(fake->BaseUrl());
        StartAndSettle();
        ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
        EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 70);
        EXPECT_EQ(fake->Journal(FakePromoService::POPUP).size(), 1u) << "kept while it may still download";
    }
    EXPECT_TRUE(images.WaitForRequests("/img/gone.png", DrovelPopupLib::MAX_FAILED_IMAGE_STARTS - 1,
                                       testsupport::WAIT_DEADLINE));

    ExpectTheNextStartTakesAnother(71, "70", true);
    EXPECT_FALSE(CacheJson().contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES));
}

// Only a failure of the image host counts against the pop-up at a start; a
// download the client ends itself, as it does when the game quits, counts nothing.
TEST_F(PopupLibTest, OnlyAFailureOfTheImageHostCountsAgainstThePopup)
{
    SeedSessionCount(4);
    struct Case {
        const char* Name;
        FakeImageHost::Resource Image;
        bool RefuseConnections = false;
        bool AbortDownloads = false;
        int Counted;
        bool ShortTimeOut = false;
    };
    FakeImageHost::Resource error;
    error.Status = 500;
    FakeImageHost::Resource cut;
    cut.Body = std::string(30000, 'x');
    cut.Drop = true;
    FakeImageHost::Resource held; // past a short total time-out, or until aborted
    held.Body = "never sent";
    held.Delay = 10min;
    const Case cases[] = {
        {"error status", error, false, false, 1},       {"connection reset mid-body", cut, false, false, 1},
        {"connection refused", {}, true, false, 1},     {"timed out", held, false, false, 1, true},
        {"aborted mid-download", held, false, true, 0},
    };
    long long id = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A host of its own, so no held answer of one case outlives it.
        FakeImageHost host;
        host.Serve("/img/popup.png", c.Image);
        FakePopup p = Offer(++id, 3);
        p.ImageUrl = host.Url("/img/popup.png");
        if (c.RefuseConnections)
            host.Stop();
        fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
        std::filesystem::remove(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE));
        Reset(fake->BaseUrl());
        DrovelHttp::SetTimeoutsForTesting(c.ShortTimeOut ? 1000ms : 0ms, c.ShortTimeOut ? 1000ms : 0ms);

        std::atomic<bool> settled{false};
        std::thread aborter([&] {
            for (size_t seen = 0; c.AbortDownloads && !settled;)
                if (host.WaitForRequests("/img/popup.png", seen + 1, 20ms)) {
                    ++seen;
                    DrovelTasks::Http().AbortAll();
                }
        });
        StartAndSettle();
        settled = true;
        aborter.join();

        ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
        EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, id);
        const Json cache = CacheJson();
        EXPECT_EQ(cache.at("cachedPopup").at("id"), std::to_string(id));
        EXPECT_EQ(cache.value(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES, 0), c.Counted);
        if (!c.RefuseConnections) {
            EXPECT_FALSE(host.Journal().empty()) << "the image was asked for";
        }
    }
}

// Only the image host's failures count: an image that came but that our side
// could not keep (a full disk, a folder in the image file's place) costs the
// pop-up nothing at any number of starts, and the log says why it is missing.
// Damage the folder's open mends (something else in the folder's place) costs
// nothing either: the image is kept.
TEST_F(PopupLibTest, AnImageOurSideCouldNotKeepCountsNothingAgainstThePopup)
{
    SeedSessionCount(4);
    FakeImageHost::Resource large;
    large.Body = std::string(1 << 20, 'i');
    images.Serve("/img/popup.png", large);
    const LogFile log(dir.Path() / "log.txt");
    const std::filesystem::path folder = ImagesDir();
    struct Case {
        const char* Name;
        std::function<void()> Break;
        // The write itself fails on our side, whatever the folder's open mends.
        bool NotStored;
        // The folder is fine, the disk fails the write.
        bool FullDisk = false;
    };
    const Case cases[] = {
        {"a full disk", [&] { std::filesystem::create_directories(folder); }, true, true},
        {"a folder in the image file's place",
         [&] { std::filesystem::create_directories(ImageFile("/img/popup.png") / "inside"); }, true},
        {"a file in the folder's place", [&] { std::ofstream(folder) << "not a folder"; }, false},
        {"a FIFO in the folder's place", [&] { ASSERT_EQ(mkfifo(folder.c_str(), 0600), 0); }, false},
        {"a dangling link in the folder's place",
         [&] { std::filesystem::create_symlink(dir.Path() / "nowhere", folder); }, false},
    };
    long long id = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(Offer(++id, 3)));
        std::filesystem::remove(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE));
        std::filesystem::remove_all(folder);
        c.Break();
        const size_t asked = fake->Journal(FakePromoService::POPUP).size();
        std::optional<FileSizeLimit> disk;
        if (c.FullDisk)
            disk.emplace(large.Body.size() / 2);
        for (int start = 1; start <= DrovelPopupLib::MAX_FAILED_IMAGE_STARTS + 1; ++start) {
            SCOPED_TRACE(start);
            Reset(fake->BaseUrl());
            StartAndSettle();
            auto held = DrovelPopupLib::GetReadyPopupIfAny();
            EXPECT_FALSE(CacheJson().contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES));
            if (!held) {
                ADD_FAILURE() << "the pop-up was let go";
                break; // on to the next case
            }
            EXPECT_EQ(held->id, id);
            EXPECT_EQ(held->imageBytes.empty(), c.NotStored)
                << (c.NotStored ? "the image was stored" : "the folder was not mended");
        }
        EXPECT_EQ(fake->Journal(FakePromoService::POPUP).size(), asked + 1) << "kept, never asked for again";
        EXPECT_EQ(log.Holds("pop-up " + std::to_string(id) + ": its image was not stored"), c.NotStored);
        disk.reset();
        std::filesystem::remove_all(ImageFile("/img/popup.png"));
    }
}

// However many of a start's steps load the pop-up, an image that does not
// come is asked of its host once a start, and the start counts once.
TEST_F(PopupLibTest, AnImageThatDoesNotComeIsAskedForOnceAStart)
{
    SeedSessionCount(4);
    FakePopup p = Offer(74, 3);
    p.ImageUrl = images.Url("/img/gone.png"); // the image host answers 404
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    const auto asked = [&] { return CountRequests(images.Journal(), "/img/gone.png"); };
    const auto counted = [&] {
        return CacheJson().value(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES, 0);
    };
    StartAndSettle(); // the new pop-up's start
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(counted(), 1);
    Reset(fake->BaseUrl());
    StartAndSettle(); // the cached pop-up's start
    EXPECT_EQ(asked(), 2u);
    EXPECT_EQ(counted(), 2);
    Reset("");
    StartAndSettle(); // offline: still tried, not counted
    EXPECT_EQ(asked(), 3u);
    EXPECT_EQ(counted(), 2);
}

// A count this library cannot have written reads as none; a start whose image
// loads writes that back, so the file no longer holds it.
TEST_F(PopupLibTest, ADamagedFailedStartCountGoesAtAStartWhoseImageLoads)
{
    SeedSessionCount(4);
    ServePopup(Offer(75, 3));
    StartAndSettle();
    for (const Json& damaged : {Json(-1), Json(std::numeric_limits<uint64_t>::max()), Json("2")}) {
        SCOPED_TRACE(damaged.dump());
        Json file = CacheJson();
        file[DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES] = damaged;
        DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE, file.dump());
        Reset(fake->BaseUrl());
        StartAndSettle();
        EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
        EXPECT_FALSE(CacheJson().contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES));
    }
}

// The count starts over once the image downloads: a later loss of the file
// and failures of the host cost the pop-up only after the full number of starts.
TEST_F(PopupLibTest, TheFailedStartCountGoesBackToZeroWhenTheImageDownloads)
{
    SeedSessionCount(4);
    FakePopup p = Offer(72, 3);
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(p));
    FakeImageHost::Resource missing;
    missing.Status = 404;
    images.Serve("/img/popup.png", missing);
    StartAndSettle();
    for (int start = 2; start < DrovelPopupLib::MAX_FAILED_IMAGE_STARTS; ++start) {
        Reset(fake->BaseUrl());
        StartAndSettle();
    }
    ASSERT_EQ(CacheJson().value(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES, 0),
              DrovelPopupLib::MAX_FAILED_IMAGE_STARTS - 1);

    ServeImage("/img/popup.png");
    Reset(fake->BaseUrl());
    StartAndSettle();
    EXPECT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));
    EXPECT_FALSE(CacheJson().contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES));

    ASSERT_TRUE(std::filesystem::remove(DrovelImageCache::PathOf(*p.ImageUrl)));
    images.Serve("/img/popup.png", missing);
    for (int start = 1; start < DrovelPopupLib::MAX_FAILED_IMAGE_STARTS; ++start) {
        SCOPED_TRACE(start);
        Reset(fake->BaseUrl());
        StartAndSettle();
        ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
        EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 72);
        EXPECT_EQ(CacheJson().value(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES, 0), start);
    }
    EXPECT_EQ(fake->Journal(FakePromoService::POPUP).size(), 1u);
}

// The count of failed starts sits beside the record; the record reads the same
// without it, and a count this library did not write never costs the pop-up.
TEST_F(PopupLibTest, TheFailedStartCountReadsBackAndNeverCostsTheRecord)
{
    PopupResult p;
    p.id = 5;
    p.startDate = p.endDate = OfferTime::ParseDate("2027-01-14");
    const std::string written = DrovelPopupLib::WritePopupCache(&p, {5}, 2);
    EXPECT_EQ(DrovelPopupLib::ReadPopupCache(written).ImageFailures, 2);

    struct Case {
        const char* Name;
        std::optional<Json> Count;
        int Read;
    };
    const Case cases[] = {
        {"absent, as before the count", std::nullopt, 0},
        {"negative", Json(-1), 0},
        {"text", Json("2"), 0},
        {"fraction", Json(1.5), 0},
        {"one past the limit", Json(DrovelPopupLib::MAX_FAILED_IMAGE_STARTS + 1), 0},
        {"far past the limit", Json(1u << 31), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Json file = Json::parse(written);
        file.erase(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES);
        if (c.Count)
            file[DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES] = *c.Count;
        const auto read = DrovelPopupLib::ReadPopupCache(file.dump());
        EXPECT_EQ(read.Error, "");
        ASSERT_TRUE(read.Popup);
        EXPECT_EQ(read.Popup->id, 5);
        EXPECT_EQ(read.ImageFailures, c.Read);
    }
}

} // namespace
} // namespace testsupport
