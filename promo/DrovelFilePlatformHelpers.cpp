#include "promo/DrovelFilePlatformHelpers.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "promo/DrovelHttp.h"

namespace promo {

std::mutex& DrovelFilePlatformHelpers::LockFor(const std::filesystem::path& path)
{
    // Both outlive the workers at exit.
    static std::mutex& tableLock = *new std::mutex;
    static auto& locks = *new std::map<std::string, std::unique_ptr<std::mutex>>;
    std::lock_guard guard(tableLock);
    auto& slot = locks[path.string()];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

namespace {

std::string ReadAllBytes(const std::filesystem::path& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.filename().string());
    std::string bytes;
    char buffer[65536];
    // Reads until the end, however the file system splits them.
    while (true) {
        size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get()))
                throw std::system_error(EIO, std::generic_category(),
                                        "cannot read " + path.filename().string());
            break;
        }
    }
    return bytes;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    auto unit = [&](size_t i) {
        auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                platform::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        platform::AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

} // namespace

std::filesystem::path DrovelFilePlatformHelpers::PathOf(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        throw std::invalid_argument("refused file name");
    return platform::TemporaryFolder() / name;
}

std::optional<std::vector<uint8_t>> DrovelFilePlatformHelpers::ReadFileAsBytes(const std::string& name)
{
    const auto path = PathOf(name);
    std::lock_guard guard(LockFor(path));
    std::string bytes = ReadAllBytes(path);
    if (bytes.empty())
        return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string DrovelFilePlatformHelpers::ReadFile(const std::string& name)
{
    const auto path = PathOf(name);
    std::string bytes;
    {
        std::lock_guard guard(LockFor(path));
        bytes = ReadAllBytes(path);
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    if (bytes.starts_with("\xFF\xFE"))
        return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
    return bytes;
}

void DrovelFilePlatformHelpers::WriteContentsToFile(const std::string& name, std::string_view data)
{
    const auto path = PathOf(name);
    std::lock_guard guard(LockFor(path));
    platform::AtomicFile::Write(path, data);
}

void DrovelFilePlatformHelpers::WriteWebResponseContentToFile(const std::string& name,
                                                              const DrovelHttpAnswer& response)
{
    // The HTTP layer hands over the body whole (it caps answer sizes).
    WriteContentsToFile(name, response.Body);
}

bool DrovelFilePlatformHelpers::DeleteFileIfExists(const std::optional<std::filesystem::path>& file)
{
    if (!file)
        return false;
    // A file of the client's folder only, by the same name check as the
    // other operations.
    if (PathOf(file->filename().string()) != *file)
        throw std::invalid_argument("refused file name");
    std::lock_guard guard(LockFor(*file));
    if (!std::filesystem::remove(*file))
        throw std::system_error(ENOENT, std::generic_category(),
                                "cannot delete " + file->filename().string());
    return true;
}

} // namespace promo
