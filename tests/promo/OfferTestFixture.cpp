/*
 * Gives offer tests a fake image host, a recorder for opened links, and writers for the cache
 * files a client reads at start. SetUp replaces the link settings and opener process-wide, and
 * TearDown puts them back. A test first serves images and seeds caches, then calls StartAndSettle,
 * and checks files, links and notices once the workers are idle.
 */
#include "promo/OfferTestFixture.h"

#include "platform/system/Notifier.h"
#include "platform/files/Paths.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelLinks.h"
#include "promo/DrovelTasks.h"
#include "harness/PngBytes.h"

namespace testsupport {

using namespace promo;
using namespace std::chrono_literals;

void OfferTest::SetUp()
{
    PromoClientTest::SetUp();
    DrovelLinks::SetSettingsForTesting(
        DrovelLinks::Settings{"https://store.test/p/{id}", "https://store.test/c/{id}", "maker"});
    // The opener holds a pointer to this fixture, so TearDown has to clear it before the object
    // dies. The lock is shared with Opened(), which lets a link be recorded on one thread while
    // the test reads on another.
    DrovelLinks::SetOpenerForTesting([this](const std::string& address) {
        std::lock_guard guard(openedLock);
        opened.push_back(address);
    });
}

void OfferTest::TearDown()
{
    PromoClientTest::TearDown();
    images.Stop();
    DrovelPromoLib::SetDrawForTesting({});
    DrovelLinks::SetOpenerForTesting({});
    DrovelLinks::SetSettingsForTesting(std::nullopt);
}

std::string OfferTest::ServeImage(const std::string& path, int seed)
{
    // Red wraps at 256: x 7 with seed 0 gives 280, stored as 24. Different seeds shift red, so
    // images of one size still differ in their bytes.
    auto png = PngBytes(8, 6, [seed](int x, int y) {
        return platform::Color(static_cast<uint8_t>(40 * x + seed), static_cast<uint8_t>(30 * y), 200, 255);
    });
    std::string body(png.begin(), png.end());
    FakeImageHost::Resource r;
    r.Body = body;
    images.Serve(path, r);
    return body;
}

void OfferTest::ServeImagesOf(const std::vector<FakePromo>& promos)
{
    int seed = 0;
    // Addresses that are not set are skipped and use up no seed. Each address present must contain
    // "/img/", as substr throws when find returns npos.
    for (const auto& p : promos)
        for (const auto& url : {p.GridUrl, p.LandscapeUrl, p.PortraitUrl})
            if (url)
                ServeImage(url->substr(url->find("/img/")), ++seed);
}

void OfferTest::SeedSessionCount(int count)
{
    DrovelCommonCache::Snapshot s;
    s.SessionCount = count;
    DrovelCommonCache::SaveCachAsync(DrovelCommonCache::CACHE_DATAFILE, s);
}

void OfferTest::WriteCachedPromos(const std::vector<FakePromo>& promos)
{
    nlohmann::ordered_json ready = nlohmann::ordered_json::array();
    // The retrieved times differ by one tick per record, so the order of the list is the order of
    // age.
    int64_t t = 638'000'000'000'000'000LL;
    for (const auto& p : promos) {
        PromoResult r;
        r.id = p.Id;
        r.priority = p.Priority;
        r.marketId = p.MarketId;
        r.clickUrl = p.ClickUrl;
        r.gridButton = p.GridUrl;
        r.landscape = p.LandscapeUrl;
        r._retrievedTime = OfferTime{t++};
        ready.push_back(r.GetAsJson());
    }
    DrovelFilePlatformHelpers::WriteContentsToFile(
        DrovelPromoLib::PROMOS_CACHE_DATAFILE,
        nlohmann::ordered_json{{"readyPromos", ready}, {"lastSessionId", "1"}}.dump());
}

bool OfferTest::Settle()
{
    return DrovelTasks::WaitForIdle(LONG_WAIT_DEADLINE);
}

void OfferTest::StartAndSettle()
{
    Start();
    DrovelLib::SetupDrovelParamsForGame({}, {});
    ASSERT_TRUE(Settle());
}

std::filesystem::path OfferTest::ImagesDir() const
{
    return platform::TemporaryFolder() / "images";
}

std::filesystem::path OfferTest::ImageFile(const std::string& path) const
{
    // The cached name is derived from the full address, host included, not from the path alone.
    return ImagesDir() / DrovelImageCache::FileNameOf(images.Url(path));
}

FakePromo OfferTest::Offer(const std::string& id, int priority) const
{
    FakePromo p;
    p.Id = id;
    p.Priority = priority;
    p.MarketId = "M" + id;
    p.GridUrl = images.Url("/img/" + id + "_grid.png");
    p.LandscapeUrl = images.Url("/img/" + id + "_landscape.png");
    return p;
}

std::filesystem::path OfferTest::CacheFile(const std::string& name) const
{
    return platform::TemporaryFolder() / name;
}

std::vector<std::string> OfferTest::Opened()
{
    std::lock_guard guard(openedLock);
    return opened;
}

bool OfferTest::HasToast(const std::string& text)
{
    for (const auto& toast : Toasts())
        if (toast.Body == text)
            return true;
    return false;
}

} // namespace testsupport
