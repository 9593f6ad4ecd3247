// The game closed by SIGTERM while it downloads the images of thousands of
// offered promotions: every time it saves, stops its workers and exits 0. Under
// AddressSanitizer (the test build) a task left running into the program's
// static destruction would end it with a report instead.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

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
            testsupport::WaitFor([&] { return images.Journal().size() > imagesBefore || Reaped(child); });
        if (child.ended) {
            // Reaped already: its pid may belong to another process now.
            ADD_FAILURE() << "the game ended before it downloaded an image";
            continue;
        }
        EXPECT_TRUE(downloading) << "the game downloaded no image";
        kill(child.pid, SIGTERM);
        if (!testsupport::WaitFor([&] { return Reaped(child); })) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &child.status, 0);
            ADD_FAILURE() << "the game did not end after SIGTERM";
        }
        const std::string err = testsupport::ReadFile(dir.Path() / "stderr.txt");
        ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status) << "\n" << err;
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << err;
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "data" / "velmora" / "settingsE.dat"))
            << "the settings are saved before the workers stop";
    }
}

} // namespace
