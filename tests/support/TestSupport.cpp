/*
 * Gives tests their scratch folders, fixture paths, sample sounds, waits and image comparison. The
 * waits build on one polling loop: the fork helper passes it a check of the process's threads in
 * /proc and forks when that check holds or time runs out. The image comparison finds its files
 * through the fixture path and lets an environment variable decide between rewriting the expected
 * image and comparing with it. The umask is state of the whole process, so nested scopes must end
 * in reverse order.
 */
#include "support/TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace testsupport {

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("velmora-test-" + std::to_string(rd()));
        // create_directory returns false for a name already taken, so the loop draws another
        // number; other failures throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// umask returns the mask it replaces, which is the one the destructor puts back.
ScopedUmask::ScopedUmask(mode_t mask) : was(::umask(mask)) {}

ScopedUmask::~ScopedUmask()
{
    ::umask(was);
}

std::filesystem::path FixturePath(const std::string& relative)
{
    return std::filesystem::path(VELMORA_FIXTURE_DIR) / relative;
}

std::filesystem::path ContentDir()
{
    return std::filesystem::path(VELMORA_CONTENT_DIR);
}

bool UpdateExpected()
{
    const char* v = std::getenv("VELMORA_UPDATE_EXPECTED");
    // Only the exact value "1" counts; unset, empty or "true" all mean compare.
    return v != nullptr && std::string(v) == "1";
}

std::filesystem::path WriteWav(const std::filesystem::path& path, int milliseconds, int rate)
{
    const auto sampleRate = static_cast<uint32_t>(rate);
    // One second at 22050 Hz gives 22050 samples and 44100 data bytes. The product is taken in 32
    // bits before the division, which bounds the length.
    const uint32_t samples = sampleRate * static_cast<uint32_t>(milliseconds) / 1000;
    const uint32_t dataBytes = samples * 2;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            out.put(static_cast<char>(v >> shift));
    };
    auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    // The sign flips every 25 samples, so a period is 50 samples: 441 Hz at the default rate.
    for (uint32_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>((i / 25) % 2 ? 800 : -800));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

bool WaitFor(const std::function<bool()>& condition, const std::function<void()>& step,
             std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // One last check after the deadline, since the condition may have come true during the
        // final step or sleep.
        if (std::chrono::steady_clock::now() > until)
            return condition();
        if (step)
            step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// Whether every thread of this process but the caller sleeps: none runs, waits
// for the processor or sits in a disk wait, where it may hold a lock.
bool OtherThreadsSleep()
{
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return true;
    bool sleeping = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        // "." and ".." parse as 0 and are skipped along with the caller, which is running by
        // definition.
        if (tid <= 0 || tid == self)
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name, which may hold spaces and parentheses.
        const auto end = line.rfind(')');
        if (end == std::string::npos || end + 2 >= line.size())
            continue; // gone meanwhile
        // In "42 (a b) S 1" the last parenthesis is at 7 and the state, S, at 9.
        const char state = line[end + 2];
        if (state == 'R' || state == 'D') {
            sleeping = false;
            break;
        }
    }
    ::closedir(tasks);
    return sleeping;
}

} // namespace

pid_t ForkWhenThreadsRest()
{
    // Past the deadline the fork goes ahead: a child's own alarm still bounds it.
    WaitFor(OtherThreadsSleep);
    // Nothing may be started between the wait and this call, or the check no longer describes the
    // threads.
    return ::fork();
}

} // namespace testsupport

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"

namespace testsupport {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void ExpectMatchesGolden(platform::SdlGraphicsDevice& device, const std::string& name, int tolerance)
{
    auto expected = FixturePath("golden/" + name + ".png");
    auto actual = FixturePath("golden/" + name + ".actual.png");
    // Rewriting returns before any comparison, so such a run checks only that the image was saved.
    if (UpdateExpected()) {
        std::filesystem::create_directories(expected.parent_path());
        ASSERT_TRUE(device.SavePng(expected));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(expected))
        << expected << " is missing; run with VELMORA_UPDATE_EXPECTED=1";

    // The fixture, decoded by drawing it opaque onto a second surface of the same size.
    const int w = device.BackBufferWidth(), h = device.BackBufferHeight();
    platform::SdlGraphicsDevice reference(w, h);
    auto golden = reference.LoadTexture(expected);
    // The sizes must agree before the loop, which reads both surfaces at the same coordinates.
    ASSERT_EQ(golden->Width(), w);
    ASSERT_EQ(golden->Height(), h);
    platform::SpriteBatch copy(reference);
    reference.Clear(platform::Color::Black());
    copy.Begin(platform::SpriteSortMode::Deferred, platform::BlendState::Opaque, {},
               platform::Matrix::Identity());
    copy.Draw(*golden, platform::Vector2{}, platform::Color::White());
    copy.End();

    int bad = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t a = device.ReadPixel(x, y), b = reference.ReadPixel(x, y);
            // A pixel's difference is that of its worst channel: channels off by 1, 4 and 2 give
            // 4, which is bad at a tolerance of 3.
            int diff = 0;
            for (int s = 0; s < 32; s += 8)
                diff = std::max(diff, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
            worst = std::max(worst, diff);
            bad += diff > tolerance;
        }
    }
    if (bad > 0)
        device.SavePng(actual);
    else
        std::filesystem::remove(actual);
    // The actual image stays on disk only after a mismatch; a match removes the one left by an
    // earlier run.
    EXPECT_EQ(bad, 0) << bad << " pixels differ by more than " << tolerance << " (worst " << worst
                      << "); the actual image is " << actual;
}

} // namespace testsupport
