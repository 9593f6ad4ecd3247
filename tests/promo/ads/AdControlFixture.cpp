/*
 * Surrounds a banner control with doubles, so that a test decides when delayed jobs, the clock and
 * ad answers move on. SetUp installs lambdas that lead the control's outside calls back into the
 * fixture. UI jobs run as the test's thread drains their queue, while passes run on real workers,
 * so recorded requests, launches and pings share one mutex. Place, PumpUntil and Settle drive that
 * traffic, and Answer replies to a recorded request. TearDown lets running work finish before it
 * takes the doubles away.
 */
#include "AdControlFixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/host/AppFocusUtils.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelTasks.h"
#include "support/TestSupport.h"

namespace adtest {

using namespace std::chrono_literals;

void ManualDelays::Add(std::chrono::milliseconds delay, std::function<void()> job)
{
    std::lock_guard guard(lock);
    jobs.emplace_back(delay, std::move(job));
}

size_t ManualDelays::Count(std::chrono::milliseconds delay) const
{
    std::lock_guard guard(lock);
    return std::count_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.first == delay; });
}

size_t ManualDelays::Count() const
{
    std::lock_guard guard(lock);
    return jobs.size();
}

// Takes the due jobs out under the lock but runs them after releasing it. A job may therefore call
// Add without deadlocking on the mutex, and one it adds with the same delay waits for the next
// Fire.
size_t ManualDelays::Fire(std::chrono::milliseconds delay)
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard guard(lock);
        for (auto it = jobs.begin(); it != jobs.end();) {
            if (it->first == delay) {
                due.push_back(std::move(it->second));
                // erase already returns the following element, so only the other branch steps
                // forward.
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& job : due)
        job();
    return due.size();
}

void ManualDelays::Clear()
{
    std::lock_guard guard(lock);
    jobs.clear();
}

void AdControlTest::SetUp()
{
    // The client's queued work (its file log among it) reads the folders'
    // variables on a worker: none may still run while they change.
    ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(60s));
    dir = std::make_unique<testsupport::TempDir>();
    setenv("XDG_DATA_HOME", (dir->Path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir->Path() / "cache").c_str(), 1);
    promo::ads::DrovelAdControl::ResetForTesting();
    ads::BannerAdController::ResetForTesting();
    // Fetched after the reset, so the reference cannot be one to an earlier controller.
    auto& controller = ads::BannerAdController::Instance();
    controller.RegisterMediationProvider(korvane);
    controller.RegisterMediationProvider(drovel);
    controller.SetProviderSelector(selector);
    platform::Korvane::SetInstance(kit);
    platform::AppFocusUtils::SetWindowState(true, false);
    platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK = false;

    // The lambdas below capture this fixture, so TearDown has to replace the environment before
    // the fixture is destroyed.
    promo::ads::AdControlEnvironment e;
    e.PostToUi = [this](std::function<void()> job) { ui.RunAsync(std::move(job)); };
    e.RunOnWorker = [this](std::function<void()> job) { workers.Post(std::move(job)); };
    e.RunAfter = [this](std::chrono::milliseconds delay, std::function<void()> job) {
        delays.Add(delay, std::move(job));
    };
    e.LaunchUri = [this](const std::string& uri) {
        std::lock_guard guard(lock);
        launched.push_back(uri);
    };
    e.Ping = [this](const std::string& url) {
        std::lock_guard guard(lock);
        pinged.push_back(url);
    };
    // A URL the test has not put in images gives nullopt, as a failed download. Otherwise the
    // caller gets its own copy of the bytes, not a reference into the map.
    e.FetchImage = [this](const std::string& url) -> std::optional<std::vector<uint8_t>> {
        std::lock_guard guard(lock);
        auto it = images.find(url);
        if (it == images.end())
            return std::nullopt;
        return it->second;
    };
    // Nothing is answered here: the receiver waits in arrival order, and its position is the index
    // Answer takes.
    e.RequestAd = [this](promo::AdReceiver receiver, promo::DrovelAdType) {
        std::lock_guard guard(lock);
        requests.push_back(std::move(receiver));
    };
    // Time stands still until Advance moves it: after Advance(1500ms) the start value
    // 1'800'000'000'000 reads 1'800'000'001'500.
    e.Now = [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs.load())); };
    promo::ads::DrovelAdControl::SetEnvironment(std::move(e));
}

// The order matters: the canvas goes while the queues and the environment still work, so that what
// unloading posts can run in Settle. Only then are the leftovers dropped and the shared state put
// back.
void AdControlTest::TearDown()
{
    canvas.reset(); // unloads what is still placed
    Settle();
    // Held jobs are dropped without being run.
    delays.Clear();
    ui.Clear();
    promo::ads::DrovelAdControl::SetEnvironment({});
    promo::DrovelImpressionReporting::WaitForIdleForTesting();
    // A test ends when the client's work it started has: a log line written
    // later would land in the next test's folder.
    EXPECT_TRUE(promo::DrovelTasks::WaitForIdle(60s));
    platform::Korvane::SetInstance(nullptr);
    platform::AppFocusUtils::SetWindowState(true, false);
    ads::BannerAdController::ResetForTesting();
}

std::shared_ptr<promo::ads::DrovelAdControl> AdControlTest::MakeControl(promo::DrovelAdType type, double width,
                                                                        double height)
{
    auto control = std::make_shared<promo::ads::DrovelAdControl>(&provider);
    control->DrovelAdType = type;
    control->Width = width;
    control->Height = height;
    control->Left = 100;
    control->Top = 200;
    // The fraction is cut off, so widths 300 and 300.5 both give "unit-300".
    control->KorvaneAdUnitId = "unit-" + std::to_string(static_cast<int>(width));
    return control;
}

std::shared_ptr<promo::ads::DrovelAdControl> AdControlTest::Place(promo::DrovelAdType type, double width,
                                                                  double height)
{
    auto control = MakeControl(type, width, height);
    // Counted before Add, so requests from controls placed earlier cannot satisfy the wait. On a
    // timeout the test is marked as failed, but the control is still returned.
    const size_t before = RequestCount();
    canvas->Add(control);
    EXPECT_TRUE(PumpUntil([&] { return RequestCount() > before; }));
    return control;
}

// Drains before testing pred, so pred sees the effect of UI jobs already queued. The short sleep
// gives the workers time to post more, and the steady clock keeps the deadline independent of
// changes to the system time.
bool AdControlTest::PumpUntil(const std::function<bool()>& pred)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        ui.Drain();
        if (pred())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A pass may post UI work that starts another pass, hence several rounds. The closing wait covers
// passes started by the last drain; UI jobs those post stay queued until the next one. Held delays
// are not fired.
void AdControlTest::Settle()
{
    for (int round = 0; round < 3; ++round) {
        workers.WaitIdle();
        ui.Drain();
    }
    workers.WaitIdle();
}

std::shared_ptr<promo::AdData> AdControlTest::InHouseAd(const std::string& image)
{
    auto data = std::make_shared<promo::AdData>();
    data->ResponseType = promo::ResponseType::StandardWPBanner;
    data->ImageUrl = image;
    data->ClickUrl = "https://click.example/c?id=1";
    return data;
}

size_t AdControlTest::RequestCount()
{
    std::lock_guard guard(lock);
    return requests.size();
}

// The receiver is copied out and called without the lock, because it may ask for another ad, and
// RequestAd takes the same mutex. An index past the recorded requests fails the test and calls
// nothing.
void AdControlTest::Answer(size_t index, const std::shared_ptr<promo::AdData>& data, bool success)
{
    promo::AdReceiver receiver;
    {
        std::lock_guard guard(lock);
        ASSERT_LT(index, requests.size());
        receiver = requests[index];
    }
    receiver(data, success);
}

std::vector<std::string> AdControlTest::Launched()
{
    std::lock_guard guard(lock);
    return launched;
}

std::vector<std::string> AdControlTest::Pinged()
{
    std::lock_guard guard(lock);
    return pinged;
}

// Colours are read as 0xRRGGBBAA, so 0xFF000080 is red at alpha 128. With an odd height the lower
// half gets the extra row: 5 rows split into 2 and 3. The result is empty if no surface can be
// made.
std::vector<uint8_t> TwoFramePng(int width, int height, uint32_t upperRgba, uint32_t lowerRgba)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return {};
    // Fills rows y0 up to, but not including, y1.
    auto fill = [&](int y0, int y1, uint32_t rgba) {
        SDL_Rect r{0, y0, width, y1 - y0};
        SDL_FillRect(surface, &r,
                     SDL_MapRGBA(surface->format, rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF));
    };
    fill(0, height / 2, upperRgba);
    fill(height / 2, height, lowerRgba);
    // The image goes through a file, and this folder object lives until the returned bytes have
    // been read back.
    testsupport::TempDir dir;
    const auto path = dir.Path() / "frames.png";
    IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace adtest
