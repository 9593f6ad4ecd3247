#include "platform/files/Paths.h"

#include "BuildConfig.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The game's folder in an XDG base folder, made when missing.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    const char* home = std::getenv("HOME");
    std::filesystem::path folder =
        XdgBaseFolder(value ? value : "", home ? home : "", fallbackBelowHome) / "velmora";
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

std::filesystem::path XdgBaseFolder(const std::string& value, const std::string& home,
                                    const char* fallbackBelowHome)
{
    if (value.starts_with('/'))
        return value;
    return (home.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(home)) /
           fallbackBelowHome;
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
    const std::filesystem::path installed =
        (ExecutableFolder() / config::INSTALLED_CONTENT_DIR).lexically_normal();
    if (std::filesystem::is_directory(installed, ec)) {
        return installed;
    }
    return beside;
}

} // namespace platform
