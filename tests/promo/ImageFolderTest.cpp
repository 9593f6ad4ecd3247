// The images folder that the promotions and the pop-up share: what it holds
// after each start, and which deletes leave the other cache's files alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <limits>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <map>
#include <set>
#include <sys/file.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/system/FileDescriptor.h"
#include "platform/files/FileLock.h"
#include "platform/system/Log.h"
#include "platform/files/Paths.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelTasks.h"
#include "promo/OfferTestFixture.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"
#include "support/StepHookGuard.h"

namespace testsupport {
namespace {

using namespace promo;
using Json = nlohmann::ordered_json;
using Files = std::map<std::string, uintmax_t>; // name, bytes
namespace fs = std::filesystem;

const std::string DEAD_PID = std::to_string(std::numeric_limits<pid_t>::max());

// Every entry below a folder, links not followed: a link as its target, a file as its bytes.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        if (e.is_symlink())
            tree[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            tree[name] = ReadFile(e.path());
        else
            tree[name] = "(other)";
    }
    return tree;
}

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

    static std::vector<std::string> ReadyIds()
    {
        std::vector<std::string> ids;
        for (const auto& p : DrovelPromoLib::GetReadyPromoResults())
            ids.push_back(p->id.value_or(""));
        return ids;
    }

    void Leave(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(ImagesDir());
        std::ofstream(ImagesDir() / name) << bytes;
    }

public:
    // A name the cache makes, for an address no record names.
    std::string CacheName(const std::string& path) const
    {
        return DrovelImageCache::FileNameOf(images.Url(path));
    }

protected:
    // One promotion and a pop-up, their images served.
    std::vector<FakePromo> ServeOneOfEach(const std::string& tag)
    {
        std::vector<FakePromo> answer{Offer(tag, 0)};
        ServeImagesOf(answer);
        ServeImage("/img/" + tag + "_popup.png", 7);
        fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(answer));
        fake->SetDefault(FakePromoService::POPUP,
                         FakePromoService::PopupAnswer(Popup(950, "/img/" + tag + "_popup.png")));
        return answer;
    }
};

// Every start brings five promotions with new image addresses: of the files
// the cache makes, the folder then holds theirs and the pop-up's, no more,
// whatever earlier starts or killed writes left. Names the cache never makes
// and no cache file names (an older version's, anyone's) are not its to delete.
TEST_F(ImageFolderTest, AfterEachStartTheFolderHoldsWhatTheLastAnswerNames)
{
    Leave("menu.png", "left by an older version");
    Leave("s0_0_grid.png", "left by an older version");
    Leave(CacheName("/img/gone.png"), "named by no record");
    Leave(CacheName("/img/killed.png") + ".tmp-" + DEAD_PID, "killed mid-write");
    Files popupFile{{"menu.png", 24}, {"s0_0_grid.png", 24}};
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

// The clean of a start without an answer and the sweep after one remove the
// temporaries of writers that are gone, and only those: a running writer's
// stays, whether its process id runs here or it is in another pid namespace
// (its id means nothing here; it holds its temporary locked).
TEST_F(ImageFolderTest, ALiveWritersTemporaryStaysThroughTheCleanAndTheSweep)
{
    fake->SetDefault(FakePromoService::PROMO, FakeAnswer{});
    fake->SetDefault(FakePromoService::POPUP, FakeAnswer{});
    const std::string otherPid = std::to_string(std::numeric_limits<pid_t>::max() - 1);
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered start" : "offline start");
        const std::string stale = CacheName("/img/a.png") + ".tmp-" + DEAD_PID;
        const std::string staleNamedToday = CacheName("/img/d.png") + ".tmp-" + DEAD_PID + "-0123abcd";
        const std::string ownPid = CacheName("/img/b.png") + ".tmp-" + std::to_string(::getpid());
        const std::string otherNamespace = CacheName("/img/c.png") + ".tmp-" + otherPid + "-89abcdef";
        for (const auto& name : {stale, staleNamedToday, ownPid, otherNamespace})
            Leave(name, "being written");
        platform::FileDescriptor writer(::open((ImagesDir() / otherNamespace).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(writer.Get(), LOCK_EX | LOCK_NB), 0);
        Reset(answered ? fake->BaseUrl() : "");
        StartAndSettle();
        EXPECT_EQ(Folder(), (Files{{ownPid, 13}, {otherNamespace, 13}}));
        fs::remove_all(ImagesDir());
    }
}

namespace {

using testsupport::StepHookGuard;

// An image write paused between its temporary's create and its lock while a
// sweep runs: once the sweep is about to remove that temporary (or has
// checked it and waits to remove it by name), the writer goes on alone to
// its next step (the temporary held, or another made), and only then does
// the sweep go on.
struct SweepRace {
    std::string file; // the image's file: the hook leaves every other write alone
    std::mutex lock;
    std::condition_variable changed;
    std::string racedName;
    bool writerGoes = false, writerAtNextStep = false, sweepDone = false;
};
SweepRace* sweepRace = nullptr;

void SweepRaceStep(platform::AtomicFile::Step step, const std::string& name)
{
    using Step = platform::AtomicFile::Step;
    SweepRace& race = *sweepRace;
    if ((step == Step::TemporaryMade || step == Step::TemporaryHeld) &&
        !name.starts_with(race.file + ".tmp-"))
        return;
    std::unique_lock<std::mutex> held(race.lock);
    if (step == Step::TemporaryMade && race.racedName.empty()) {
        race.racedName = name;
        race.changed.notify_all();
        WaitUntil(race.changed, held, "the writer let go", [&] { return race.writerGoes; });
    } else if ((step == Step::TemporaryMade || step == Step::TemporaryHeld) && race.writerGoes &&
               !race.writerAtNextStep) {
        race.writerAtNextStep = true;
        race.changed.notify_all();
        WaitUntil(race.changed, held, "the sweep's end", [&] { return race.sweepDone; });
    } else if (step == Step::RemovingTemporary && name == race.racedName && !race.writerGoes) {
        race.writerGoes = true;
        race.changed.notify_all();
        WaitUntil(race.changed, held, "the writer's next step", [&] { return race.writerAtNextStep; });
    }
}

} // namespace

// A sweep that meets an image's temporary just made, not yet locked, never
// takes it from its writer: the image is stored whole, and no temporary stays.
TEST_F(ImageFolderTest, ASweepDuringAnImageWriteNeverFailsIt)
{
    const std::string path = "/img/raced.png", body = ServeImage(path, 5);
    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());
    SweepRace race;
    race.file = ImageFile(path).filename().string();
    sweepRace = &race;
    const StepHookGuard hooked(SweepRaceStep);
    std::string outcome;
    std::thread writer([&] {
        try {
            outcome = DrovelImageCache::DownloadIfMissing(images.Url(path)) ? "stored" : "not stored";
        } catch (const std::exception& e) {
            outcome = e.what();
        }
    });
    std::thread sweeper;
    {
        std::string racedName;
        {
            std::unique_lock<std::mutex> held(race.lock);
            WaitUntil(race.changed, held, "the image's temporary", [&] { return !race.racedName.empty(); });
            racedName = race.racedName;
        }
        // A sweep that lets the temporary's lock go before it removes it waits here between the two
        // (taken before the race's own lock, in the order the sweep takes them).
        const fs::path racedPath = ImagesDir() / racedName;
        const auto byName = DrovelFilePlatformHelpers::LockFor(racedPath);
        sweeper = std::thread([&] {
            DrovelImageCache::Sweep();
            const std::lock_guard<std::mutex> done(race.lock);
            race.sweepDone = true;
            race.changed.notify_all();
        });
        // At the removal: in its step, the writer let go, or waiting for the name's lock held here.
        const bool atRemoval = WaitFor([&] {
            if (DrovelFilePlatformHelpers::PathLockUsersForTesting(racedPath) > 1)
                return true;
            const std::lock_guard<std::mutex> held(race.lock);
            return race.writerGoes || race.sweepDone;
        });
        EXPECT_TRUE(atRemoval) << "the sweep never came to the temporary's removal";
        std::unique_lock<std::mutex> held(race.lock);
        race.writerGoes = true;
        race.changed.notify_all();
        WaitUntil(race.changed, held, "the writer's next step",
                  [&] { return race.writerAtNextStep || race.sweepDone; });
    }
    sweeper.join();
    {
        const std::lock_guard<std::mutex> held(race.lock);
        race.sweepDone = true;
        race.changed.notify_all();
    }
    writer.join();
    EXPECT_EQ(outcome, "stored");
    EXPECT_EQ(ReadFile(ImageFile(path)), body);
    EXPECT_EQ(Folder(), (Files{{ImageFile(path).filename().string(), body.size()}}));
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

// What can sit in the images folder's place, or in it, that is not the cache's.
struct Intrusion {
    const char* Name;
    // Puts it there; outside is a folder of the player's own.
    void (*Place)(ImageFolderTest& test, const fs::path& images, const fs::path& outside);
    // What must be in the temporary folder afterwards: the kind set aside as damaged.
    fs::file_type SetAside;
    std::set<std::string> LinksThatStay = {};
};

void PrintTo(const Intrusion& c, std::ostream* os)
{
    *os << c.Name;
}

class ImageFolderIntrusionTest : public ImageFolderTest, public ::testing::WithParamInterface<Intrusion> {
public:
    // The player's folder holds names the cache makes, too: only a link took the cache there.
    void FillOutside(const fs::path& outside)
    {
        fs::create_directories(outside);
        const std::string names[] = {"holiday.jpg",
                                     "notes.txt",
                                     "IMG_0001.jpg",
                                     "notes.tmp-" + DEAD_PID,
                                     CacheName("/img/theirs.png"),
                                     CacheName("/img/theirs.png") + ".tmp-" + DEAD_PID};
        for (const auto& name : names)
            std::ofstream(outside / name) << "the player's " << name;
    }
};

// Whatever is in the folder's place or in it, a start offline and a start
// with an answer leave every file outside as it was, and the offers still
// get a real folder.
TEST_P(ImageFolderIntrusionTest, NothingOutsideTheFoldersChanges)
{
    const fs::path outside = dir.Path() / "player";
    FillOutside(outside);
    fs::create_directories(ImagesDir().parent_path());
    GetParam().Place(*this, ImagesDir(), outside);
    const auto before = Tree(outside);
    const auto answer = ServeOneOfEach("p");

    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered start" : "offline start");
        Reset(answered ? fake->BaseUrl() : "");
        StartAndSettle();
        EXPECT_EQ(Tree(outside), before);
        EXPECT_EQ(fs::symlink_status(ImagesDir()).type(), fs::file_type::directory);
    }
    ASSERT_EQ(CachedPromoIds(), std::vector<std::string>{"p"});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ImageFile("/img/p_grid.png"))));
    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny()->imageBytes.empty());
    std::vector<fs::file_type> aside;
    for (const auto& e : fs::directory_iterator(ImagesDir().parent_path()))
        if (e.path().filename().string().starts_with(std::string(DrovelImageCache::FOLDER) + ".damaged-"))
            aside.push_back(e.symlink_status().type());
    if (GetParam().SetAside == fs::file_type::none)
        EXPECT_TRUE(aside.empty());
    else
        EXPECT_EQ(aside, std::vector<fs::file_type>{GetParam().SetAside});
    // Links left inside are those whose names the cache never makes.
    std::set<std::string> links;
    for (const auto& e : fs::directory_iterator(ImagesDir()))
        if (e.is_symlink())
            links.insert(e.path().filename().string());
    EXPECT_EQ(links, GetParam().LinksThatStay);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageFolderIntrusionTest,
    ::testing::Values(Intrusion{"LinkedFolder",
                                [](ImageFolderTest&, const fs::path& images, const fs::path& outside) {
                                    fs::create_directory_symlink(outside, images);
                                },
                                fs::file_type::symlink},
                      // A link with a name the cache makes is removed itself; the others stay.
                      Intrusion{"LinksInsideTheFolder",
                                [](ImageFolderTest& test, const fs::path& images, const fs::path& outside) {
                                    fs::create_directories(images);
                                    const std::string name = test.CacheName("/img/theirs.png");
                                    fs::create_symlink(outside / name, images / name);
                                    fs::create_symlink(outside / (name + ".tmp-" + DEAD_PID),
                                                       images / (name + ".tmp-" + DEAD_PID));
                                    fs::create_symlink(outside / "holiday.jpg", images / "holiday.jpg");
                                    fs::create_directory_symlink(outside,
                                                                 images / test.CacheName("/img/folder"));
                                },
                                fs::file_type::none,
                                {"holiday.jpg"}},
                      Intrusion{"RegularFile",
                                [](ImageFolderTest&, const fs::path& images, const fs::path&) {
                                    std::ofstream(images) << "not a folder";
                                },
                                fs::file_type::regular},
                      Intrusion{"Fifo",
                                [](ImageFolderTest&, const fs::path& images, const fs::path&) {
                                    ASSERT_EQ(::mkfifo(images.c_str(), 0600), 0);
                                },
                                fs::file_type::fifo}),
    [](const auto& info) { return std::string(info.param.Name); });

// A cached image file the cache cannot use would never show: it is removed
// and asked of the host again, for the pop-up and for a promotion alike, and
// counts nothing against the pop-up.
struct UnusableFile {
    const char* Name;
    void (*Damage)(const fs::path& file);
};

void PrintTo(const UnusableFile& c, std::ostream* os)
{
    *os << c.Name;
}

class ImageFolderUnusableFileTest : public ImageFolderTest,
                                    public ::testing::WithParamInterface<UnusableFile> {};

TEST_P(ImageFolderUnusableFileTest, IsDownloadedAgain)
{
    if (std::string(GetParam().Name) == "Unreadable" && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000";
    SeedSessionCount(4);
    ServeOneOfEach("d");
    StartAndSettle();
    const fs::path popupFile = ImageFile("/img/d_popup.png"), gridFile = ImageFile("/img/d_grid.png");
    const std::string popupBytes = ReadFile(popupFile), gridBytes = ReadFile(gridFile);
    ASSERT_FALSE(popupBytes.empty());
    ASSERT_FALSE(gridBytes.empty());
    for (const fs::path& file : {popupFile, gridFile})
        GetParam().Damage(file);
    const auto asked = [&] {
        return std::make_pair(CountRequests(images.Journal(), "/img/d_popup.png"),
                              CountRequests(images.Journal(), "/img/d_grid.png"));
    };
    const auto before = asked();

    Reset(fake->BaseUrl());
    StartAndSettle();
    // Files left and no request would mean the folder had another owner.
    EXPECT_TRUE(DrovelImageCache::OwnsFolder());
    EXPECT_EQ(asked(), std::make_pair(before.first + 1, before.second + 1));
    EXPECT_EQ(ReadFile(popupFile), popupBytes);
    EXPECT_EQ(ReadFile(gridFile), gridBytes);
    const auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    EXPECT_EQ(std::string(held->imageBytes.begin(), held->imageBytes.end()), popupBytes);
    const Json popupCache = Json::parse(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)));
    EXPECT_FALSE(popupCache.contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES));
    ASSERT_EQ(ReadyIds(), std::vector<std::string>{"d"});
    const auto& grid = DrovelPromoLib::GetReadyPromoResults()[0]->gridImageBytes;
    EXPECT_EQ(std::string(grid.begin(), grid.end()), gridBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageFolderUnusableFileTest,
    ::testing::Values(UnusableFile{"Empty", [](const fs::path& file) { fs::resize_file(file, 0); }},
                      UnusableFile{"PastTheCap",
                                   [](const fs::path& file) {
                                       fs::resize_file(file, DrovelImageCache::MAX_IMAGE_BYTES + 1);
                                   }},
                      UnusableFile{"Unreadable",
                                   [](const fs::path& file) { fs::permissions(file, fs::perms::none); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A folder swapped for a link to the player's folder again and again while
// images download: every write, rename and delete goes through the folder
// the cache opened and checked, so nothing reaches the player's folder.
TEST_F(ImageFolderTest, AFolderSwappedForALinkDuringDownloadsLeadsNoWriteOutside)
{
    const fs::path outside = dir.Path() / "player";
    fs::create_directories(outside);
    std::vector<std::string> urls;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/img/swap" + std::to_string(i) + ".png";
        ServeImage(path, i);
        urls.push_back(images.Url(path));
        // Names a write's clean of stale temporaries would take for its own.
        std::ofstream(outside / (DrovelImageCache::FileNameOf(urls.back()) + ".tmp-" + DEAD_PID))
            << "the player's";
    }
    std::ofstream(outside / "holiday.jpg") << "the player's";
    const auto before = Tree(outside);
    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());

    const fs::path images = ImagesDir(), held = ImagesDir().string() + ".held",
                   link = ImagesDir().string() + ".link";
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        std::error_code ignored;
        while (!done) {
            fs::rename(images, held, ignored);
            fs::create_directory_symlink(outside, link, ignored);
            fs::rename(link, images, ignored);
            fs::remove(link, ignored);
            std::this_thread::yield();
            if (fs::is_symlink(images, ignored))
                fs::remove(images, ignored);
            fs::rename(held, images, ignored);
        }
    });
    size_t stored = 0;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& url : urls) {
            try {
                stored += DrovelImageCache::DownloadIfMissing(url) ? 1 : 0;
            } catch (const std::exception&) {
                // The folder was not one when it was opened: nothing written.
            }
            DrovelImageCache::Delete(url);
        }
    }
    done = true;
    swapper.join();
    EXPECT_EQ(Tree(outside), before);
    EXPECT_GT(stored, 0u) << "no download went through at all";
    // The session's sweep prunes the set-asides the swaps left.
    DrovelImageCache::Sweep();
    size_t asides = 0;
    for (const auto& e : fs::directory_iterator(ImagesDir().parent_path()))
        asides += e.path().filename().string().starts_with("images.damaged-");
    EXPECT_LE(asides, 3u);
}

// The folder's and the lock's set-asides stay only as the newest three of
// each, however often damage comes back; older ones go as they are (a link
// itself, a folder with what it holds) and nothing they lead to is touched.
// What the player's data left aside, and every other name, stays.
TEST_F(ImageFolderTest, OnlyTheNewestSetAsidesOfTheFolderAndTheLockStay)
{
    fake->SetDefault(FakePromoService::PROMO, FakeAnswer{});
    fake->SetDefault(FakePromoService::POPUP, FakeAnswer{});
    const fs::path temporary = ImagesDir().parent_path(), outside = dir.Path() / "player";
    fs::create_directories(outside);
    std::ofstream(outside / "holiday.jpg") << "the player's";
    fs::create_directories(temporary / "images.damaged-20240101T000000Z" / "inner");
    fs::create_symlink(outside / "holiday.jpg",
                       temporary / "images.damaged-20240101T000000Z" / "inner" / "l");
    fs::create_directory_symlink(outside, temporary / "images.damaged-20240101T000000Z-1");
    fs::create_symlink(outside / "holiday.jpg", temporary / "images.lock.damaged-20240101T000000Z");
    for (int i = 1; i <= 4; ++i)
        std::ofstream(temporary / ("images.lock.damaged-20240102T000000Z-" + std::to_string(i))) << i;
    const std::string kept[] = {"settingsE.dat.damaged-20240101T000000Z",
                                "popupscache.dat.damaged-20240101T000000Z", "images.damaged-by-the-player"};
    for (const std::string& name : kept)
        std::ofstream(temporary / name) << "kept";

    // Five starts, most within one second: a later set-aside never takes the
    // name of one pruned before it.
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE(start);
        fs::remove_all(ImagesDir());
        std::ofstream(ImagesDir()) << "start " << start;
        Reset(fake->BaseUrl());
        StartAndSettle();
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(ImagesDir())));
    }
    std::set<std::string> folderAsides, lockAsides, others;
    for (const auto& e : fs::directory_iterator(temporary)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("images.damaged-2"))
            folderAsides.insert(ReadFile(e.path()));
        else if (name.starts_with("images.lock.damaged-"))
            lockAsides.insert(name);
        else
            others.insert(name);
    }
    EXPECT_EQ(folderAsides, (std::set<std::string>{"start 3", "start 4", "start 5"}));
    EXPECT_EQ(lockAsides.size(), 3u);
    EXPECT_FALSE(lockAsides.contains("images.lock.damaged-20240101T000000Z"));
    for (const std::string& name : kept)
        EXPECT_TRUE(others.contains(name)) << name;
    EXPECT_EQ(ReadFile(outside / "holiday.jpg"), "the player's");
}

// The instance that owns the image folder goes on running in a child, which
// keeps everything the owner opened (its lock among them) until End; this
// process can then start as a second instance on the same folders.
class RunningOwner {
public:
    RunningOwner()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        child = ForkWhenThreadsRest();
        if (child == 0) {
            ::close(fds[1]);
            char byte;
            while (::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        release = fds[1];
    }
    ~RunningOwner() { End(); }
    RunningOwner(const RunningOwner&) = delete;
    RunningOwner& operator=(const RunningOwner&) = delete;
    bool Running() const { return child > 0; }
    void End()
    {
        if (release >= 0)
            ::close(release);
        release = -1;
        int status = 0;
        while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }

private:
    pid_t child = -1;
    int release = -1;
};

// What a cache cleaner (or a person) can do to the older versions' lock file
// beside the folder while an instance runs.
struct LockPathChange {
    const char* Name;
    void (*Apply)(const fs::path& lock, const fs::path& outside);
};

void PrintTo(const LockPathChange& c, std::ostream* os)
{
    *os << c.Name;
}

class ImageFolderSecondInstanceTest : public ImageFolderTest,
                                      public ::testing::WithParamInterface<LockPathChange> {
protected:
    // The image files that the promotions' and the pop-up's cache files name and the folder lacks.
    std::vector<std::string> NamedButMissing()
    {
        std::vector<std::string> missing;
        const std::string prefix = images.Url("/img/");
        std::function<void(const Json&)> walk = [&](const Json& j) {
            if (j.is_string() && j.get<std::string>().starts_with(prefix)) {
                const std::string path = j.get<std::string>().substr(prefix.size() - 5);
                if (!fs::is_regular_file(fs::symlink_status(ImagesDir() / CacheName(path))))
                    missing.push_back(path);
            } else if (j.is_structured()) {
                for (const Json& e : j)
                    walk(e);
            }
        };
        for (const char* file : {DrovelPromoLib::PROMOS_CACHE_DATAFILE, DrovelPopupLib::POPUPS_CACHE_DATAFILE})
            walk(Json::parse(ReadFile(CacheFile(file))));
        return missing;
    }
};

// Another instance on the same folders holds the folder while this one
// starts, whatever was done to the lock file beside it: this one shows what
// is cached, asks for no offers and changes nothing there, not even a
// temporary that looks stale from here, nor an image its cached pop-up
// misses, and leaves the lock file as it found it. Once the other is gone,
// the next start takes the folder and its answer.
TEST_P(ImageFolderSecondInstanceTest, DoesNotOwnTheFolderAndChangesNothingThere)
{
    ServeOneOfEach("first");
    StartAndSettle();
    ASSERT_EQ(CachedPromoIds(), std::vector<std::string>{"first"});
    Leave(CacheName("/img/owners.png") + ".tmp-" + DEAD_PID, "the owner's write, from another pid namespace");
    // The owner is about to write it again; its load here must not fetch it.
    ASSERT_TRUE(fs::remove(ImageFile("/img/first_popup.png")));
    const Files folder = Folder();
    const std::string promoCache = ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE));
    const std::string popupCache = ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE));

    RunningOwner owner;
    ASSERT_TRUE(owner.Running());
    Reset(fake->BaseUrl());
    const fs::path lock = platform::TemporaryFolder() / DrovelImageCache::OLDER_LOCK_FILE,
                   outside = dir.Path() / "player";
    fs::create_directories(outside);
    std::ofstream(outside / "holiday.jpg") << "the player's";
    GetParam().Apply(lock, outside);
    const fs::file_type lockKind = fs::symlink_status(lock).type();
    const size_t requestsBefore = images.Journal().size();
    const size_t offersAsked =
        fake->Journal(FakePromoService::PROMO).size() + fake->Journal(FakePromoService::POPUP).size();
    ServeOneOfEach("second");
    StartAndSettle();
    EXPECT_FALSE(DrovelImageCache::OwnsFolder());
    EXPECT_EQ(Folder(), folder);
    EXPECT_EQ(ReadFile(CacheFile(DrovelPromoLib::PROMOS_CACHE_DATAFILE)), promoCache);
    EXPECT_EQ(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)), popupCache);
    EXPECT_EQ(images.Journal().size(), requestsBefore) << "it downloaded into the owner's folder";
    EXPECT_EQ(fake->Journal(FakePromoService::PROMO).size() + fake->Journal(FakePromoService::POPUP).size(),
              offersAsked)
        << "it asked for offers it may not keep";
    ASSERT_EQ(ReadyIds(), std::vector<std::string>{"first"});
    EXPECT_FALSE(DrovelPromoLib::GetReadyPromoResults()[0]->gridImageBytes.empty());
    EXPECT_EQ(fs::symlink_status(lock).type(), lockKind) << "the lock file was changed";
    EXPECT_EQ(ReadFile(outside / "holiday.jpg"), "the player's");

    owner.End();
    Reset(fake->BaseUrl());
    StartAndSettle();
    EXPECT_EQ(CachedPromoIds(), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(fs::exists(ImageFile("/img/second_grid.png")));
    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());
    EXPECT_FALSE(DrovelPopupLib::GetReadyPopupIfAny()->imageBytes.empty());
    EXPECT_FALSE(fs::exists(ImagesDir() / (CacheName("/img/owners.png") + ".tmp-" + DEAD_PID)));
    EXPECT_EQ(NamedButMissing(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    LockFile, ImageFolderSecondInstanceTest,
    ::testing::Values(LockPathChange{"LeftAlone", [](const fs::path&, const fs::path&) {}},
                      LockPathChange{"Deleted", [](const fs::path& lock, const fs::path&) { fs::remove(lock); }},
                      LockPathChange{"DeletedAndMadeAnew",
                                     [](const fs::path& lock, const fs::path&) {
                                         fs::remove(lock);
                                         std::ofstream(lock) << "";
                                     }},
                      LockPathChange{"ALink",
                                     [](const fs::path& lock, const fs::path& outside) {
                                         fs::remove(lock);
                                         fs::create_symlink(outside / "holiday.jpg", lock);
                                     }},
                      LockPathChange{"AFifo",
                                     [](const fs::path& lock, const fs::path&) {
                                         fs::remove(lock);
                                         ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
                                     }},
                      LockPathChange{"ADanglingLink",
                                     [](const fs::path& lock, const fs::path& outside) {
                                         fs::remove(lock);
                                         fs::create_symlink(outside / "gone", lock);
                                     }},
                      LockPathChange{"AFolder",
                                     [](const fs::path& lock, const fs::path&) {
                                         fs::remove(lock);
                                         fs::create_directory(lock);
                                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// What can be done to the image folder's own path while this instance owns
// it, and another instance then takes the folder there: this one's sweep,
// deletes and downloads touch nothing there, and it logs that once. Once the
// other is gone, this one takes the folder there as at a start.
TEST_F(ImageFolderTest, AnOwnerWhoseFolderWasMovedOrReplacedGivesItUp)
{
    const std::string theirs = CacheName("/img/theirs.png");
    const std::string mine = images.Url("/img/mine.png");
    ServeImage("/img/mine.png");
    const fs::path logs = dir.Path() / "images.log";
    LogFile log(logs);
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed and made anew" : "moved aside and made anew");
        Reset("");
        ASSERT_TRUE(DrovelImageCache::TakeFolder());
        ASSERT_TRUE(DrovelImageCache::DownloadIfMissing(mine));
        if (removed)
            fs::remove_all(ImagesDir());
        else
            fs::rename(ImagesDir(), ImagesDir().string() + ".moved");
        Leave(theirs, "the new owner's");
        const Files replaced = Folder();
        // Standing for the other instance's process: flock locks of two opens conflict as two processes' do.
        auto other = platform::FileLock::TryTakeFolder(ImagesDir());
        ASSERT_TRUE(other);

        EXPECT_EQ(DrovelImageCache::Sweep(), 0u);
        EXPECT_FALSE(DrovelImageCache::Delete(images.Url("/img/theirs.png")));
        EXPECT_THROW(DrovelImageCache::DownloadIfMissing(mine), DrovelImageCache::DownloadAborted);
        EXPECT_FALSE(DrovelImageCache::OwnsFolder());
        EXPECT_FALSE(DrovelImageCache::TakeFolder());
        EXPECT_EQ(Folder(), replaced);
        other.reset();
        EXPECT_TRUE(DrovelImageCache::OwnsFolder());
        EXPECT_TRUE(DrovelImageCache::TakeFolder());
        EXPECT_TRUE(fs::exists(ImagesDir() / theirs));
        fs::remove_all(ImagesDir());
        fs::remove_all(ImagesDir().string() + ".moved");
    }
    const std::string text = ReadFile(logs);
    size_t told = 0;
    for (size_t at = text.find("moved or replaced"); at != std::string::npos;
         at = text.find("moved or replaced", at + 1))
        ++told;
    EXPECT_EQ(told, 2u) << text;
}

// The folder taken away while an image downloads, and another instance
// then holding the one at its path: the image is written in neither.
TEST_F(ImageFolderTest, AFolderTakenAwayWhileAnImageDownloadsIsNotWritten)
{
    const std::string url = images.Url("/img/late.png");
    FakeImageHost::Resource slow;
    slow.Body = ServeImage("/img/late.png", 3);
    slow.Delay = std::chrono::minutes(2);
    images.Serve("/img/late.png", slow);
    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());
    std::string outcome;
    std::thread download([&] {
        try {
            outcome = DrovelImageCache::DownloadIfMissing(url) ? "stored" : "not stored";
        } catch (const DrovelImageCache::DownloadAborted&) {
            outcome = "aborted";
        } catch (const std::exception& e) {
            outcome = e.what();
        }
    });
    EXPECT_TRUE(images.WaitForRequests("/img/late.png", 1, WAIT_DEADLINE));
    const fs::path moved = ImagesDir().string() + ".moved";
    fs::rename(ImagesDir(), moved);
    fs::create_directory(ImagesDir());
    auto other = platform::FileLock::TryTakeFolder(ImagesDir());
    EXPECT_TRUE(other);
    images.ReleaseHeld();
    download.join();
    EXPECT_EQ(outcome, "aborted");
    EXPECT_EQ(Folder(), Files{});
    EXPECT_EQ(Tree(moved), (std::map<std::string, std::string>{}));
}

// What the image folder's place can hold at a start, as the player finds it:
// the instance takes the folder wherever an instance of the player could, and
// never one another user's running instance may hold; an older version's
// lock file beside it changes nothing. Its log says what it found, never
// another instance that is not there. Each runs in a child as the player
// (root opens any file); the log line of a refusal comes once however many
// starts ask.
TEST_F(ImageFolderTest, WhatKeepsTheFolderIsLoggedAndAFolderAnotherUserMayHoldStays)
{
    struct Case {
        const char* Name;
        // Puts it in place, in the temporary folder; the folder stays the player's unless this changes it.
        std::function<void(const fs::path& temporary)> Place;
        bool Owns;
        // In the log, or none when nothing is logged.
        const char* Logged;
        bool NeedsAnotherUser = false;
    };
    const auto folder = [](const fs::path& images, mode_t mode, uid_t owner) {
        fs::create_directory(images);
        ASSERT_EQ(::chown(images.c_str(), owner, owner == 0 ? 0 : PlayerGid()), 0);
        ASSERT_EQ(::chmod(images.c_str(), mode), 0);
    };
    const Case cases[] = {
        {"an older version's lock, another user's and unopenable",
         [](const fs::path& t) {
             std::ofstream(t / DrovelImageCache::OLDER_LOCK_FILE) << "";
             ASSERT_EQ(::chmod((t / DrovelImageCache::OLDER_LOCK_FILE).c_str(), 0600), 0);
         },
         true, nullptr, true},
        // An older version's run under sudo left it: set aside, never in the way again.
        {"another user's unopenable folder", [&](const fs::path& t) { folder(t / "images", 0700, 0); }, true,
         "set aside", true},
        {"another user's free folder", [&](const fs::path& t) { folder(t / "images", 0755, 0); }, true,
         "set aside", true},
        {"a folder that is not the player's",
         [&](const fs::path& t) { ASSERT_EQ(::chown(t.c_str(), 0, 0), 0); }, false, "not this user's", true},
        {"a folder the player may not write",
         [&](const fs::path& t) { ASSERT_EQ(::chmod(t.c_str(), 0555), 0); }, false, "not this user's"},
    };
    const fs::path temporary = platform::TemporaryFolder();
    const fs::path logs = dir.Path() / "logs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsAnotherUser && !CanMakeAnotherUsersFiles())
            continue; // only root makes another user's files
        ::chmod(temporary.c_str(), 0755);
        ::chmod(ImagesDir().c_str(), 0755);
        fs::remove_all(dir.Path() / "cache");
        fs::remove_all(logs);
        for (const fs::path& f : {dir.Path(), dir.Path() / "cache", temporary, logs}) {
            fs::create_directories(f);
            ASSERT_EQ(::chown(f.c_str(), PlayerUid(), PlayerGid()), 0);
        }
        ::chmod(dir.Path().c_str(), 0755);
        c.Place(temporary);
        struct stat before {};
        const bool existed = ::lstat(ImagesDir().c_str(), &before) == 0;
        const fs::path log = logs / "log.txt";
        EXPECT_TRUE(ReturnsWithinBounds([&] {
            if (!BecomePlayer() || !platform::Log::SetFile(log.string()))
                return false;
            DrovelImageCache::ResetForTesting();
            // The start and a later session start both ask.
            const bool first = DrovelImageCache::TakeFolder();
            const bool second = DrovelImageCache::TakeFolder();
            return first == c.Owns && second == c.Owns && DrovelImageCache::OwnsFolder() == c.Owns;
        }));
        DrovelImageCache::ResetForTesting();
        const std::string text = fs::exists(log) ? ReadFile(log) : "";
        // No other instance holds it, so none is named.
        EXPECT_EQ(text.find("another instance"), std::string::npos) << text;
        if (c.Logged) {
            const size_t at = text.find(c.Logged);
            EXPECT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find("images:", text.find("images:") + 1), std::string::npos)
                << "logged twice: " << text;
        } else {
            EXPECT_EQ(text.find("images:"), std::string::npos) << text;
        }
        struct stat after {};
        const bool exists = ::lstat(ImagesDir().c_str(), &after) == 0;
        if (c.Owns) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(ImagesDir()))) << "the folder was not made";
        } else {
            EXPECT_EQ(exists, existed) << "a folder it does not own was changed";
            if (exists && existed) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "a folder it does not own was set aside";
            }
        }
        for (const auto& e : fs::directory_iterator(temporary))
            EXPECT_FALSE(e.path().filename().string().starts_with("images.lock.damaged-"))
                << "an older version's lock was set aside";
    }
    ::chmod(temporary.c_str(), 0755);
    ::chmod(ImagesDir().c_str(), 0755);
}

// The removals of what earlier runs left wait until the offers' images are
// in: while an answer's images download, neither the older set-asides nor a
// stale temporary (not even the one of an image being written) are touched;
// once they are, the session removes them.
TEST_F(ImageFolderTest, LeftoversAreRemovedOnceTheImagesAreIn)
{
    const fs::path temporary = platform::TemporaryFolder();
    fs::create_directories(temporary);
    for (int i = 1; i <= 6; ++i)
        std::ofstream(temporary / ("images.damaged-20240101T000000Z-" + std::to_string(i))) << i;
    FakePromo held = Offer("held", 0);
    ServeImage("/img/held_grid.png", 1);
    FakeImageHost::Resource slow;
    slow.Body = ServeImage("/img/held_landscape.png", 2);
    slow.Delay = std::chrono::minutes(2);
    images.Serve("/img/held_landscape.png", slow);
    const std::vector<std::string> stale = {ImageFile("/img/held_grid.png").filename().string() + ".tmp-" + DEAD_PID,
                                            CacheName("/img/gone.png") + ".tmp-" + DEAD_PID};
    for (const std::string& name : stale)
        Leave(name, "killed mid-write");
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({held}));
    fake->SetDefault(FakePromoService::POPUP, FakeAnswer{});
    const auto asides = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(temporary))
            n += e.path().filename().string().starts_with("images.damaged-");
        return n;
    };
    Start();
    DrovelLib::SetupDrovelParamsForGame({}, {});
    ASSERT_TRUE(images.WaitForRequests("/img/held_landscape.png", 1, std::chrono::seconds(60)));
    ASSERT_TRUE(fs::exists(ImageFile("/img/held_grid.png")));
    EXPECT_EQ(asides(), 6u);
    for (const std::string& name : stale)
        EXPECT_TRUE(fs::exists(ImagesDir() / name)) << name;
    images.ReleaseHeld();
    ASSERT_TRUE(Settle());

    EXPECT_EQ(asides(), 3u);
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(ImagesDir() / name)) << name;
    EXPECT_TRUE(fs::exists(ImageFile("/img/held_landscape.png")));
}

// A quit during the sweep or the prune ends them at once, whatever is left:
// the next start goes on where they stopped. However much there is, a
// session removes a bounded share and leaves the rest to the next.
TEST_F(ImageFolderTest, TheSweepAndThePruneEndAtTheQuitAndAreBoundedPerSession)
{
    const fs::path temporary = platform::TemporaryFolder();
    fs::create_directories(ImagesDir());
    constexpr size_t UNNAMED = 20000;
    for (size_t i = 0; i < UNNAMED; ++i)
        platform::FileDescriptor(::open((ImagesDir() / CacheName("/img/old" + std::to_string(i) + ".png")).c_str(),
                                        O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    for (int i = 1; i <= 6; ++i)
        std::ofstream(temporary / ("images.damaged-20240101T000000Z-" + std::to_string(i))) << i;
    const auto count = [](const fs::path& folder, const std::string& prefix) {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().filename().string().starts_with(prefix);
        return n;
    };
    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());

    DrovelTasks::SetStoppingForTesting(true);
    const size_t stopped = DrovelImageCache::Sweep();
    DrovelTasks::SetStoppingForTesting(false);
    EXPECT_EQ(stopped, 0u);
    EXPECT_EQ(count(ImagesDir(), ""), UNNAMED);
    EXPECT_EQ(count(temporary, "images.damaged-"), 6u);

    const size_t first = DrovelImageCache::Sweep();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, UNNAMED) << "one session removed everything earlier runs left";
    EXPECT_EQ(count(ImagesDir(), ""), UNNAMED - first);
    EXPECT_EQ(count(temporary, "images.damaged-"), 3u);
    // The next start's sessions take the rest.
    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());
    size_t later = 0;
    for (int session = 0; session < 4 && count(ImagesDir(), "") > 0; ++session)
        later += DrovelImageCache::Sweep();
    EXPECT_EQ(first + later, UNNAMED);
    EXPECT_EQ(count(ImagesDir(), ""), 0u);
}

namespace {

bool quitDuringThePrune = false;

void QuitAtTheFirstRemovedAside(platform::AtomicFile::Step step, const std::string&)
{
    if (step == platform::AtomicFile::Step::RemovingAside && quitDuringThePrune) {
        quitDuringThePrune = false;
        DrovelTasks::SetStoppingForTesting(true);
    }
}

} // namespace

// A quit that comes while the set-asides are pruned ends the prune there; a
// run prunes once, at its first sweep, and the next run goes on.
TEST_F(ImageFolderTest, ThePruneEndsAtAQuitThatComesMeanwhileAndRunsOnceARun)
{
    const fs::path temporary = platform::TemporaryFolder();
    fs::create_directories(temporary);
    int placed = 0;
    const auto place = [&](int count) {
        for (int i = 0; i < count; ++i, ++placed)
            std::ofstream(temporary / ("images.damaged-20240101T000000Z-" + std::to_string(placed)))
                << placed;
    };
    const auto asides = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(temporary))
            n += e.path().filename().string().starts_with("images.damaged-");
        return n;
    };
    place(6);
    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());
    {
        const StepHookGuard hooked(QuitAtTheFirstRemovedAside);
        quitDuringThePrune = true;
        DrovelImageCache::Sweep();
        DrovelTasks::SetStoppingForTesting(false);
        EXPECT_FALSE(quitDuringThePrune) << "the prune never began";
    }
    EXPECT_EQ(asides(), 6u);

    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());
    DrovelImageCache::Sweep();
    EXPECT_EQ(asides(), 3u);
    place(3);
    DrovelImageCache::Sweep();
    EXPECT_EQ(asides(), 6u) << "a later sweep of the run pruned again";

    Reset("");
    ASSERT_TRUE(DrovelImageCache::TakeFolder());
    DrovelImageCache::Sweep();
    EXPECT_EQ(asides(), 3u);
}

// A record taken from the pending list keeps its files while its other
// images download: a delete asked for meanwhile (the pop-up letting go of
// the same image) leaves them, and the record is ready and cached with them.
TEST_F(ImageFolderTest, ARecordBeingProcessedKeepsItsFiles)
{
    FakePromo held = Offer("held", 0);
    ServeImage("/img/held_grid.png", 1);
    FakeImageHost::Resource slow;
    slow.Body = ServeImage("/img/held_landscape.png", 2);
    slow.Delay = std::chrono::minutes(2);
    images.Serve("/img/held_landscape.png", slow);
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer({held}));
    fake->SetDefault(FakePromoService::POPUP, FakeAnswer{});
    Start();
    DrovelLib::SetupDrovelParamsForGame({}, {});
    ASSERT_TRUE(images.WaitForRequests("/img/held_landscape.png", 1, std::chrono::seconds(60)));
    ASSERT_TRUE(fs::exists(ImageFile("/img/held_grid.png")));
    DrovelImageCache::DeleteUnlessInUse({*held.GridUrl}, DrovelImageCache::User::Popup);
    images.ReleaseHeld();
    ASSERT_TRUE(Settle());

    EXPECT_TRUE(fs::exists(ImageFile("/img/held_grid.png")));
    Reset("");
    StartAndSettle();
    ASSERT_EQ(ReadyIds(), std::vector<std::string>{"held"});
    EXPECT_FALSE(DrovelPromoLib::GetReadyPromoResults()[0]->gridImageBytes.empty());
}

// Older versions named an image's file by the last segment of its address. A
// load takes such a file over when its record has none under its own name, so
// the first start after the upgrade keeps the records and their pictures even
// offline, and later starts with the image host down keep them too. A link, a
// folder, or a name that may be another address's file is never taken. The
// older files the caches named that no kept record took over go (a record
// dropped for a missing image, a copy its record no longer needs); a link or
// a folder there, and every name no cache names, stay.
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
    Leave("c_grid.png", "named by no cache");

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
        for (const char* left :
             {"b_landscape.png", "linked_landscape.png", "folder_landscape.png", "shaped_landscape.png"})
            EXPECT_FALSE(std::filesystem::exists(ImagesDir() / left)) << left;
        EXPECT_EQ(ReadFile(ImagesDir() / "c_grid.png"), "named by no cache");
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
