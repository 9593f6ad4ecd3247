#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace testsupport {

// A fresh temporary folder, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

// The process's umask for a scope, so that the folders a test makes have the
// modes it means whatever umask the suite was started with.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t was;
};

// Path of a checked-in test fixture below tests/fixtures.
std::filesystem::path FixturePath(const std::string& relative);

// The build's generated Content/ folder.
std::filesystem::path ContentDir();

// True when the test binary was started with --update_expected.
bool UpdateExpected();

// How long a test waits for another thread or process at most: generous, since the
// suite runs on a loaded machine. A passing test never waits this long.
inline constexpr std::chrono::seconds WAIT_DEADLINE{60};
// The same for the heaviest work (an answer of thousands of offers, the game
// started afresh and working through one): a minute at four times the cores' load.
inline constexpr std::chrono::seconds LONG_WAIT_DEADLINE{180};

// Checks the condition until it holds or the deadline passes; true when it held.
// `step` runs between checks (a frame of the game, say); without one the caller's
// thread yields for a moment.
bool WaitFor(const std::function<bool()>& condition, const std::function<void()>& step = {},
             std::chrono::milliseconds deadline = WAIT_DEADLINE);

// Waits on `changed`, `held` locked, until the condition holds. A wait that
// reaches the deadline fails the calling test, saying what it waited for, and
// returns false: the threads of a race then go on, and the test ends.
template <class Condition>
bool WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& held, const std::string& what,
               Condition condition)
{
    if (changed.wait_for(held, WAIT_DEADLINE, std::move(condition)))
        return true;
    ADD_FAILURE() << "waited " << WAIT_DEADLINE.count() << " s in vain for " << what;
    return false;
}

// fork() once every other thread of the test sleeps in a wait (or after the
// wait deadline). The child is a copy of the calling thread alone: a lock that
// another thread held at that moment stays held in it for ever, and a thread
// just started holds the allocator's while it fills its cache, so a child that
// allocates could hang. Threads asleep in their waits hold none.
pid_t ForkWhenThreadsRest();

// Writes a mono 16-bit PCM WAV of the given length (a quiet square tone),
// creating its folder; throws std::runtime_error when it cannot. Returns path.
std::filesystem::path WriteWav(const std::filesystem::path& path, int milliseconds, int rate = 22050);

} // namespace testsupport

namespace platform {
class SdlGraphicsDevice;
}

namespace testsupport {

// The whole file as bytes in a string; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Compares the device's back buffer with tests/fixtures/golden/<name>.png within
// `tolerance` per channel. On a mismatch the actual image is written beside the
// fixture as <name>.actual.png; with UpdateExpected() the fixture is rewritten.
void ExpectMatchesGolden(platform::SdlGraphicsDevice& device, const std::string& name, int tolerance = 3);

} // namespace testsupport
