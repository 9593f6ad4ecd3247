#include "platform/files/StartFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files/Paths.h"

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

} // namespace platform
