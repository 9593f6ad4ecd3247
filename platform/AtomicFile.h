#pragma once
#include <cstddef>
#include <filesystem>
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

    // The longest target name every Write can store, a name holding 255 bytes:
    // the longest temporary name, the backup's, adds ".bak", ".tmp-" and a
    // process id of up to 10 digits.
    static constexpr std::size_t MAX_TARGET_NAME_BYTES = 255 - 4 - 5 - 10;

    // Replaces target with bytes. With keepBackup, an existing target first
    // becomes "<target>.bak" (the previous good file); anything but a regular
    // file in the backup's place is set aside as damaged. Throws std::system_error.
    static void Write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup = false);

    // Reads a whole regular file, refusing one larger than maxBytes. Anything
    // else in its place (a FIFO, a device, a folder) is Failed at once,
    // without waiting on it.
    static ReadResult Read(const std::filesystem::path& file, std::size_t maxBytes);
    // The same for the entry name of an open folder; a link in its place is Failed.
    static ReadResult ReadIn(int folderFd, const std::string& name, std::size_t maxBytes);

    static std::filesystem::path BackupPath(const std::filesystem::path& target);
    // Where Write puts the new bytes of `file` (the target or its backup)
    // before the rename: "<file>.tmp-<pid>".
    static std::filesystem::path TemporaryPath(const std::filesystem::path& file, long pid);
    // Whether a file name is such a temporary, and whether its writer's process
    // id still runs here.
    enum class TemporaryState { NotTemporary, Live, Stale };
    static TemporaryState TemporaryStateOf(const std::string& fileName);
    // A temporary of the open folder whose writer is gone: Stale by its name,
    // and not locked (a writer holds its temporary locked until the rename,
    // which tells a live writer in another pid namespace).
    static bool IsStaleTemporaryIn(int folderFd, const std::string& name);
    // Removes the temporaries in the folder whose names start with prefix
    // (any, by default) and whose writers are gone. Links in the folder are
    // never followed, and folders never removed.
    static void RemoveStaleTemporariesIn(const std::filesystem::path& folder, std::string_view prefix = {});

    // Moves a damaged file out of the way as "<name>.<reason>-<UTC time>[-n]"
    // so nothing overwrites it; returns the new path (empty when it failed).
    static std::filesystem::path SetAside(const std::filesystem::path& file, const std::string& reason);

    // Like SetAside, but leaves the original in place.
    static std::filesystem::path CopyAside(const std::filesystem::path& file, const std::string& reason);
};

} // namespace platform
