#include "promo/DrovelImageCache.h"

#include <stdexcept>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"

namespace promo {

std::string DrovelImageCache::FileNameOf(const std::string& url)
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
    std::string name(path.substr(path.rfind('/') + 1));
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        throw std::invalid_argument("refused image file name");
    if (name.size() > platform::AtomicFile::MAX_TARGET_NAME_BYTES)
        throw std::invalid_argument("image file name is too long to store");
    return name;
}

std::filesystem::path DrovelImageCache::PathOf(const std::string& url)
{
    return platform::TemporaryFolder() / FOLDER / FileNameOf(url);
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
        throw std::runtime_error("image download failed: " + answer.Error);
    // An empty file would count as cached yet never show, and never be fetched again.
    if (answer.Body.empty())
        throw std::runtime_error("image download failed: empty body");
    const auto guard = DrovelFilePlatformHelpers::LockFor(path);
    std::filesystem::create_directories(path.parent_path());
    platform::AtomicFile::Write(path, answer.Body);
    return true;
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

} // namespace promo
