#include "platform/files/Paths.h"

#include "BuildConfig.h"
#include "platform/system/FolderOwner.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

std::filesystem::path HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    return std::filesystem::temp_directory_path();
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say to ignore relative ones), else the fallback below $HOME.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    std::filesystem::path base;
    if (value != nullptr && value[0] == '/') {
        base = value;
    } else {
        base = HomeFolder() / fallbackBelowHome;
    }
    std::filesystem::path folder = base / "velmora";
    MakeFoldersOfOwner(folder);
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

std::filesystem::path LocalFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path TemporaryFolder()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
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
    const std::filesystem::path installed =
        (ExecutableFolder() / config::INSTALLED_CONTENT_DIR).lexically_normal();
    if (std::filesystem::is_directory(installed, ec)) {
        return installed;
    }
    return beside;
}

} // namespace platform
