#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Files that survive a crash or power cut mid-write: a file is written whole
// beside the old one, flushed, renamed over it, and the folder is flushed, so
// the path always names either the old or the new complete file.
class AtomicFile {
public:
    enum class ReadStatus { Ok, Missing, TooLarge, Failed };
    struct ReadResult {
        ReadStatus Status = ReadStatus::Failed;
        std::string Bytes;
    };

    // Hex digits of the random part of a temporary's name.
    static constexpr std::size_t TEMPORARY_TAG_DIGITS = 8;
    // The longest target name every Write can store, a name holding 255 bytes:
    // the longest temporary name, the backup's, adds ".bak", ".tmp-", a
    // process id of up to 10 digits, "-" and the random part.
    static constexpr std::size_t MAX_TARGET_NAME_BYTES = 255 - 4 - 5 - 10 - 1 - TEMPORARY_TAG_DIGITS;

    // What a write does first in its folder about the stale temporaries of
    // its target and of the target's backup: OnceASession removes them at the
    // target's first write in that folder this session, StaleTemporaries at
    // every write, None leaves that to a clean the caller runs itself. Either
    // clean is bounded (it looks at only so many entries of the folder and
    // removes only so many, leaving the rest to a later session) and ends
    // once cleaning stops.
    enum class Clean { OnceASession, StaleTemporaries, None };

    // The quit: every clean of temporaries in progress ends at its next entry
    // and later ones (the quit's own saves') do nothing. False lets them run again.
    static void StopCleaning(bool stopped = true);
    // The once-a-session clean of target's temporaries that its first write
    // runs, for a file only the quit saves.
    static void CleanOnceASession(const std::filesystem::path& target);
    // The same for a file WriteFollowingLink saves: beside the target and,
    // for a link such a save follows, beside the file it leads to.
    static void CleanOnceASessionFollowingLink(const std::filesystem::path& target);

    // Replaces target with bytes, keeping the permission bits of the file it
    // replaces (a rename needs no write bit on it); only the owner's read is
    // added, so the file reads back. With keepBackup, an existing target first becomes
    // "<target>.bak" (the previous good file, its permissions too); anything
    // but a regular file in the backup's place is set aside as damaged.
    // Throws std::system_error.
    static void Write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup = false,
                      Clean clean = Clean::OnceASession);
    // Write for a file the player may have made a link (say, to a file a
    // dotfiles manager keeps): a link that belongs, as the regular file it
    // leads to does, to the owner of the link's folder is saved where it
    // points, the new file written beside that file and renamed over it, so
    // the link stays; with keepBackup, "<target>.bak" beside the link becomes
    // a copy of the previous file, with its permissions. A link to anything
    // else, or to nothing, is set aside as damaged and a file written in its
    // place. Throws std::system_error.
    static void WriteFollowingLink(const std::filesystem::path& target, std::string_view bytes,
                                   bool keepBackup = false, Clean clean = Clean::OnceASession);
    // The same for the entry name of an open folder: the clean of stale
    // temporaries (unless Clean::None), the creates, the renames and the flush
    // all go through folderFd, and no link there is followed.
    static void WriteIn(int folderFd, const std::string& name, std::string_view bytes,
                        bool keepBackup = false, Clean clean = Clean::OnceASession);

    // Reads a whole regular file, refusing one larger than maxBytes. Anything
    // else in its place (a FIFO, a device, a folder) is Failed at once,
    // without waiting on it.
    static ReadResult Read(const std::filesystem::path& file, std::size_t maxBytes);
    // The same for the entry name of an open folder; a link in its place is Failed.
    static ReadResult ReadIn(int folderFd, const std::string& name, std::size_t maxBytes);
    // Copies the regular file `name` of one open folder (no link followed, at
    // most maxBytes) to the same name in another, written whole as WriteIn
    // writes, with the permission bits of the file read. Gives how the read
    // went (nothing is written but for Ok); throws std::system_error when the
    // write fails.
    static ReadStatus CopyIn(int fromFolderFd, int toFolderFd, const std::string& name, std::size_t maxBytes);

    static std::filesystem::path BackupPath(const std::filesystem::path& target);
    // Where Write puts the new bytes of `file` (the target or its backup)
    // before the rename: "<file>.tmp-<pid>-<tag in hex>", with a random tag,
    // created only where no entry has the name. Writers in two pid namespaces
    // may share a pid, never a temporary.
    static std::filesystem::path TemporaryPath(const std::filesystem::path& file, long pid,
                                               std::uint32_t tag);
    // Whether a file name is such a temporary (or an older version's
    // "<file>.tmp-<pid>"), and whether its writer's process id still runs here.
    enum class TemporaryState { NotTemporary, Live, Stale };
    static TemporaryState TemporaryStateOf(const std::string& fileName);
    // A temporary of the open folder whose writer is gone: not locked (a
    // writer holds its temporary locked until the rename, which tells a live
    // writer in another pid namespace), and for an older version's name also
    // Stale by its writer's id. Only a check: its lock is let go on return.
    static bool IsStaleTemporaryIn(int folderFd, const std::string& name);
    // Removes the entry if it is such a temporary, holding its lock while it
    // does: a writer that locks it meanwhile finds its name gone and makes
    // another. True when it went.
    static bool RemoveStaleTemporaryIn(int folderFd, const std::string& name);
    // Removes the temporaries in the folder whose names start with prefix
    // (any, by default) and whose writers are gone, as RemoveStaleTemporaryIn,
    // until cleaning stops. Links in the folder are never followed, and
    // folders never removed.
    static void RemoveStaleTemporariesIn(const std::filesystem::path& folder, std::string_view prefix = {});
    static void RemoveStaleTemporariesIn(int folderFd, std::string_view prefix = {});
    // The same, bounded: stops once stop() is true (an empty stop never
    // is) or cleaning stops, after maxRemovals removals or after maxLooked entries of the
    // folder's listing, leaving the rest to a later call. Returns how many went.
    static std::size_t RemoveStaleTemporariesIn(int folderFd, std::string_view prefix,
                                                const std::function<bool()>& stop, std::size_t maxRemovals,
                                                std::size_t maxLooked);

    // Moves a damaged file out of the way as "<name>.<reason>-<UTC time>[-n]"
    // under a name no entry has (not even a dangling link), so nothing
    // overwrites it and it overwrites nothing; returns the new path (empty
    // when it failed).
    static std::filesystem::path SetAside(const std::filesystem::path& file, const std::string& reason);
    // The same for the entry name of an open folder; returns the new name.
    static std::string SetAsideIn(int folderFd, const std::string& name, const std::string& reason);

    // Keeps bytes, what was read of `file`, aside under a name SetAside would
    // give it, with the file's permission bits, leaving the file in place;
    // the file itself is not read again.
    static std::filesystem::path CopyAside(const std::filesystem::path& file, std::string_view bytes,
                                           const std::string& reason);

    // Where a test pauses a writer (a temporary made, before its lock; its
    // lock held), a cleaner (a temporary opened, before its lock; before it
    // removes a temporary it holds locked), a set-aside (before it tries a
    // name), a prune (before it removes a set-aside), a linked save (its
    // link resolved, before it opens the file) or a reader (a file read and
    // closed) to make a race on purpose; and where it counts the entries a
    // clean or a set-aside's listing looks at.
    enum class Step {
        TemporaryMade,
        TemporaryHeld,
        LockingTemporary,
        RemovingTemporary,
        SettingAside,
        RemovingAside,
        LinkResolved,
        FileRead,
        ListingEntry
    };
    using StepHook = void (*)(Step step, const std::string& name);
    // Only tests set a hook; null, the default, calls none.
    static void SetStepHookForTests(StepHook hook);

    // Of the entries SetAside made of `name` for `reason` in the open folder,
    // keeps the newest `keep` and removes the others: a link or a file
    // itself, a folder with what it holds, and no link followed. Only for
    // files that can be made again: a player's data set aside is never pruned.
    // Returns how many went.
    static std::size_t RemoveOlderAsidesIn(int folderFd, const std::string& name, const std::string& reason,
                                           std::size_t keep);
    // The same, bounded by the caller across calls: it stops once stop() is
    // true (while listing too: then nothing goes) and after `budget` entries
    // in all (counted down; what a set-aside folder holds counts), leaving
    // the rest to a later call.
    static std::size_t RemoveOlderAsidesIn(int folderFd, const std::string& name, const std::string& reason,
                                           std::size_t keep, const std::function<bool()>& stop,
                                           std::size_t& budget);
};

} // namespace platform
