#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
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

// The start's preparation of the game's data and cache folders (`velmora`
// in the XDG data and cache folders), before anything loads from them, for a
// start that is not root's. Such a folder that stands in a folder of this
// user's own but that this user cannot write or search in (another user's,
// left by a start under sudo of an older version) is set aside as damaged,
// kept as it was, and a folder made in its place; the data folder's files
// this user can still read (the settings, their backup, the window's
// placement...) are copied into the new one with their permission bits.
// Anything else in a folder's place (a link, a file) is left as it is, and so
// is a folder in a folder that is not this user's. Gives what it did, a line
// a folder, for the log; none when there was nothing to do.
std::vector<std::string> PrepareStartFolders(const FolderVariables& variables);

} // namespace platform
