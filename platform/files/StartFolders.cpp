#include "platform/files/StartFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/Folder.h"
#include "platform/files/Paths.h"
#include "platform/system/Log.h"

namespace platform {
namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first of path's folders, from the top, that is not self's; stops at
// the first that does not exist.
std::optional<OwnedFolder> OthersOnTheWay(const std::filesystem::path& path, uid_t self,
                                          std::filesystem::path* deepest)
{
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : path) {
        prefix /= part;
        struct stat st {};
        if (::lstat(prefix.c_str(), &st) != 0)
            break;
        if (st.st_uid != self)
            return OwnedFolder{prefix, st.st_uid};
        if (deepest)
            *deepest = prefix;
    }
    return std::nullopt;
}

// The path's own folders, and those that the links on its way lead through.
std::optional<OwnedFolder> OthersFor(const std::filesystem::path& path, uid_t self)
{
    std::filesystem::path deepest;
    if (auto found = OthersOnTheWay(path, self, &deepest))
        return found;
    if (deepest.empty())
        return std::nullopt;
    char* resolved = ::realpath(deepest.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    const std::filesystem::path real(resolved);
    std::free(resolved);
    return OthersOnTheWay(real, self, nullptr);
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
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        found->pw_name[0] != '\0')
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

} // namespace

FolderVariables FolderVariables::FromEnvironment()
{
    return {Variable("HOME"), Variable("XDG_DATA_HOME"), Variable("XDG_CACHE_HOME"),
            Variable("XDG_CONFIG_HOME")};
}

std::optional<OwnedFolder> AnotherUsersFolder(const FolderVariables& variables, uid_t self)
{
    std::vector<std::filesystem::path> paths;
    if (!variables.Home.empty())
        paths.emplace_back(variables.Home);
    paths.push_back(XdgBaseFolder(variables.DataHome, variables.Home, XDG_DATA_BELOW_HOME) / "velmora");
    paths.push_back(XdgBaseFolder(variables.CacheHome, variables.Home, XDG_CACHE_BELOW_HOME) / "velmora");
    paths.push_back(XdgBaseFolder(variables.ConfigHome, variables.Home, XDG_CONFIG_BELOW_HOME) / "velmora");
    for (const std::filesystem::path& path : paths)
        if (auto found = OthersFor(path, self))
            return found;
    return std::nullopt;
}

std::optional<std::string> RefusalOfARootStart()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const std::optional<OwnedFolder> found = AnotherUsersFolder(FolderVariables::FromEnvironment(), 0);
    if (!found)
        return std::nullopt;
    const std::string who = UserName(found->Owner);
    return "velmora: will not start as root on folders of " + who + " (" + found->Path.string() +
           "); start the game as " + who + ", without sudo -E";
}

std::vector<std::string> PrepareStartFolders(const FolderVariables& variables)
{
    // Root's start is refused on another user's folders, and its own are its own.
    if (::geteuid() == 0)
        return {};
    std::vector<std::string> lines;
    const std::pair<std::filesystem::path, bool> folders[] = {
        {XdgBaseFolder(variables.DataHome, variables.Home, XDG_DATA_BELOW_HOME) / "velmora", true},
        // Caches are made again.
        {XdgBaseFolder(variables.CacheHome, variables.Home, XDG_CACHE_BELOW_HOME) / "velmora", false}};
    for (const auto& [path, copyFiles] : folders)
        if (std::string line = PrepareFolder(path, copyFiles); !line.empty())
            lines.push_back(std::move(line));
    return lines;
}

} // namespace platform
