// The images folder that the promotions and the pop-up share: what it holds
// after each start, and which deletes leave the other cache's files alone.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <unistd.h>

#include "platform/Paths.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelImageCache.h"
#include "promo/OfferTestFixture.h"
#include "support/TestSupport.h"

namespace testsupport {
namespace {

using namespace promo;
using Json = nlohmann::ordered_json;
using Files = std::map<std::string, uintmax_t>; // name, bytes

FakeImageHost::Resource Missing()
{
    FakeImageHost::Resource r;
    r.Status = 404;
    return r;
}

class ImageFolderTest : public OfferTest {
protected:
    // Valid from the day before the fixture's clock (2027-01-15) to the end date.
    FakePopup Popup(long long id, const std::string& path, const std::string& end = "2027-01-20")
    {
        FakePopup p = FakePromoService::SamplePopup(images.Url(""));
        p.Id = id;
        p.ImageUrl = images.Url(path);
        p.DateStart = "2027-01-14";
        p.DateEnd = end;
        return p;
    }

    // Serves the image at path; its file as the cache names it, and its size.
    void Serve(Files& expected, const std::string& path, int seed)
    {
        expected[ImageFile(path).filename().string()] = ServeImage(path, seed).size();
    }

    Files Folder() const
    {
        Files files;
        for (const auto& e : std::filesystem::directory_iterator(ImagesDir()))
            files[e.path().filename().string()] = e.file_size();
        return files;
    }

    std::vector<std::string> CachedPromoIds()
    {
        std::vector<std::string> ids;
        Json cache = Json::parse(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)));
        for (const Json& r : cache.at("readyPromos"))
            ids.push_back(r.at("id").get<std::string>());
        return ids;
    }

    void Leave(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(ImagesDir());
        std::ofstream(ImagesDir() / name) << bytes;
    }
};

// Every start brings five promotions with new image addresses: the folder then
// holds their files and the pop-up's, no more, whatever earlier starts, older
// versions (files under other names) or killed writes left.
TEST_F(ImageFolderTest, AfterEachStartTheFolderHoldsWhatTheLastAnswerNames)
{
    Leave("popup.png", "left by an older version");
    Leave("s0_0_grid.png", "left by an older version");
    Leave("0123.png.tmp-" + std::to_string(std::numeric_limits<pid_t>::max()), "killed mid-write");
    Files popupFile;
    Serve(popupFile, "/img/popup.png", 99);
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(Popup(900, "/img/popup.png")));

    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        Files expected = popupFile;
        std::vector<FakePromo> answer;
        std::vector<std::string> ids;
        for (int i = 0; i < 5; ++i) {
            answer.push_back(Offer("s" + std::to_string(start) + "_" + std::to_string(i), i));
            ids.push_back(answer.back().Id);
            Serve(expected, "/img/" + ids.back() + "_grid.png", start * 10 + i);
            Serve(expected, "/img/" + ids.back() + "_landscape.png", start * 20 + i);
        }
        fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(answer));
        Reset(fake->BaseUrl());
        StartAndSettle();

        EXPECT_EQ(Folder(), expected);
        EXPECT_EQ(CachedPromoIds(), ids);
        ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
        EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny()->imageBytes.empty());
    }
}

// With no answer there is nothing to compare the folder with, but the
// temporaries of writers that are gone still go; a running writer's stays.
TEST_F(ImageFolderTest, AnOfflineStartRemovesOnlyTheTemporariesOfWritersThatAreGone)
{
    const std::string stale[] = {"a.png.tmp-" + std::to_string(std::numeric_limits<pid_t>::max()),
                                 "b.png.tmp-" + std::to_string(std::numeric_limits<pid_t>::max() - 1)};
    const std::string live = "c.png.tmp-" + std::to_string(::getpid());
    for (const auto& name : stale)
        Leave(name, "partial");
    Leave(live, "being written");
    Leave("d.png", "an image");
    Reset("");
    StartAndSettle();
    EXPECT_EQ(Folder(), (Files{{live, 13}, {"d.png", 8}}));
}

// A promotion whose images fail has its files deleted, but never one the
// pop-up cache names: neither another address ending in the same name, nor
// the very address of the pop-up's image.
TEST_F(ImageFolderTest, APromotionsDeleteKeepsThePopupsImage)
{
    Files popupFile;
    Serve(popupFile, "/img/popup.png", 1);
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(Popup(901, "/img/popup.png")));
    StartAndSettle();
    ASSERT_EQ(Folder(), popupFile);

    // From now on the pop-up's image could not be fetched again.
    images.Serve("/img/popup.png", Missing());
    FakePromo elsewhere = Offer("elsewhere", 0), same = Offer("same", 1);
    elsewhere.GridUrl = images.Url("/other/popup.png");
    same.GridUrl = images.Url("/img/popup.png");
    ServeImage("/other/popup.png");
    for (const char* path : {"/img/elsewhere_landscape.png", "/img/same_landscape.png"})
        images.Serve(path, Missing());
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({elsewhere, same}));
    Reset(fake->BaseUrl());
    StartAndSettle();

    EXPECT_TRUE(DrovelPromoLib::GetReadyPromoResults().empty());
    EXPECT_EQ(Folder(), popupFile);
    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny()->imageBytes.empty());
    Json popupCache = Json::parse(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)));
    EXPECT_FALSE(popupCache.contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES));
}

// The pop-up's image goes when the pop-up is replaced, unless a promotion
// shows the same image.
TEST_F(ImageFolderTest, ThePopupsDeleteKeepsAPromotionsImage)
{
    FakePromo shared = Offer("shared", 0);
    shared.GridUrl = images.Url("/img/art.png");
    Files expected;
    Serve(expected, "/img/art.png", 1);
    Serve(expected, "/img/shared_landscape.png", 2);
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({shared}));
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(Popup(902, "/img/art.png")));
    StartAndSettle();
    ASSERT_EQ(Folder(), expected);

    // A week on the pop-up is over and another takes its place; the promotion stays.
    images.Serve("/img/art.png", Missing());
    Serve(expected, "/img/next.png", 3);
    fake->SetDefault(FakePromoService::POPUP,
                     FakePromoService::PopupAnswer(Popup(903, "/img/next.png", "2027-02-28")));
    AdvanceClock(std::chrono::hours(24 * 7));
    Reset(fake->BaseUrl());
    StartAndSettle();

    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, 903);
    EXPECT_EQ(Folder(), expected);
    Reset("");
    StartAndSettle();
    ASSERT_EQ(DrovelPromoLib::GetReadyPromoResults().size(), 1u) << "the promotion lost its image";
    EXPECT_FALSE(DrovelPromoLib::GetReadyPromoResults()[0]->gridImageBytes.empty());
}

// Older versions named an image's file by the last segment of its address. A
// load takes such a file over when its record has none under its own name, so
// the first start after the upgrade keeps the records and their pictures even
// offline, and later starts with the image host down keep them too. A link, a
// folder, or a name that may be another address's file is never taken.
TEST_F(ImageFolderTest, ALoadTakesOverTheFilesOfAnOlderVersion)
{
    FakePromo a = Offer("a", 0), b = Offer("b", 1), linked = Offer("linked", 2), folder = Offer("folder", 3),
              shaped = Offer("shaped", 4);
    const std::string aGrid = ImageFile("/img/a_grid.png").filename().string();
    shaped.GridUrl = images.Url("/other/" + aGrid);
    // The newest is loaded first: "a" takes its file before "shaped" could.
    WriteCachedPromos({shaped, folder, linked, a, b});
    Leave("a_grid.png", "grid of a");
    Leave("a_landscape.png", "landscape of a");
    Leave("b_grid.png", "grid of b");
    Leave(ImageFile("/img/b_landscape.png").filename().string(), "landscape of b");
    Leave("b_landscape.png", "an older copy");
    const std::filesystem::path outside = dir.Path() / "holiday.jpg";
    std::ofstream(outside) << "the player's own";
    std::filesystem::create_symlink(outside, ImagesDir() / "linked_grid.png");
    std::filesystem::create_directory(ImagesDir() / "folder_grid.png");
    for (const char* name : {"linked_landscape.png", "folder_landscape.png", "shaped_landscape.png"})
        Leave(name, "a landscape");

    const FakePopup offer = Popup(904, "/img/popup.png");
    PopupResult popup;
    popup.id = offer.Id;
    popup.imageKey = offer.ImageUrl;
    popup.impressionCap = offer.ImpressionCap;
    popup.startDate = OfferTime::ParseDate(offer.DateStart);
    popup.endDate = OfferTime::ParseDate(offer.DateEnd);
    DrovelFilePlatformHelpers::WriteContentsToFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE,
                                                   DrovelPopupLib::WritePopupCache(&popup, {offer.Id}));
    Leave("popup.png", "the pop-up's picture");
    SeedSessionCount(4);

    const auto expectKept = [&] {
        auto ready = DrovelPromoLib::GetReadyPromoResults();
        ASSERT_EQ(ready.size(), 2u);
        EXPECT_EQ(ready[0]->id, "a");
        EXPECT_EQ(ready[1]->id, "b");
        auto bytes = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
        EXPECT_EQ(bytes(ready[0]->gridImageBytes), "grid of a");
        EXPECT_EQ(bytes(ready[0]->landscapeImageBytes), "landscape of a");
        EXPECT_EQ(bytes(ready[1]->gridImageBytes), "grid of b");
        EXPECT_EQ(bytes(ready[1]->landscapeImageBytes), "landscape of b") << "a file of its own name wins";
        auto held = DrovelPopupLib::GetReadyPopupIfAny();
        ASSERT_TRUE(held);
        EXPECT_EQ(bytes(held->imageBytes), "the pop-up's picture");
        for (const char* path :
             {"/img/a_grid.png", "/img/a_landscape.png", "/img/b_grid.png", "/img/popup.png"})
            EXPECT_TRUE(std::filesystem::is_regular_file(ImageFile(path))) << path;
        for (const char* taken : {"a_grid.png", "a_landscape.png", "b_grid.png", "popup.png"})
            EXPECT_FALSE(std::filesystem::exists(ImagesDir() / taken)) << taken;
        EXPECT_EQ(ReadFile(outside), "the player's own");
    };
    Reset("");
    StartAndSettle();
    {
        SCOPED_TRACE("offline");
        expectKept();
        EXPECT_TRUE(std::filesystem::is_symlink(ImagesDir() / "linked_grid.png"));
        EXPECT_TRUE(std::filesystem::is_directory(ImagesDir() / "folder_grid.png"));
        EXPECT_EQ(ReadFile(ImagesDir() / "b_landscape.png"), "an older copy");
    }

    for (const auto& [path, body] : FakePromoService::SampleImages({a, b}, offer))
        images.Serve(path, Missing());
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({Offer("fresh", 0)}));
    Reset(fake->BaseUrl());
    StartAndSettle();
    SCOPED_TRACE("the image host down");
    expectKept();
}

} // namespace
} // namespace testsupport
