#include "promo/DrovelImageCache.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"

namespace promo {
namespace {

constexpr size_t MAX_EXTENSION_BYTES = 8;
constexpr size_t DIGEST_NAME_BYTES = 64;

std::filesystem::path Folder()
{
    return platform::TemporaryFolder() / DrovelImageCache::FOLDER;
}

// The address's last path segment; throws std::invalid_argument when refused.
std::string_view LastSegmentOf(const std::string& url)
{
    const size_t start = DrovelHttp::AuthorityStart(url);
    if (start == std::string::npos)
        throw std::invalid_argument("image address is not absolute http or https");
    // The path runs from the first "/" after the authority to the query or fragment.
    size_t end = url.find_first_of("?#", start);
    std::string_view rest(url.data() + start, (end == std::string::npos ? url.size() : end) - start);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        throw std::invalid_argument("image address has no path");
    std::string_view path = rest.substr(slash);
    std::string_view segment = path.substr(path.rfind('/') + 1);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        throw std::invalid_argument("refused image file name");
    return segment;
}

bool IsKeptExtension(std::string_view extension)
{
    return !extension.empty() && extension.size() <= MAX_EXTENSION_BYTES &&
           std::all_of(extension.begin(), extension.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// A name FileNameOf can give, which may be another address's file.
bool HasDigestNameShape(std::string_view name)
{
    if (name.size() < DIGEST_NAME_BYTES ||
        !std::all_of(name.begin(), name.begin() + DIGEST_NAME_BYTES,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    const std::string_view rest = name.substr(DIGEST_NAME_BYTES);
    return rest.empty() || (rest[0] == '.' && IsKeptExtension(rest.substr(1)));
}

} // namespace

std::string DrovelImageCache::FileNameOf(const std::string& url)
{
    const std::string_view segment = LastSegmentOf(url);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string name;
    for (uint8_t b : platform::Crypto::Sha256(url)) {
        name += HEX[b >> 4];
        name += HEX[b & 15];
    }
    // A short extension of letters and digits stays, so the folder reads as images.
    const size_t dot = segment.rfind('.');
    if (dot != std::string_view::npos && IsKeptExtension(segment.substr(dot + 1)))
        name += "." + std::string(segment.substr(dot + 1));
    return name;
}

std::filesystem::path DrovelImageCache::PathOf(const std::string& url)
{
    return Folder() / FileNameOf(url);
}

bool DrovelImageCache::Exists(const std::string& url)
{
    const auto path = PathOf(url);
    const auto guard = DrovelFilePlatformHelpers::LockFor(path);
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool DrovelImageCache::DownloadIfMissing(const std::string& url)
{
    const auto path = PathOf(url);
    if (Exists(url))
        return true;
    DrovelHttpRequest request;
    request.Url = url;
    // Images come from foreign hosts: no identification headers.
    request.MaxResponseBytes = MAX_IMAGE_BYTES;
    DrovelHttpAnswer answer = DrovelHttp::Send(request);
    if (answer.Aborted)
        throw DownloadAborted("image download aborted");
    if (!answer.Ok)
        throw DownloadFailed("image download failed: " + answer.Error);
    // An empty file would count as cached yet never show, and never be fetched again.
    if (answer.Body.empty())
        throw DownloadFailed("image download failed: empty body");
    const auto guard = DrovelFilePlatformHelpers::LockFor(path);
    std::filesystem::create_directories(path.parent_path());
    platform::AtomicFile::Write(path, answer.Body);
    return true;
}

bool DrovelImageCache::TakeOverOlderFile(const std::string& url)
{
    try {
        const std::string older(LastSegmentOf(url));
        if (HasDigestNameShape(older) || platform::AtomicFile::TemporaryStateOf(older) !=
                                             platform::AtomicFile::TemporaryState::NotTemporary)
            return false;
        const auto path = PathOf(url);
        const auto olderPath = Folder() / older;
        const auto guard = DrovelFilePlatformHelpers::LockFor(path);
        std::error_code ec;
        // An error other than "not found" gives neither type.
        if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found ||
            std::filesystem::symlink_status(olderPath, ec).type() != std::filesystem::file_type::regular)
            return false;
        std::filesystem::rename(olderPath, path, ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

std::optional<std::vector<uint8_t>> DrovelImageCache::ReadBytes(const std::string& url)
{
    const auto path = PathOf(url);
    const auto guard = DrovelFilePlatformHelpers::LockFor(path);
    auto read = platform::AtomicFile::Read(path, MAX_IMAGE_BYTES);
    if (read.Status != platform::AtomicFile::ReadStatus::Ok)
        throw std::runtime_error("image file cannot be read");
    if (read.Bytes.empty())
        return std::nullopt;
    return std::vector<uint8_t>(read.Bytes.begin(), read.Bytes.end());
}

bool DrovelImageCache::Delete(const std::optional<std::string>& url)
{
    try {
        if (!url)
            return false;
        // PathOf checked the name and keeps it inside images/.
        const auto path = PathOf(*url);
        const auto guard = DrovelFilePlatformHelpers::LockFor(path);
        std::error_code ec;
        return std::filesystem::remove(path, ec);
    } catch (...) {
        return false;
    }
}

size_t DrovelImageCache::DeleteAllBut(const std::set<std::string>& keptNames)
{
    size_t deleted = 0;
    try {
        const auto folder = Folder();
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path path = it->path();
            const std::string name = path.filename().string();
            if (keptNames.contains(name))
                continue;
            std::error_code typeEc;
            if (it->symlink_status(typeEc).type() == std::filesystem::file_type::directory || typeEc)
                continue;
            if (platform::AtomicFile::TemporaryStateOf(name) == platform::AtomicFile::TemporaryState::Live)
                continue;
            const auto guard = DrovelFilePlatformHelpers::LockFor(path);
            std::error_code rmEc;
            deleted += std::filesystem::remove(path, rmEc) ? 1 : 0;
        }
    } catch (...) {
    }
    return deleted;
}

void DrovelImageCache::RemoveStaleTemporaries()
{
    try {
        platform::AtomicFile::RemoveStaleTemporariesIn(Folder());
    } catch (...) {
    }
}

} // namespace promo
