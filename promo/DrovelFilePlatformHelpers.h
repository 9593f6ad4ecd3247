#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace promo {

struct DrovelHttpAnswer;

// The client's files in the temporary folder, addressed by bare file names.
// Nothing here catches: errors (a missing file included) reach the caller as
// std::system_error, a refused name as std::invalid_argument. A file that is
// not a regular one (a FIFO, a device, a folder), or is larger than
// MAX_FILE_BYTES, is refused at once with the same error, so it reads as
// absent. Each name has its own lock, and every write replaces the file whole
// (temporary file in the same folder, flushed, renamed), so a crash leaves the
// old or the new one; a name's first read of a session removes the
// temporaries its dead writers left.
class DrovelFilePlatformHelpers {
public:
    // Every file read here is a cache whose JSON reader refuses text past
    // QuarloJsonHelpers::MAX_TEXT_BYTES: a longer file could never load.
    static constexpr std::size_t MAX_FILE_BYTES = 8 * 1024 * 1024;

    // One path's lock, held for the life of this object.
    class [[nodiscard]] PathLock {
    public:
        struct Entry;
        ~PathLock();
        PathLock(const PathLock&) = delete;
        PathLock& operator=(const PathLock&) = delete;

    private:
        friend class DrovelFilePlatformHelpers;
        explicit PathLock(Entry* entry) : entry(entry) {}
        Entry* entry;
    };

    // None for an empty file.
    static std::optional<std::vector<uint8_t>> ReadFileAsBytes(const std::string& name);
    // UTF-8; a byte-order mark (UTF-8 or UTF-16) selects the encoding.
    static std::string ReadFile(const std::string& name);
    // A folder in the file's place is set aside first, so the new file can take
    // it; data past MAX_FILE_BYTES is refused, and the old file stays.
    static void WriteContentsToFile(const std::string& name, std::string_view data);
    static void WriteWebResponseContentToFile(const std::string& name, const DrovelHttpAnswer& response);
    // False when no file is given; true once it is deleted. Only a file
    // directly in the temporary folder, whose name PathOf accepts, is deleted.
    static bool DeleteFileIfExists(const std::optional<std::filesystem::path>& file);

    // The file's place; refuses an empty name, "." and "..", and names that
    // hold "/", "\" or NUL.
    static std::filesystem::path PathOf(const std::string& name);
    // Takes the lock of one path, shared by every helper that touches that
    // file. A path's entry lasts only while someone holds or waits for it.
    static PathLock LockFor(const std::filesystem::path& path);
    // Paths that have an entry now.
    static std::size_t LockedPathCountForTesting();
    // Those who hold path's lock or wait for it now.
    static std::size_t PathLockUsersForTesting(const std::filesystem::path& path);
};

} // namespace promo
