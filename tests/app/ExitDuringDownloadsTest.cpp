// The game closed by SIGTERM while it downloads the images of thousands of
// offered promotions: every time it saves, stops its workers and exits 0. Under
// AddressSanitizer (the test build) a task left running into the program's
// static destruction would end it with a report instead. Closed during or
// before the pop-up's image, it keeps the pop-up as it was; over whole starts
// its image host's failures count until the image comes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelPopupLib.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using promo::DrovelPopupLib;
using testsupport::FakeImageHost;
using testsupport::FakePromoService;
using namespace std::chrono_literals;

struct Child {
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};

Child StartGame(const std::string& base, const std::filesystem::path& dir)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CACHE_HOME=") &&
            !entry.starts_with("VELMORA_CONTENT_DIR="))
            env.push_back(entry);
    }
    env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (dir / "cache").string());
    env.push_back("VELMORA_CONTENT_DIR=" + testsupport::ContentDir().string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = VELMORA_LOOPBACK_GAME;
    std::string address = base;
    char* argv[] = {exe.data(), address.data(), nullptr};
    const std::string errPath = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

bool Reaped(Child& child)
{
    if (!child.ended && waitpid(child.pid, &child.status, WNOHANG) == child.pid)
        child.ended = true;
    return child.ended;
}

// Closes the game as the desktop does and expects it to end cleanly.
void CloseGame(Child& child, const std::filesystem::path& dir)
{
    kill(child.pid, SIGTERM);
    if (!testsupport::WaitFor([&] { return Reaped(child); })) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &child.status, 0);
        ADD_FAILURE() << "the game did not end after SIGTERM";
    }
    const std::string err = testsupport::ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << err;
}

// One start of the game on dir's folders, closed once `until` holds.
void RunGameUntil(const std::string& base, const std::filesystem::path& dir,
                  const std::function<bool()>& until)
{
    Child child = StartGame(base, dir);
    ASSERT_GT(child.pid, 0);
    const bool reached = testsupport::WaitFor([&] { return until() || Reaped(child); });
    if (child.ended) {
        ADD_FAILURE() << "the game ended by itself";
        return;
    }
    EXPECT_TRUE(reached) << "the game did not get there";
    CloseGame(child, dir);
}

std::filesystem::path TemporaryFolder(const std::filesystem::path& dir)
{
    return dir / "cache" / "velmora";
}

// The pop-up cache file, when it holds pop-up id.
std::optional<nlohmann::json> PopupCache(const std::filesystem::path& dir, long long id)
{
    const auto path = TemporaryFolder(dir) / DrovelPopupLib::POPUPS_CACHE_DATAFILE;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    auto cache = nlohmann::json::parse(testsupport::ReadFile(path), nullptr, false);
    if (!cache.is_object() || !cache.contains(DrovelPopupLib::JSON_NAME_CACHED_POPUP) ||
        cache[DrovelPopupLib::JSON_NAME_CACHED_POPUP].value("id", "") != std::to_string(id))
        return std::nullopt;
    return cache;
}

// The failed-start count beside the cached pop-up; -1 when the file does not
// hold pop-up id.
int FailedImageStarts(const std::filesystem::path& dir, long long id)
{
    const auto cache = PopupCache(dir, id);
    return cache ? cache->value(DrovelPopupLib::JSON_NAME_CACHED_POPUP_IMAGE_FAILURES, 0) : -1;
}

// How often the cached pop-up was shown; -1 when the file does not hold pop-up id.
int Showings(const std::filesystem::path& dir, long long id)
{
    const auto cache = PopupCache(dir, id);
    return cache ? (*cache)[DrovelPopupLib::JSON_NAME_CACHED_POPUP].value("_numImpressionsMadeByUser", 0)
                 : -1;
}

// Whatever its name, a file of the image folder holds these bytes.
bool ImageCached(const std::filesystem::path& dir, const std::string& bytes)
{
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(TemporaryFolder(dir) / promo::DrovelImageCache::FOLDER, ec))
        if (entry.is_regular_file(ec) && entry.file_size(ec) == bytes.size() &&
            testsupport::ReadFile(entry.path()) == bytes)
            return true;
    return false;
}

constexpr const char* POPUP_IMAGE = "/img/popup.png";

size_t PopupImageRequests(const FakeImageHost& images)
{
    return testsupport::CountRequests(images.Journal(), POPUP_IMAGE);
}

TEST(AppExit, ClosedWhileThousandsOfOffersDownloadItSavesAndExitsZeroEveryTime)
{
    FakePromoService fake;
    FakeImageHost images;
    const auto promos = FakePromoService::SamplePromos(images.Url(""), 3000);
    for (auto& [path, body] :
         FakePromoService::SampleImages(promos, FakePromoService::SamplePopup(images.Url("")))) {
        FakeImageHost::Resource r;
        r.Body = body;
        r.Delay = 3s; // each download is still in flight when the game is closed
        images.Serve(path, r);
    }
    fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        testsupport::TempDir dir;
        const size_t imagesBefore = images.Journal().size();
        Child child = StartGame(fake.BaseUrl(), dir.Path());
        ASSERT_GT(child.pid, 0);
        const bool downloading =
            testsupport::WaitFor([&] { return images.Journal().size() > imagesBefore || Reaped(child); }, {},
                                 testsupport::LONG_WAIT_DEADLINE);
        if (child.ended) {
            // Reaped already: its pid may belong to another process now.
            ADD_FAILURE() << "the game ended before it downloaded an image";
            continue;
        }
        EXPECT_TRUE(downloading) << "the game downloaded no image";
        CloseGame(child, dir.Path());
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "data" / "velmora" / "settingsE.dat"))
            << "the settings are saved before the workers stop";
    }
}

// Closed at every start while the pop-up's image is still on its way: the
// pop-up stays with nothing counted against it, and a later start gets the image.
TEST(AppExit, ClosedDuringThePopupImageAtEveryStartItKeepsThePopup)
{
    FakePromoService fake;
    FakeImageHost images;
    const auto popup = FakePromoService::SamplePopup(images.Url(""));
    fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(popup));
    const std::string png = FakePromoService::SampleImages({}, popup).at(POPUP_IMAGE);
    FakeImageHost::Resource slow;
    slow.Body = png;
    slow.Delay = 10min; // until the host stops
    images.Serve(POPUP_IMAGE, slow);

    testsupport::TempDir dir;
    for (int start = 1; start <= DrovelPopupLib::MAX_FAILED_IMAGE_STARTS + 1; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const size_t asked = PopupImageRequests(images);
        RunGameUntil(fake.BaseUrl(), dir.Path(), [&] { return PopupImageRequests(images) > asked; });
        EXPECT_EQ(FailedImageStarts(dir.Path(), popup.Id), 0);
    }
    FakeImageHost::Resource image;
    image.Body = png;
    images.Serve(POPUP_IMAGE, image);
    RunGameUntil(fake.BaseUrl(), dir.Path(), [&] { return ImageCached(dir.Path(), png); });
    EXPECT_EQ(FailedImageStarts(dir.Path(), popup.Id), 0);
    EXPECT_EQ(fake.Journal(FakePromoService::POPUP).size(), 1u) << "asked for once and kept since";
}

// One start at which the image host fails, then starts closed while the
// service still holds its promotions' answer, before the pop-up's image is
// asked for: only the host's failure counts, and the image's download clears it.
TEST(AppExit, ClosedBeforeThePopupImageItCountsOnlyTheHostsFailure)
{
    FakePromoService fake;
    FakeImageHost images; // answers 404 until the image is served
    const auto popup = FakePromoService::SamplePopup(images.Url(""));
    fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(popup));
    const std::string png = FakePromoService::SampleImages({}, popup).at(POPUP_IMAGE);

    testsupport::TempDir dir;
    RunGameUntil(fake.BaseUrl(), dir.Path(), [&] { return FailedImageStarts(dir.Path(), popup.Id) == 1; });
    testsupport::FakeAnswer stalled;
    stalled.Delay = 10min; // until released
    fake.SetDefault(FakePromoService::PROMO, stalled);
    const size_t imageAsked = PopupImageRequests(images);
    for (int start = 2; start <= DrovelPopupLib::MAX_FAILED_IMAGE_STARTS + 1; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const size_t promosAsked = fake.Journal(FakePromoService::PROMO).size();
        RunGameUntil(fake.BaseUrl(), dir.Path(),
                     [&] { return fake.Journal(FakePromoService::PROMO).size() > promosAsked; });
        EXPECT_EQ(FailedImageStarts(dir.Path(), popup.Id), 1);
    }
    EXPECT_EQ(PopupImageRequests(images), imageAsked) << "no closed start reached the image";

    FakeImageHost::Resource image;
    image.Body = png;
    images.Serve(POPUP_IMAGE, image);
    fake.ReleaseHeld();
    RunGameUntil(fake.BaseUrl(), dir.Path(), [&] {
        return ImageCached(dir.Path(), png) && FailedImageStarts(dir.Path(), popup.Id) == 0;
    });
    EXPECT_EQ(FailedImageStarts(dir.Path(), popup.Id), 0);
    EXPECT_EQ(fake.Journal(FakePromoService::POPUP).size(), 1u) << "asked for once and kept since";
}

// The count goes back to 0 at the start whose image downloads. The pop-up was
// shown once before, so its next show is years away and no show's save of
// the file clears the count in its place.
TEST(AppExit, TheFailedStartCountGoesBackToZeroWhenTheImageDownloads)
{
    FakePromoService fake;
    FakeImageHost images;
    const auto popup = FakePromoService::SamplePopup(images.Url(""));
    fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(popup));
    FakeImageHost::Resource image, missing;
    image.Body = FakePromoService::SampleImages({}, popup).at(POPUP_IMAGE);
    missing.Status = 404;
    images.Serve(POPUP_IMAGE, image);

    testsupport::TempDir dir;
    // The first session only keeps the pop-up; the second shows it.
    RunGameUntil(fake.BaseUrl(), dir.Path(), [&] { return ImageCached(dir.Path(), image.Body); });
    RunGameUntil(fake.BaseUrl(), dir.Path(), [&] { return Showings(dir.Path(), popup.Id) == 1; });

    // The image folder emptied, the host fails at every start but the last allowed.
    std::filesystem::remove_all(TemporaryFolder(dir.Path()) / promo::DrovelImageCache::FOLDER);
    images.Serve(POPUP_IMAGE, missing);
    for (int failed = 1; failed < DrovelPopupLib::MAX_FAILED_IMAGE_STARTS; ++failed) {
        SCOPED_TRACE("failed start " + std::to_string(failed));
        RunGameUntil(fake.BaseUrl(), dir.Path(),
                     [&] { return FailedImageStarts(dir.Path(), popup.Id) == failed; });
    }

    images.Serve(POPUP_IMAGE, image);
    RunGameUntil(fake.BaseUrl(), dir.Path(), [&] {
        return ImageCached(dir.Path(), image.Body) && FailedImageStarts(dir.Path(), popup.Id) == 0;
    });
    EXPECT_EQ(FailedImageStarts(dir.Path(), popup.Id), 0);
    EXPECT_EQ(Showings(dir.Path(), popup.Id), 1) << "no later show rewrote the file";
    EXPECT_EQ(fake.Journal(FakePromoService::POPUP).size(), 1u) << "asked for once and kept since";
}

} // namespace
