// The game started as root (sudo -E, or a sudo that keeps HOME) on a folder
// tree of another user's: one line on stderr names that user, the status is 1,
// and nothing in the tree has changed, not a name, an owner, a mode, a time or
// a byte. The real program runs, as a process of its own.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uid_t PLAYER = 1000;

// Everything lstat and the bytes say of each entry below root, root included.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    const auto describe = [&](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            entries[path.string()] = "gone";
            return;
        }
        std::string text = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " mode " +
                           std::to_string(st.st_mode) + " size " + std::to_string(st.st_size) + " mtime " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                           " ctime " + std::to_string(st.st_ctim.tv_sec) + "." +
                           std::to_string(st.st_ctim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            text += " -> " + fs::read_symlink(path).string();
        else if (S_ISREG(st.st_mode))
            text += " holds " + testsupport::ReadFile(path);
        entries[path.string()] = text;
    };
    describe(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        describe(it->path());
    return entries;
}

void Give(const fs::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), PLAYER, PLAYER), 0) << path;
}

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file) << bytes;
}

// How the line names the player: by name where the system has one.
std::string Who(uid_t uid)
{
    const struct passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : "uid " + std::to_string(uid);
}

struct Case {
    const char* Name;
    // Builds the tree in t: HOME is t/home, the XDG folders t/data, t/cache
    // and t/config where the case sets them (all root's until it gives them).
    std::function<void(const fs::path& t)> Place;
    bool XdgSet;
    const char* Named; // the folder the line names, relative to t
};

TEST(RootStart, OnAnotherUsersFoldersItIsRefusedAndTouchesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root";
    const auto playersGame = [](const fs::path& folder) {
        fs::create_directories(folder / "velmora");
        Write(folder / "velmora" / "settingsE.dat", "the player's settings");
        Write(folder / "velmora" / "DrovelLog.txt", "the player's log\n");
        for (const auto& e : fs::recursive_directory_iterator(folder))
            Give(e.path());
    };
    const Case cases[] = {
        {"HOME another user's",
         [&](const fs::path& t) {
             fs::create_directories(t / "home" / ".local" / "share");
             playersGame(t / "home" / ".local" / "share");
             playersGame(t / "home" / ".cache");
             for (const char* folder : {".local/share", ".local", ".cache", ""})
                 Give(t / "home" / folder);
         },
         false, "home"},
        {"only the cache folder another user's",
         [&](const fs::path& t) {
             playersGame(t / "cache");
             Give(t / "cache");
         },
         true, "cache"},
        {"a link of another user's on the way",
         [&](const fs::path& t) {
             fs::create_directories(t / "roots-data" / "velmora");
             Write(t / "roots-data" / "velmora" / "settingsE.dat", "root's settings");
             fs::remove_all(t / "data");
             fs::create_directory_symlink(t / "roots-data", t / "data");
             Give(t / "data");
         },
         true, "data"},
        {"the game's own folder another user's", [&](const fs::path& t) { playersGame(t / "data"); }, true,
         "data/velmora"},
    };
    const fs::path exe = VELMORA_GAME;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir, out;
        const fs::path t = fs::canonical(dir.Path());
        for (const char* folder : {"home", "data", "cache", "config"})
            fs::create_directories(t / folder);
        Write(t / "home" / ".viminfo", "root's editor history");
        ASSERT_EQ(::chmod((t / "home" / ".viminfo").c_str(), 0600), 0);
        c.Place(t);
        const std::map<std::string, std::string> before = Snapshot(t);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_") && !entry.starts_with("SDL_") &&
                !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
                !entry.starts_with("VELMORA_"))
                env.push_back(entry);
        }
        env.push_back("HOME=" + (t / "home").string());
        if (c.XdgSet)
            for (const auto& [variable, folder] : {std::pair{"XDG_DATA_HOME=", "data"},
                                                   {"XDG_CACHE_HOME=", "cache"},
                                                   {"XDG_CONFIG_HOME=", "config"}})
                env.push_back(variable + (t / folder).string());
        // Should the start go on, it runs on SDL's dummy drivers.
        env.push_back("SDL_VIDEODRIVER=dummy");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("VELMORA_CONTENT_DIR=" + testsupport::ContentDir().string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = exe.string();
        char* argv[] = {program.data(), nullptr};
        const fs::path err = out.Path() / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // A working folder outside the tree.
        posix_spawn_file_actions_addchdir_np(&actions, out.Path().c_str());
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        const bool ended = testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the game started";
        }
        const std::string said = testsupport::ReadFile(err);
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n"
                                                                            << said;
        // One line, naming the user, the folder and how to start instead.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(said.ends_with("\n")) << said;
        EXPECT_NE(said.find("folders of " + Who(PLAYER) + " (" + (t / c.Named).string() + ")"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("start the game as " + Who(PLAYER) + ", without sudo -E"), std::string::npos)
            << said;
        std::map<std::string, std::string> after = Snapshot(t);
        for (const auto& [path, was] : before) {
            EXPECT_EQ(after[path], was) << path;
            after.erase(path);
        }
        for (const auto& [path, made] : after)
            ADD_FAILURE() << "made " << path << ": " << made;
    }
}

} // namespace
