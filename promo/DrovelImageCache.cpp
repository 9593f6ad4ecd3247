#include "promo/DrovelImageCache.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/files/AtomicFile.h"
#include "platform/system/Crypto.h"
#include "platform/files/FileLock.h"
#include "platform/files/Folder.h"
#include "platform/system/Log.h"
#include "platform/files/Paths.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelTasks.h"

namespace promo {
namespace {

constexpr size_t MAX_EXTENSION_BYTES = 8;
constexpr size_t DIGEST_HEX_DIGITS = 64;
// Of each kind of entry the cache sets aside in the temporary folder: enough
// to look into a fault, and a bound however often it comes back.
constexpr size_t KEPT_SET_ASIDES = 3;
// What one session's sweep, and apart its prune of the set-asides (their
// contents counted), remove at most: whatever earlier runs left, a session's
// share ends soon and the rest waits for the next.
constexpr size_t MAX_REMOVALS_PER_SESSION = 1 << 14;

using User = DrovelImageCache::User;

struct CacheState {
    std::mutex lock;
    // The folder's lock; kept while its folder is away and another holds the one there.
    std::optional<platform::FileLock> owner;
    // The last finding logged: the same finding is logged once a run.
    std::string lastFinding;
    // This run's clean of the temporaries and the set-asides is done.
    bool cleaned = false;
    std::map<User, DrovelImageCache::NamesInUse> users;
    // Older names the loaded caches held, until every cache is loaded.
    std::set<std::string> olderNames;
};

CacheState& S()
{
    static CacheState& state = *new CacheState; // outlives the workers at exit
    return state;
}

std::filesystem::path FolderPath()
{
    return platform::TemporaryFolder() / DrovelImageCache::FOLDER;
}

// Logs a finding unless it was the last one logged. Caller holds S().lock.
void LogFinding(const std::string& text)
{
    if (text == S().lastFinding)
        return;
    S().lastFinding = text;
    platform::Log::Write("images: " + platform::LoggableText(text));
}

// The folder this instance locked, while the path names it. Once it was
// moved away, removed or replaced, the folder there now is taken as at a
// start (a link or a file there set aside, a missing one made) unless
// another instance holds it: then this one changes nothing there. Caller holds S().lock.
std::optional<platform::Folder> OwnedFolderLocked()
{
    if (!S().owner)
        return std::nullopt;
    if (!S().owner->IsStillAt(FolderPath())) {
        auto attempt = platform::FileLock::TakeFolder(FolderPath());
        if (!attempt.Lock) {
            LogFinding("the image folder was moved or replaced while this instance owned it, and " +
                       attempt.Found + "; nothing in the folder there now is changed");
            return std::nullopt;
        }
        S().owner = std::move(attempt.Lock);
        if (!attempt.Found.empty())
            LogFinding(attempt.Found);
    }
    platform::Folder folder = S().owner->Opened();
    return folder ? std::optional<platform::Folder>(std::move(folder)) : std::nullopt;
}

// Everything the owner writes or deletes goes through this folder, never the path.
std::optional<platform::Folder> OwnedFolder()
{
    std::lock_guard guard(S().lock);
    return OwnedFolderLocked();
}

bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsExtension(std::string_view extension)
{
    return !extension.empty() && extension.size() <= MAX_EXTENSION_BYTES &&
           std::all_of(extension.begin(), extension.end(), IsLetterOrDigit);
}

// A name FileNameOf makes: the digest's hex digits, then perhaps an extension.
bool IsCacheName(std::string_view name)
{
    if (name.size() < DIGEST_HEX_DIGITS ||
        !std::all_of(name.begin(), name.begin() + DIGEST_HEX_DIGITS,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    std::string_view rest = name.substr(DIGEST_HEX_DIGITS);
    return rest.empty() || (rest[0] == '.' && IsExtension(rest.substr(1)));
}

bool IsTemporaryOfCacheName(const std::string& name)
{
    const size_t mark = name.rfind(".tmp-");
    return mark != std::string::npos && IsCacheName(std::string_view(name).substr(0, mark)) &&
           platform::AtomicFile::TemporaryStateOf(name) != platform::AtomicFile::TemporaryState::NotTemporary;
}

// The cache's own names only: every other name in the folder stays, whatever
// it is. Without kept, only the temporaries of writers that are gone go. Ends
// at the quit and once the budget is spent.
size_t SweepFolder(const platform::Folder& folder, const std::set<std::string>* kept, size_t& budget)
{
    size_t deleted = 0;
    folder.ForEachName([&](const std::string& name) {
        if (budget == 0 || DrovelTasks::IsStopping())
            return false;
        bool removed = false;
        if (IsCacheName(name) && kept && !kept->contains(name)) {
            const auto guard = DrovelFilePlatformHelpers::LockFor(FolderPath() / name);
            removed = folder.Remove(name);
        } else if (IsTemporaryOfCacheName(name)) {
            // Removed while its lock is held, so a writer that has just made it keeps it.
            removed = platform::AtomicFile::RemoveStaleTemporaryIn(folder.Fd(), name);
        }
        if (removed) {
            ++deleted;
            --budget;
        }
        return true;
    });
    return deleted;
}

// The cache's own set-asides beyond the newest few go; nothing else there is touched.
void RemoveOlderSetAsides(size_t& budget)
{
    const auto temporary = platform::Folder::OpenFollowingLink(platform::TemporaryFolder());
    if (!temporary)
        return;
    for (const char* name : {DrovelImageCache::FOLDER, DrovelImageCache::OLDER_LOCK_FILE})
        platform::AtomicFile::RemoveOlderAsidesIn(temporary.Fd(), name, "damaged", KEPT_SET_ASIDES,
                                                  DrovelTasks::IsStopping, budget);
}

// A session's removals in the owned folder, once the offers' images are in:
// the names no user keeps when kept is given, the temporaries of writers
// that are gone, then (once a run) the older set-asides. Each write leaves
// these to it, so a folder of any size costs its images nothing.
size_t RemoveAfterTheImages(const platform::Folder& folder, const std::set<std::string>* kept)
{
    size_t budget = MAX_REMOVALS_PER_SESSION;
    const size_t deleted = SweepFolder(folder, kept, budget);
    budget = MAX_REMOVALS_PER_SESSION;
    bool prune = false;
    {
        std::lock_guard guard(S().lock);
        prune = !S().cleaned && !DrovelTasks::IsStopping();
        S().cleaned = S().cleaned || prune;
    }
    if (prune)
        RemoveOlderSetAsides(budget);
    return deleted;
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

// The name an older version kept the address's file under; none where that
// name may be a file of this cache's own (or its temporary), or is refused.
std::optional<std::string> OlderNameOf(const std::string& url)
{
    try {
        std::string older(LastSegmentOf(url));
        if (IsCacheName(older) || platform::AtomicFile::TemporaryStateOf(older) !=
                                      platform::AtomicFile::TemporaryState::NotTemporary)
            return std::nullopt;
        return older;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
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
    if (dot != std::string_view::npos) {
        std::string_view extension = segment.substr(dot + 1);
        if (IsExtension(extension))
            name += "." + std::string(extension);
    }
    return name;
}

std::filesystem::path DrovelImageCache::PathOf(const std::string& url)
{
    return FolderPath() / FileNameOf(url);
}

bool DrovelImageCache::Exists(const std::string& url)
{
    const std::string name = FileNameOf(url);
    const auto guard = DrovelFilePlatformHelpers::LockFor(FolderPath() / name);
    const auto folder = platform::Folder::Open(FolderPath(), false);
    return folder && folder.HoldsReadableFile(name, MAX_IMAGE_BYTES);
}

bool DrovelImageCache::DownloadIfMissing(const std::string& url)
{
    const std::string name = FileNameOf(url);
    const auto path = FolderPath() / name;
    {
        const auto guard = DrovelFilePlatformHelpers::LockFor(path);
        const auto folder = platform::Folder::Open(FolderPath(), false);
        if (folder && folder.HoldsReadableFile(name, MAX_IMAGE_BYTES))
            return true;
        // The owner's sweep keeps only what its own records name.
        const auto owned = OwnedFolder();
        if (!owned)
            throw DownloadAborted("another instance owns the image folder");
        // A file that does not open, is empty or past the cap would never
        // show, and never be fetched again: it goes, and the image comes anew.
        if (owned->KindOf(name) == platform::Folder::Kind::Regular && owned->Remove(name))
            platform::Log::Write("images: removed a cached file that could not be read");
    }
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
    // Asked after the download, so a folder given up meanwhile is never written.
    const auto folder = OwnedFolder();
    if (!folder)
        throw DownloadAborted("this instance no longer owns the image folder");
    // The session's sweep removes the stale temporaries, once, after the images.
    platform::AtomicFile::WriteIn(folder->Fd(), name, answer.Body, false, platform::AtomicFile::Clean::None);
    return true;
}

bool DrovelImageCache::TakeOverOlderFile(const std::string& url)
{
    try {
        const std::optional<std::string> older = OlderNameOf(url);
        if (!older)
            return false;
        const std::string name = FileNameOf(url);
        const auto guard = DrovelFilePlatformHelpers::LockFor(FolderPath() / name);
        const auto folder = OwnedFolder();
        return folder && folder->KindOf(*older) == platform::Folder::Kind::Regular &&
               folder->RenameIfFree(*older, name);
    } catch (...) {
        return false;
    }
}

void DrovelImageCache::NoteOlderNamesOf(const std::vector<std::optional<std::string>>& urls)
{
    try {
        std::set<std::string> names;
        for (const auto& url : urls)
            if (url)
                if (auto older = OlderNameOf(*url))
                    names.insert(std::move(*older));
        std::lock_guard guard(S().lock);
        S().olderNames.merge(names);
    } catch (...) {
    }
}

size_t DrovelImageCache::RemoveOlderFilesNotTakenOver()
{
    try {
        std::set<std::string> names;
        {
            std::lock_guard guard(S().lock);
            names.swap(S().olderNames);
        }
        const auto folder = OwnedFolder();
        if (!folder)
            return 0;
        size_t removed = 0;
        for (const std::string& name : names) {
            const auto guard = DrovelFilePlatformHelpers::LockFor(FolderPath() / name);
            if (folder->KindOf(name) == platform::Folder::Kind::Regular && folder->Remove(name))
                ++removed;
        }
        if (removed > 0)
            platform::Log::Write("images: removed " + std::to_string(removed) +
                                 " image files of an earlier version that no cached offer kept");
        // A start without a sweep (offline, or no answer saved) cleans here, after the cached images.
        bool cleaned = false;
        {
            std::lock_guard guard(S().lock);
            cleaned = S().cleaned;
        }
        if (!cleaned && !DrovelTasks::IsStopping())
            RemoveAfterTheImages(*folder, nullptr);
        return removed;
    } catch (...) {
        return 0;
    }
}

std::optional<std::vector<uint8_t>> DrovelImageCache::ReadBytes(const std::string& url)
{
    const std::string name = FileNameOf(url);
    const auto guard = DrovelFilePlatformHelpers::LockFor(FolderPath() / name);
    const auto folder = platform::Folder::Open(FolderPath(), false);
    auto read = folder ? folder.Read(name, MAX_IMAGE_BYTES) : platform::AtomicFile::ReadResult{};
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
        // FileNameOf checked the name: one segment inside images/.
        const std::string name = FileNameOf(*url);
        const auto guard = DrovelFilePlatformHelpers::LockFor(FolderPath() / name);
        const auto folder = OwnedFolder();
        return folder && folder->Remove(name);
    } catch (...) {
        return false;
    }
}

void DrovelImageCache::SetUser(User user, NamesInUse names)
{
    std::lock_guard guard(S().lock);
    S().users[user] = std::move(names);
}

void DrovelImageCache::DeleteUnlessInUse(const std::vector<std::optional<std::string>>& urls,
                                         std::optional<User> except)
{
    try {
        std::map<std::string, std::string> byName;
        for (const auto& url : urls) {
            try {
                if (url)
                    byName.emplace(FileNameOf(*url), *url);
            } catch (const std::invalid_argument&) {
                // No file can have this name.
            }
        }
        // Most records of a large answer name no file: no user asked for them.
        if (byName.empty() || !OwnsFolder())
            return;
        std::map<User, NamesInUse> users;
        {
            std::lock_guard guard(S().lock);
            users = S().users;
        }
        for (const auto& [user, names] : users) {
            if (user == except || !names)
                continue;
            for (const std::string& name : names())
                byName.erase(name);
        }
        for (const auto& [name, url] : byName)
            Delete(url);
    } catch (...) {
    }
}

bool DrovelImageCache::TakeFolder()
{
    try {
        std::lock_guard guard(S().lock);
        // A folder of this instance's that is away stays locked unless the one there now is taken.
        if (S().owner)
            return OwnedFolderLocked().has_value();
        std::error_code ec;
        std::filesystem::create_directories(platform::TemporaryFolder(), ec);
        auto attempt = platform::FileLock::TakeFolder(FolderPath());
        const bool taken = attempt.Lock.has_value();
        if (taken) {
            S().owner = std::move(attempt.Lock);
            if (!attempt.Found.empty())
                LogFinding(attempt.Found);
        } else {
            LogFinding(attempt.Found +
                       (attempt.What == platform::FileLock::Outcome::Held
                            ? "; another instance owns the image folder, so offers are shown from the cache "
                              "and nothing there is changed"
                            : "; offers are shown from the cache, none are asked for and the image folder "
                              "is left as it is"));
        }
        return taken;
    } catch (...) {
        return OwnsFolder();
    }
}

bool DrovelImageCache::OwnsFolder()
{
    std::lock_guard guard(S().lock);
    return OwnedFolderLocked().has_value();
}

size_t DrovelImageCache::Sweep()
{
    try {
        std::map<User, NamesInUse> users;
        {
            std::lock_guard guard(S().lock);
            if (!OwnedFolderLocked())
                return 0;
            users = S().users;
        }
        std::set<std::string> kept;
        for (const auto& [user, names] : users)
            if (names)
                kept.merge(names());
        const auto folder = OwnedFolder();
        return folder ? RemoveAfterTheImages(*folder, &kept) : 0;
    } catch (...) {
        return 0;
    }
}

void DrovelImageCache::ResetForTesting()
{
    std::lock_guard guard(S().lock);
    S().owner.reset();
    S().lastFinding.clear();
    S().cleaned = false;
    S().users.clear();
    S().olderNames.clear();
}

} // namespace promo
