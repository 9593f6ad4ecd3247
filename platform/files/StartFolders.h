#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Whose folders a start would use. Root on another user's folders (sudo -E,
// or a sudo that keeps HOME) would leave files there their owner cannot
// change, and could be led by that user's links to root's own files, so such
// a start is refused before it opens, makes, logs or loads anything.
namespace platform {

// The environment values the game's folders come from; empty where unset.
struct FolderVariables {
    std::string Home, DataHome, CacheHome, ConfigHome;
    static FolderVariables FromEnvironment();
};

struct OwnedFolder {
    std::filesystem::path Path;
    uid_t Owner = 0;
};

// The first folder on the way to HOME and to the game's own folders
// (`velmora` in the XDG data, cache and config folders) that exists and
// belongs to another user than `self`, a link of theirs included; none when
// every one is self's. Only looks (lstat, no link followed but the ones the
// path goes through, whose own folders are looked at too), never makes.
std::optional<OwnedFolder> AnotherUsersFolder(const FolderVariables& variables, uid_t self);

// For a start whose effective user is root on another user's folders: the
// one line that refuses it, naming that user; none for any other start.
std::optional<std::string> RefusalOfARootStart();

} // namespace platform
