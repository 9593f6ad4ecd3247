#include "platform/files/StartFolders.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/Folder.h"
#include "platform/files/Paths.h"
#include "platform/system/Log.h"

namespace platform {
namespace {

using Kind = StartProblem::Kind;

// As many links as the kernel follows on one path.
constexpr int MAX_LINKS = 40;

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool WritableByOthers(const struct stat& folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

StartProblem Writable(Kind what, const std::filesystem::path& path, const struct stat& folder)
{
    return {what, path, 0, folder.st_gid, (folder.st_mode & S_IWOTH) != 0};
}

// Walks the absolute path as the kernel resolves it, from "/", each link's
// target in the link's place, and gives the first entry on the way that
// another user could change or lead elsewhere once it has been looked at.
std::optional<StartProblem> ProblemOnTheWay(const std::filesystem::path& path)
{
    const std::filesystem::path below = path.relative_path();
    std::deque<std::filesystem::path> rest(below.begin(), below.end());
    std::filesystem::path at = "/";
    struct stat here {};
    if (::lstat("/", &here) != 0)
        return StartProblem{Kind::NotLookedAt, at};
    if (here.st_uid != 0)
        return StartProblem{Kind::AnotherUsers, at, here.st_uid};
    int links = 0;
    while (!rest.empty()) {
        const std::filesystem::path name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // at has no link in it, so its parent is what ".." leads to.
            at = at.parent_path();
            if (::lstat(at.c_str(), &here) != 0)
                return StartProblem{Kind::NotLookedAt, at};
            continue;
        }
        // Whoever may write a folder may put another entry in the next one's
        // place; the sticky bit stops that for an entry that is there already.
        const bool sticky = (here.st_mode & S_ISVTX) != 0;
        if (WritableByOthers(here) && !sticky)
            return Writable(Kind::Writable, at, here);
        const std::filesystem::path next = at / name;
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0) {
            if (errno != ENOENT)
                return StartProblem{Kind::NotLookedAt, next};
            // The game would make it, and all below it, as root.
            if (WritableByOthers(here))
                return Writable(Kind::MadeInWritable, next, here);
            at = next;
            here = {};
            here.st_mode = S_IFDIR | 0755;
            continue;
        }
        if (entry.st_uid != 0)
            return StartProblem{Kind::AnotherUsers, next, entry.st_uid};
        if (S_ISLNK(entry.st_mode)) {
            if (++links > MAX_LINKS)
                return StartProblem{Kind::TooManyLinks, path};
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::read_symlink(next, ec);
            if (ec)
                return StartProblem{Kind::NotLookedAt, next};
            const std::filesystem::path inside = target.relative_path();
            rest.insert(rest.begin(), inside.begin(), inside.end());
            if (target.is_absolute()) {
                at = "/";
                if (::lstat("/", &here) != 0)
                    return StartProblem{Kind::NotLookedAt, at};
            }
            continue;
        }
        // A file ends the way: nothing can be made through it.
        if (!S_ISDIR(entry.st_mode))
            return std::nullopt;
        at = next;
        here = entry;
    }
    // The game makes its entries in the last folder.
    if (WritableByOthers(here))
        return Writable(Kind::Writable, at, here);
    return std::nullopt;
}

// Looks a name up with a buffer that grows while the entry does not fit.
template <class Lookup> std::string NameOf(Lookup lookup, const std::string& otherwise)
{
    std::vector<char> buffer(16384);
    for (;;) {
        const char* name = nullptr;
        const int error = lookup(buffer, name);
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && name && name[0] != '\0' ? std::string(name) : otherwise;
    }
}

// What a start copies of a data folder set aside: its top-level regular
// files, each no larger than a log or the settings can grow; a folder
// damaged on purpose stops the copy there.
constexpr std::size_t MAX_COPIED_ENTRIES = 1024;
constexpr std::size_t MAX_COPIED_BYTES = std::size_t{16} << 20;

std::string ErrorText(int error)
{
    return std::strerror(error);
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + LoggableText(name, 64);
    return text;
}

// Copies what this user can read of the folder set aside into the one made
// in its place; says what came and what stayed behind.
std::string CopyReadableFiles(const std::filesystem::path& aside, const Folder& made)
{
    const Folder old = Folder::Open(aside, false);
    if (!old)
        return "; its files cannot be read (" + ErrorText(errno) +
               "), so the game starts without them (they stay in " + aside.filename().string() + ")";
    std::vector<std::string> copied, left;
    std::size_t looked = 0;
    old.ForEachName([&](const std::string& name) {
        // Temporaries of killed saves are no one's data; folders and links stay aside.
        if (old.KindOf(name) != Folder::Kind::Regular ||
            AtomicFile::TemporaryStateOf(name) != AtomicFile::TemporaryState::NotTemporary)
            return ++looked < MAX_COPIED_ENTRIES;
        try {
            const AtomicFile::ReadStatus read =
                AtomicFile::CopyIn(old.Fd(), made.Fd(), name, MAX_COPIED_BYTES);
            (read == AtomicFile::ReadStatus::Ok ? copied : left).push_back(name);
        } catch (const std::exception&) {
            left.push_back(name);
        }
        return ++looked < MAX_COPIED_ENTRIES;
    });
    ::fsync(made.Fd());
    std::string said = copied.empty() ? "; it held no file to copy" : "; copied " + Listed(copied);
    if (!left.empty())
        said += "; not copied (cannot be read or written): " + Listed(left);
    return said;
}

// One of the game's folders: set aside and made again where this user
// cannot change it; what was done, or empty.
std::string PrepareFolder(const std::filesystem::path& path, bool copyFiles)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    const int error = errno;
    // A read-only file system takes no new folder either.
    if (error == EROFS)
        return {};
    const std::string found = path.string() + " is not this user's to change (" + ErrorText(error) + ")";
    if (!Folder::StandsInOwnFolder(path))
        return found + " and stands in a folder of another user's: left as it is";
    const std::filesystem::path aside = AtomicFile::SetAside(path, "damaged");
    if (aside.empty())
        return found + " and cannot be set aside (" + ErrorText(errno) + "): left as it is";
    const Folder made = Folder::Open(path, true);
    if (!made)
        return found + ": set aside as " + aside.filename().string() + ", and no folder can be made (" +
               ErrorText(errno) + ")";
    return found + ": set aside as " + aside.filename().string() + " and a folder made" +
           (copyFiles ? CopyReadableFiles(aside, made) : std::string());
}

std::string UserName(uid_t uid)
{
    return NameOf(
        [uid](std::vector<char>& buffer, const char*& name) {
            struct passwd entry {};
            struct passwd* found = nullptr;
            const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
            name = found ? found->pw_name : nullptr;
            return error;
        },
        "uid " + std::to_string(uid));
}

std::string GroupName(gid_t gid)
{
    return NameOf(
        [gid](std::vector<char>& buffer, const char*& name) {
            struct group entry {};
            struct group* found = nullptr;
            const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
            name = found ? found->gr_name : nullptr;
            return error;
        },
        "gid " + std::to_string(gid));
}

std::string Line(const StartProblem& problem)
{
    const std::string where = " (" + problem.Path.string() + ")";
    const std::string instead = "; start the game as the player, without sudo -E";
    const std::string writers =
        problem.ByEveryone ? "every user may write" : "group " + GroupName(problem.Group) + " may write";
    const std::string refused = "velmora: will not start as root ";
    switch (problem.What) {
    case Kind::NoHome:
        return "velmora: no home folder: HOME is unset or empty and the user database has none for " +
               UserName(::geteuid()) + "; set HOME to start the game";
    case Kind::RelativeHome:
        return refused + "with a relative HOME" + where + instead;
    case Kind::AnotherUsers: {
        const std::string who = UserName(problem.Owner);
        return refused + "on folders of " + who + where + "; start the game as " + who + ", without sudo -E";
    }
    case Kind::Writable:
        return refused + "on a folder " + writers + where + instead;
    case Kind::MadeInWritable:
        return refused + "where it would make a folder in one " + writers + where + instead;
    case Kind::TooManyLinks:
        return refused + "on a way of too many links" + where + instead;
    case Kind::NotLookedAt:
        break;
    }
    return refused + "on a folder it cannot look at" + where + instead;
}

} // namespace

FolderVariables FolderVariables::FromEnvironment()
{
    return {Variable("HOME"), Variable("XDG_DATA_HOME"), Variable("XDG_CACHE_HOME"),
            Variable("XDG_CONFIG_HOME")};
}

std::optional<StartProblem> ProblemOfAStart(const FolderVariables& variables, bool asRoot)
{
    const std::optional<std::filesystem::path> home = HomeFolder(variables.Home);
    if (!home)
        return StartProblem{Kind::NoHome, {}};
    if (!asRoot)
        return std::nullopt;
    if (!home->is_absolute())
        return StartProblem{Kind::RelativeHome, *home};
    std::vector<std::filesystem::path> paths{*home};
    for (const auto& [value, below] : {std::pair{&variables.DataHome, XDG_DATA_BELOW_HOME},
                                       {&variables.CacheHome, XDG_CACHE_BELOW_HOME},
                                       {&variables.ConfigHome, XDG_CONFIG_BELOW_HOME}})
        if (const std::optional<std::filesystem::path> base = XdgBaseFolder(*value, variables.Home, below))
            paths.push_back(*base / "velmora");
    for (const std::filesystem::path& path : paths)
        if (auto problem = ProblemOnTheWay(path))
            return problem;
    return std::nullopt;
}

std::optional<std::string> RefusalOfTheStart()
{
    try {
        if (const auto problem = ProblemOfAStart(FolderVariables::FromEnvironment(), ::geteuid() == 0))
            return Line(*problem);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("velmora: cannot look at the start's folders: ") + e.what();
    } catch (...) {
        return std::string("velmora: cannot look at the start's folders");
    }
}

std::vector<std::string> PrepareStartFolders(const FolderVariables& variables)
{
    // Root's start is refused on another user's folders, and its own are its own.
    if (::geteuid() == 0)
        return {};
    std::vector<std::string> lines;
    const std::pair<std::optional<std::filesystem::path>, bool> folders[] = {
        {XdgBaseFolder(variables.DataHome, variables.Home, XDG_DATA_BELOW_HOME), true},
        // Caches are made again.
        {XdgBaseFolder(variables.CacheHome, variables.Home, XDG_CACHE_BELOW_HOME), false}};
    for (const auto& [base, copyFiles] : folders)
        if (base)
            if (std::string line = PrepareFolder(*base / "velmora", copyFiles); !line.empty())
                lines.push_back(std::move(line));
    return lines;
}

} // namespace platform
