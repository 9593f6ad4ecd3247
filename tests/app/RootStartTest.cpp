// The game started as root (sudo -E, or a sudo that keeps HOME) where another
// user could change what its paths lead to: one line on stderr says why, the
// status is 1, and nothing in the tree has changed, not a name, an owner, a
// mode, a time or a byte. Where nobody else can, it plays. The real program
// runs, as a process of its own.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
// A user the user database does not know, so has no home for.
constexpr uid_t STRANGER = 54321;

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer's runtime makes and removes a file of its own in
// TMPDIR before main: that folder's times and that file tell nothing of
// the game.
constexpr bool RUNTIME_WRITES_IN_TMPDIR = true;
#else
constexpr bool RUNTIME_WRITES_IN_TMPDIR = false;
#endif

// Everything lstat and the bytes say of each entry below root, root included;
// untimed's own times, and the runtime's file in it, are left out.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& untimed = {})
{
    std::map<std::string, std::string> entries;
    const auto describe = [&](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            entries[path.string()] = "gone";
            return;
        }
        std::string text = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " mode " +
                           std::to_string(st.st_mode) + " size " + std::to_string(st.st_size);
        if (path != untimed)
            text += " mtime " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    " ctime " + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            text += " -> " + fs::read_symlink(path).string();
        else if (S_ISREG(st.st_mode))
            text += " holds " + testsupport::ReadFile(path);
        entries[path.string()] = text;
    };
    describe(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (untimed.empty() || it->path().parent_path() != untimed ||
            !it->path().filename().string().starts_with("tsan."))
            describe(it->path());
    return entries;
}

void Give(const fs::path& path, uid_t to = PLAYER)
{
    ASSERT_EQ(::lchown(path.c_str(), to, to), 0) << path;
}

void Mode(const fs::path& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file) << bytes;
}

// How the line names the player and the player's group: by name where the
// system has one.
std::string Who(uid_t uid)
{
    const struct passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : "uid " + std::to_string(uid);
}

std::string Group(gid_t gid)
{
    const struct group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : "gid " + std::to_string(gid);
}

// The line with $t for the tree, $p for the player and $g for the player's group.
std::string Expand(std::string line, const fs::path& t)
{
    for (const auto& [mark, value] :
         {std::pair{std::string("$t"), t.string()}, {"$p", Who(PLAYER)}, {"$g", Group(PLAYER)}})
        for (std::size_t at = line.find(mark); at != std::string::npos;
             at = line.find(mark, at + value.size()))
            line.replace(at, mark.size(), value);
    return line;
}

// The variables the folders come from; an erased one is unset.
using Environment = std::map<std::string, std::string>;

void Defaults(Environment& env, const fs::path& t)
{
    env["HOME"] = (t / "home").string();
}

void XdgSet(Environment& env, const fs::path& t)
{
    Defaults(env, t);
    env["XDG_DATA_HOME"] = (t / "data").string();
    env["XDG_CACHE_HOME"] = (t / "cache").string();
    env["XDG_CONFIG_HOME"] = (t / "config").string();
}

using FolderValues = std::function<void(Environment& env, const fs::path& t)>;

// XdgSet, with one variable at another folder below t.
FolderValues XdgSetWith(const char* variable, const char* folder)
{
    return [=](Environment& env, const fs::path& t) {
        XdgSet(env, t);
        env[variable] = (t / folder).string();
    };
}

struct Case {
    const char* Name;
    // Builds the tree in t: t/home, t/data, t/cache and t/config are there,
    // root's 0755, until the case changes them.
    std::function<void(const fs::path& t)> Place;
    FolderValues Folders;
    std::string Said;                    // the whole line; empty where the game plays
    const char* WorkingFolder = nullptr; // relative to t; else outside the tree
    uid_t As = 0;
};

constexpr const char* INSTEAD = "; start the game as the player, without sudo -E";

struct Started {
    pid_t Pid = -1;
    fs::path Err;
};

// The game as its own process: stderr into a file, the given user and
// working folder.
Started Start(const Environment& folders, const fs::path& workingFolder, const fs::path& out, uid_t as)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_") && !entry.starts_with("SDL_") &&
            !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("VELMORA_") && !entry.starts_with("TMPDIR="))
            env.push_back(entry);
    }
    for (const auto& [variable, value] : folders)
        env.push_back(variable + "=" + value);
    // Should the start go on, it runs on SDL's dummy drivers.
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("VELMORA_CONTENT_DIR=" + testsupport::ContentDir().string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VELMORA_GAME;
    char* argv[] = {program.data(), nullptr};
    Started started{-1, out / "stderr.txt"};
    const int err = ::open(started.Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_GE(err, 0);
    EXPECT_GE(null, 0);
    started.Pid = testsupport::ForkWhenThreadsRest();
    if (started.Pid == 0) {
        // Only what is safe between fork and exec.
        const bool ready = ::dup2(err, STDERR_FILENO) >= 0 && ::dup2(null, STDOUT_FILENO) >= 0 &&
                           ::chdir(workingFolder.c_str()) == 0 &&
                           (as == 0 || (::setgroups(0, nullptr) == 0 && ::setresgid(as, as, as) == 0 &&
                                        ::setresuid(as, as, as) == 0));
        if (ready)
            ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    EXPECT_GT(started.Pid, 0);
    ::close(err);
    ::close(null);
    return started;
}

TEST(RootStart, WhereAnotherUserCouldChangeWhatItsPathsLeadToItIsRefusedAndTouchesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root";
    // Folders writable by root alone unless a case says otherwise.
    const testsupport::ScopedUmask umask(022);
    const auto playersGame = [](const fs::path& folder) {
        fs::create_directories(folder / "velmora");
        Write(folder / "velmora" / "settingsE.dat", "the player's settings");
        Write(folder / "velmora" / "DrovelLog.txt", "the player's log\n");
        for (const auto& e : fs::recursive_directory_iterator(folder))
            Give(e.path());
    };
    const auto sticky = [](const fs::path& folder) {
        fs::create_directories(folder);
        Mode(folder, 01777);
    };
    const auto everyones = [](const fs::path& folder) {
        fs::create_directories(folder);
        Mode(folder, 0777);
    };
    const std::string refused = "velmora: will not start as root ";
    const auto ofPlayer = [&](const char* folder) {
        return refused + "on folders of $p ($t/" + folder + "); start the game as $p, without sudo -E";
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
         Defaults, ofPlayer("home")},
        {"only the cache folder another user's",
         [&](const fs::path& t) {
             playersGame(t / "cache");
             Give(t / "cache");
         },
         XdgSet, ofPlayer("cache")},
        {"a link of another user's on the way",
         [&](const fs::path& t) {
             fs::create_directories(t / "roots-data" / "velmora");
             Write(t / "roots-data" / "velmora" / "settingsE.dat", "root's settings");
             fs::remove_all(t / "data");
             fs::create_directory_symlink(t / "roots-data", t / "data");
             Give(t / "data");
         },
         XdgSet, ofPlayer("data")},
        {"the game's own folder another user's", [&](const fs::path& t) { playersGame(t / "data"); }, XdgSet,
         ofPlayer("data/velmora")},
        {"only the config folder another user's", [&](const fs::path& t) { Give(t / "config"); }, XdgSet,
         ofPlayer("config")},
        // The player could move root's data folder aside and put a link in its place.
        {"a root folder on the way that the player's group may write",
         [&](const fs::path& t) {
             fs::create_directories(t / "shared" / "data" / "velmora");
             Write(t / "shared" / "data" / "velmora" / "settingsE.dat", "root's settings");
             ASSERT_EQ(::chown((t / "shared").c_str(), 0, PLAYER), 0);
             Mode(t / "shared", 0775);
         },
         XdgSetWith("XDG_DATA_HOME", "shared/data"),
         refused + "on a folder group $g may write ($t/shared)" + INSTEAD},
        {"a root folder on the way that every user may write, not sticky",
         [&](const fs::path& t) {
             everyones(t / "open");
             fs::create_directories(t / "open" / "cache" / "velmora");
         },
         XdgSetWith("XDG_CACHE_HOME", "open/cache"),
         refused + "on a folder every user may write ($t/open)" + INSTEAD},
        // The player could make it first, between the look and the game's mkdir.
        {"the game's folder missing in a sticky folder every user may write",
         [&](const fs::path& t) { sticky(t / "sticky"); }, XdgSetWith("XDG_DATA_HOME", "sticky"),
         refused + "where it would make a folder in one every user may write ($t/sticky/velmora)" + INSTEAD},
        {"root's link in a sticky folder, its target below a folder every user may write",
         [&](const fs::path& t) {
             sticky(t / "sticky");
             everyones(t / "open");
             fs::create_directories(t / "open" / "data" / "velmora");
             fs::create_directory_symlink(t / "open" / "data", t / "sticky" / "data");
         },
         XdgSetWith("XDG_DATA_HOME", "sticky/data"),
         refused + "on a folder every user may write ($t/open)" + INSTEAD},
        // Below the working folder, which is the player's.
        {"a relative HOME",
         [&](const fs::path& t) {
             fs::create_directories(t / "work");
             Give(t / "work");
         },
         [](Environment& env, const fs::path&) { env["HOME"] = "hx"; },
         refused + "with a relative HOME (hx)" + INSTEAD, "work"},
        // The home is the user database's (root's own), so the cache folder is
        // what is found; the temporary folder is no home.
        {"HOME unset, TMPDIR not a folder",
         [&](const fs::path& t) {
             Write(t / "not-a-folder", "a file");
             Give(t / "cache");
         },
         [](Environment& env, const fs::path& t) {
             env.erase("HOME");
             env["TMPDIR"] = (t / "not-a-folder").string();
             env["XDG_CACHE_HOME"] = (t / "cache").string();
         },
         ofPlayer("cache")},
        {"HOME empty, TMPDIR the player's",
         [&](const fs::path& t) {
             fs::create_directories(t / "tmp");
             Give(t / "tmp");
             Give(t / "cache");
         },
         [](Environment& env, const fs::path& t) {
             env["HOME"] = "";
             env["TMPDIR"] = (t / "tmp").string();
             env["XDG_CACHE_HOME"] = (t / "cache").string();
         },
         ofPlayer("cache")},
        {"HOME unset for a user the database has no home for",
         [&](const fs::path& t) {
             fs::create_directories(t / "tmp");
             Give(t / "tmp", STRANGER);
         },
         [](Environment& env, const fs::path& t) {
             env.erase("HOME");
             env["TMPDIR"] = (t / "tmp").string();
         },
         "velmora: no home folder: HOME is unset or empty and the user database has none for uid " +
             std::to_string(STRANGER) + "; set HOME to start the game",
         nullptr, STRANGER},
        {"root's own folders, 0755 and 0700",
         [&](const fs::path& t) {
             Mode(t / "home", 0700);
             Mode(t / "data", 0700);
         },
         XdgSet, ""},
        {"a sticky folder every user may write whose next entry is there and root's",
         [&](const fs::path& t) {
             sticky(t / "sticky");
             fs::create_directories(t / "sticky" / "velmora");
         },
         XdgSetWith("XDG_DATA_HOME", "sticky"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.As != 0 && ::getpwuid(c.As)) {
            ADD_FAILURE() << "uid " << c.As << " is known to this system: pick another";
            continue;
        }
        testsupport::TempDir dir, out;
        const fs::path t = fs::canonical(dir.Path());
        Mode(t, 0755);
        for (const char* folder : {"home", "data", "cache", "config"}) {
            fs::create_directories(t / folder);
            Mode(t / folder, 0755);
        }
        Write(t / "home" / ".viminfo", "root's editor history");
        Mode(t / "home" / ".viminfo", 0600);
        c.Place(t);
        Environment folders;
        c.Folders(folders, t);
        const fs::path untimed =
            RUNTIME_WRITES_IN_TMPDIR && folders.count("TMPDIR") ? fs::path(folders["TMPDIR"]) : fs::path();
        const std::map<std::string, std::string> before = Snapshot(t, untimed);

        const Started game =
            Start(folders, c.WorkingFolder ? t / c.WorkingFolder : out.Path(), out.Path(), c.As);
        if (game.Pid <= 0)
            continue;
        int status = 0;
        bool ended = false;
        // The log's line of the window it opened: the game is past its start's look.
        const auto playing = [&] {
            return testsupport::ReadFile(game.Err).find("window renderer:") != std::string::npos;
        };
        testsupport::WaitFor([&] {
            ended = ::waitpid(game.Pid, &status, WNOHANG) == game.Pid;
            return ended || playing() || (!c.Said.empty() && Snapshot(t, untimed) != before);
        });
        if (!ended) {
            ::kill(game.Pid, SIGKILL);
            ::waitpid(game.Pid, &status, 0);
        }
        const std::string said = testsupport::ReadFile(game.Err);
        if (c.Said.empty()) {
            EXPECT_FALSE(ended) << "status " << status << "\n" << said;
            EXPECT_TRUE(playing()) << said;
            continue;
        }
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << (ended ? "status " + std::to_string(status) : "the game started") << "\n"
            << said;
        EXPECT_EQ(said, Expand(c.Said, t) + "\n");
        std::map<std::string, std::string> after = Snapshot(t, untimed);
        for (const auto& [path, was] : before) {
            EXPECT_EQ(after[path], was) << path;
            after.erase(path);
        }
        for (const auto& [path, made] : after)
            ADD_FAILURE() << "made " << path << ": " << made;
    }
}

} // namespace
