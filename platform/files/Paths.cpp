/*
 * Picks the program's folders from environment variables, with the user database and the
 * executable's location as fallbacks. LocalFolder and TemporaryFolder go through XdgFolder, which
 * reads the environment and leaves the choice to XdgBaseFolder and HomeFolder, both working from
 * the values passed in. ContentRoot creates nothing and may return a path that does not exist.
 * Nothing is cached, so each call looks again.
 */
#include "platform/files/Paths.h"

#include "BuildConfig.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// The game's folder in an XDG base folder, made when missing.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    const char* home = std::getenv("HOME");
    // getenv gives null for an unset variable, which a std::string cannot be built from; unset and
    // empty thus count the same.
    const std::optional<std::filesystem::path> base =
        XdgBaseFolder(value ? value : "", home ? home : "", fallbackBelowHome);
    if (!base)
        throw std::runtime_error(std::string("no home folder for ") + variable +
                                 ": HOME is unset or empty and the user database has none");
    std::filesystem::path folder = *base / "velmora";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

} // namespace

std::optional<std::filesystem::path> HomeFolder(const std::string& homeVariable)
{
    if (!homeVariable.empty())
        return homeVariable;
    // The effective user's: the one whose rights the files are made with.
    std::vector<char> buffer(16384);
    // ERANGE means the buffer was too small: it doubles from 16384 bytes, at most six times, to 1
    // MiB, where ERANGE ends in nullopt.
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry gives error 0 and a null found, so both are checked.
        if (error != 0 || !found || !found->pw_dir || found->pw_dir[0] == '\0')
            return std::nullopt;
        // pw_dir points into buffer, so the path must copy it before returning.
        return std::filesystem::path(found->pw_dir);
    }
}

std::optional<std::filesystem::path> XdgBaseFolder(const std::string& value, const std::string& homeVariable,
                                                   const char* fallbackBelowHome)
{
    // An absolute value needs no home, so this comes before the lookup.
    if (value.starts_with('/'))
        return value;
    const std::optional<std::filesystem::path> home = HomeFolder(homeVariable);
    if (!home)
        return std::nullopt;
    return *home / fallbackBelowHome;
}

std::filesystem::path LocalFolder()
{
    return XdgFolder("XDG_DATA_HOME", XDG_DATA_BELOW_HOME);
}

std::filesystem::path TemporaryFolder()
{
    return XdgFolder("XDG_CACHE_HOME", XDG_CACHE_BELOW_HOME);
}

std::filesystem::path ContentRoot()
{
    const char* value = std::getenv("VELMORA_CONTENT_DIR");
    if (value != nullptr && value[0] != '\0') {
        return value;
    }
    // A build keeps it beside the program, an installation in its data folder.
    const std::filesystem::path beside = ExecutableFolder() / "Content";
    std::error_code ec;
    if (std::filesystem::is_directory(beside, ec)) {
        return beside;
    }
    // The ".." parts are folded as text, without resolving links.
    const std::filesystem::path installed =
        (ExecutableFolder() / config::INSTALLED_CONTENT_DIR).lexically_normal();
    if (std::filesystem::is_directory(installed, ec)) {
        return installed;
    }
    return beside;
}

} // namespace platform
