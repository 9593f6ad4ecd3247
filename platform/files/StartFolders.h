#pragma once
#include <filesystem>
#include <optional>
#include <string>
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

} // namespace platform
