#pragma once
#include <filesystem>

// Where the program keeps its files. Each folder is created on demand; the
// environment variables let tests point them at a scratch directory.
namespace platform {

// $XDG_DATA_HOME/velmora (default ~/.local/share/velmora): settings and saved game.
std::filesystem::path LocalFolder();

// $XDG_CACHE_HOME/velmora (default ~/.cache/velmora): caches that may be lost.
std::filesystem::path TemporaryFolder();

// $VELMORA_CONTENT_DIR when set, else <directory of the executable>/Content,
// else the installed content (<prefix>/share/velmora/Content).
std::filesystem::path ContentRoot();

} // namespace platform
