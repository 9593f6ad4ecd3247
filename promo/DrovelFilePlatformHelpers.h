#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace promo {

struct DrovelHttpAnswer;

// The client's files in the temporary folder, addressed by bare file names.
// Nothing here catches: errors (a missing file included) reach the caller as
// std::system_error, a refused name as std::invalid_argument. Each name has
// its own lock, and every write replaces the file whole (temporary file in
// the same folder, flushed, renamed), so a crash leaves the old or the new one.
class DrovelFilePlatformHelpers {
public:
    // None for an empty file.
    static std::optional<std::vector<uint8_t>> ReadFileAsBytes(const std::string& name);
    // UTF-8; a byte-order mark (UTF-8 or UTF-16) selects the encoding.
    static std::string ReadFile(const std::string& name);
    static void WriteContentsToFile(const std::string& name, std::string_view data);
    static void WriteWebResponseContentToFile(const std::string& name, const DrovelHttpAnswer& response);
    // False when no file is given; true once it is deleted. Only a file
    // directly in the temporary folder, whose name PathOf accepts, is deleted.
    static bool DeleteFileIfExists(const std::optional<std::filesystem::path>& file);

    // The file's place; refuses an empty name, "." and "..", and names that
    // hold "/", "\" or NUL.
    static std::filesystem::path PathOf(const std::string& name);
    // The lock of one path, shared by every helper that touches that file.
    static std::mutex& LockFor(const std::filesystem::path& path);
};

} // namespace promo
