#pragma once
#include <filesystem>
#include <optional>
#include <string>

// Where the program keeps its files. Each folder is created on demand; the
// environment variables let tests point them at a scratch directory.
namespace platform {

// $XDG_DATA_HOME/velmora (default ~/.local/share/velmora): settings and saved game.
// Both folders throw std::runtime_error when they would need a home and there
// is none (a start without one is refused before it gets here).
std::filesystem::path LocalFolder();

// $XDG_CACHE_HOME/velmora (default ~/.cache/velmora): caches that may be lost.
std::filesystem::path TemporaryFolder();

// $VELMORA_CONTENT_DIR when set, else <directory of the executable>/Content,
// else the installed content (<prefix>/share/velmora/Content).
std::filesystem::path ContentRoot();

// Where each XDG base folder is below HOME when its variable is unset.
inline constexpr const char* XDG_DATA_BELOW_HOME = ".local/share";
inline constexpr const char* XDG_CACHE_BELOW_HOME = ".cache";
inline constexpr const char* XDG_CONFIG_BELOW_HOME = ".config";

// The home folder: HOME's value when it is set and not empty, else the home
// the user database gives the effective user; none when it gives none. Never
// the temporary folder, which every user shares.
std::optional<std::filesystem::path> HomeFolder(const std::string& homeVariable);

// An XDG base folder from its variable's value: the value when it is an
// absolute path (the XDG rules say to ignore relative ones), else
// fallbackBelowHome below HomeFolder(homeVariable); none without a home.
std::optional<std::filesystem::path> XdgBaseFolder(const std::string& value, const std::string& homeVariable,
                                                   const char* fallbackBelowHome);

} // namespace platform
