#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

// Whether a start may go on with the folders its environment gives it. Root
// on folders another user can change (sudo -E, or a sudo that keeps HOME)
// would leave files there their owner cannot change, and could be led by that
// user's links to root's own files: the game makes and opens its folders by
// path for the whole session, so a look at them once is only worth something
// where nobody but root can change afterwards what those paths lead to. Such
// a start is refused before it opens, makes, logs or loads anything.
namespace platform {

// The environment values the game's folders come from; empty where unset.
struct FolderVariables {
    std::string Home, DataHome, CacheHome, ConfigHome;
    static FolderVariables FromEnvironment();
};

// Why a start cannot go on.
struct StartProblem {
    enum class Kind {
        NoHome,         // HOME unset or empty, and the user database has no home
        RelativeHome,   // root with a relative HOME (Path)
        AnotherUsers,   // an entry on the way (Path) is Owner's
        Writable,       // a folder on the way (Path) others may write: its Group, or everyone
        MadeInWritable, // Path, missing, would be made in a folder others may write
        TooManyLinks,   // the way to Path goes through more links than the system follows
        NotLookedAt,    // Path could not be looked at
    };
    Kind What;
    std::filesystem::path Path;
    uid_t Owner = 0;
    gid_t Group = 0;
    bool ByEveryone = false; // Writable and MadeInWritable: others' write bit, not only the group's
};

// The problem of a start on these folders, none when it may go on. Any start
// needs a home (HOME or the user database's). A start as root (asRoot) also
// needs every entry on the way to HOME and to the game's folders (`velmora`
// in the XDG data, cache and config folders), and on the way through each
// link, to be root's, each folder writable by root alone or sticky with the
// next entry already there, and nothing to be made where others may write.
// Only looks (lstat, readlink), never makes; throws nothing but bad_alloc.
std::optional<StartProblem> ProblemOfAStart(const FolderVariables& variables, bool asRoot);

// The one line that refuses a start on the environment's folders (root's as
// the effective user is root), none for a start that may go on. Throws nothing.
std::optional<std::string> RefusalOfTheStart();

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
