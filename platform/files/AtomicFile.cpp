#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/system/FileDescriptor.h"
#include "platform/files/Folder.h"

namespace platform {
namespace {

// A writer that meets this many taken names in a row gives up: only a folder
// filled on purpose makes more than one.
constexpr int MAX_NAME_TRIES = 16;
constexpr unsigned long MAX_ASIDE_TRIES = 1000;
constexpr std::size_t ASIDE_STAMP_BYTES = 16; // "YYYYMMDDTHHMMSSZ"

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& shown)
{
    throw std::system_error(errno, std::generic_category(), what + " " + shown);
}

void WriteAllTo(int fd, std::string_view bytes, const std::string& shown)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("cannot write", shown);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::atomic<std::uint32_t> fallbackTags{0};

std::uint32_t RandomTag()
{
    std::uint32_t tag = 0;
    if (::getrandom(&tag, sizeof tag, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof tag))
        return tag;
    // No entropy yet (early boot): the clock and a count still differ per try.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<std::uint32_t>(now ^ (now >> 32)) ^ (fallbackTags.fetch_add(1) * 2654435761u);
}

std::string TemporaryName(const std::string& file, long pid, std::uint32_t tag)
{
    char hex[AtomicFile::TEMPORARY_TAG_DIGITS + 1];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(tag));
    return file + ".tmp-" + std::to_string(pid) + "-" + hex;
}

std::atomic<AtomicFile::StepHook> stepHook{nullptr};

void AtStep(AtomicFile::Step step, const std::string& name)
{
    if (const AtomicFile::StepHook hook = stepHook.load(std::memory_order_acquire))
        hook(step, name);
}

// Whether the folder's entry `name` is still the open file fd.
bool StillNames(int folderFd, const std::string& name, int fd)
{
    struct stat mine {
    }, named{};
    return ::fstat(fd, &mine) == 0 && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// Takes the lock of a temporary just made. False when someone else holds it
// (a cleaner that took the name for a dead writer's removes it while it
// does) or when the name is no longer this file (a cleaner removed it
// before): the writer makes another.
bool HoldLocked(int folderFd, const std::string& name, int fd)
{
    AtStep(AtomicFile::Step::TemporaryMade, name);
    // Where the file system has no flock, no cleaner's lock succeeds either.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    if (!StillNames(folderFd, name, fd))
        return false;
    AtStep(AtomicFile::Step::TemporaryHeld, name);
    return true;
}

// A new, locked temporary of `file` in the folder under a name no other writer
// holds; the file stays open and locked until it is renamed, which tells a live
// writer's temporary from a dead one's where a process id cannot (another pid
// namespace). Its name goes to `name`.
FileDescriptor CreateTemporary(int folderFd, const std::string& file, std::string& name,
                               const std::string& shown, mode_t created)
{
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        name = TemporaryName(file, ::getpid(), RandomTag());
        FileDescriptor fd(
            ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, created));
        if (fd.Get() < 0 && errno != EEXIST)
            ThrowErrno("cannot create", shown);
        if (fd.Get() >= 0 && HoldLocked(folderFd, name, fd.Get()))
            return fd;
    }
    name.clear();
    errno = EEXIST;
    ThrowErrno("cannot create a temporary for", shown);
}

// Permission bits a written file takes: NEW_FILE_MODE leaves the created
// file's (0644 less the umask); KEEP_MODE, a write's default, those of the
// regular file it replaces, as an editor saves (a new file's where there is none).
constexpr mode_t NEW_FILE_MODE = static_cast<mode_t>(-1);
constexpr mode_t KEEP_MODE = static_cast<mode_t>(-2);

// The permission bits a file replacing one of `mode` keeps: the same, as an
// editor's forced write keeps them (the rename needs no write bit on the
// file), with the owner's read, which every later load needs.
mode_t KeptMode(mode_t mode)
{
    return (mode & 0777) | S_IRUSR;
}

// The permission bits the folder's regular file `name` passes on, or NEW_FILE_MODE.
mode_t ModeOf(int folderFd, const std::string& name)
{
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
               ? KeptMode(st.st_mode)
               : NEW_FILE_MODE;
}

FileDescriptor WriteFlushedTemporary(int folderFd, const std::string& file, std::string& name,
                                     std::string_view bytes, const std::string& shown,
                                     mode_t mode = NEW_FILE_MODE)
{
    // Made private first: a private file's bytes are never readable through a
    // temporary that someone opened before its mode was set.
    FileDescriptor fd = CreateTemporary(folderFd, file, name, shown, mode == NEW_FILE_MODE ? 0644 : 0600);
    try {
        if (mode != NEW_FILE_MODE && ::fchmod(fd.Get(), mode) != 0)
            ThrowErrno("cannot set the mode of", shown);
        WriteAllTo(fd.Get(), bytes, shown);
        if (::fsync(fd.Get()) != 0)
            ThrowErrno("cannot flush", shown);
    } catch (...) {
        ::unlinkat(folderFd, name.c_str(), 0);
        throw;
    }
    return fd;
}

// The backup's temporary: a hard link of the current file, held locked, or,
// where no link can be made or locked, a flushed copy of it.
FileDescriptor BackupTemporary(int folderFd, const std::string& target, const std::string& backup,
                               std::string& name, const std::string& shown)
{
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        name = TemporaryName(backup, ::getpid(), RandomTag());
        if (::linkat(folderFd, target.c_str(), folderFd, name.c_str(), 0) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        FileDescriptor fd(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
        if (fd.Get() >= 0 && HoldLocked(folderFd, name, fd.Get()))
            return fd;
        // Another writer of this target (or a cleaner) holds its file's lock:
        // a copy has a lock of its own. The link goes if it still is this one.
        if (fd.Get() >= 0 && StillNames(folderFd, name, fd.Get()))
            ::unlinkat(folderFd, name.c_str(), 0);
        break;
    }
    const mode_t mode = ModeOf(folderFd, target);
    AtomicFile::ReadResult current = AtomicFile::ReadIn(folderFd, target, static_cast<std::size_t>(-1));
    if (current.Status != AtomicFile::ReadStatus::Ok) {
        errno = EIO;
        ThrowErrno("cannot read", shown);
    }
    // The copy takes the mode of the file it copies, as the link would.
    return WriteFlushedTemporary(folderFd, backup, name, current.Bytes, shown, mode);
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix)
{
    std::filesystem::path result = file;
    result += suffix;
    return result;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Set-asides are named "<name>.<reason>-<UTC time>", then "-1", "-2"... for
// later tries in the same second.
std::string AsidePrefix(const std::string& name, const std::string& reason)
{
    return name + "." + reason + "-";
}

std::string AsideStampNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    return stamp;
}

std::string AsideCandidate(const std::string& base, unsigned long n)
{
    return n == 0 ? base : base + "-" + std::to_string(n);
}

// The order of a name SetAside made of prefix: its time, then its try; none
// for any other name.
std::optional<std::pair<std::string, unsigned long>> AsideOrder(std::string_view entry,
                                                                std::string_view prefix)
{
    if (!entry.starts_with(prefix) || entry.size() < prefix.size() + ASIDE_STAMP_BYTES)
        return std::nullopt;
    const std::string_view stamp = entry.substr(prefix.size(), ASIDE_STAMP_BYTES);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool ok = i == 8 ? stamp[i] == 'T' : i == 15 ? stamp[i] == 'Z' : IsDigit(stamp[i]);
        if (!ok)
            return std::nullopt;
    }
    std::string_view rest = entry.substr(prefix.size() + ASIDE_STAMP_BYTES);
    unsigned long n = 0;
    if (!rest.empty()) {
        if (rest[0] != '-' || rest.size() < 2 || rest.size() > 10)
            return std::nullopt;
        for (char c : rest.substr(1)) {
            if (!IsDigit(c))
                return std::nullopt;
            n = n * 10 + static_cast<unsigned long>(c - '0');
        }
    }
    return std::make_pair(std::string(stamp), n);
}

// The first try of this second's name to make: past every try already there,
// so a later set-aside always sorts after an earlier one, even once older ones
// are pruned. Only so many entries are looked at: past them the tries find a
// free name all the same (its order within the second is then not kept), and
// a huge folder never holds a save.
unsigned long FirstAsideTry(int folderFd, const std::string& prefix, const std::string& stamp)
{
    constexpr std::size_t MAX_LOOKED = 1 << 14;
    unsigned long first = 0;
    std::size_t looked = 0;
    Folder::OfFd(folderFd).ForEachName([&](const std::string& entry) {
        AtStep(AtomicFile::Step::ListingEntry, entry);
        if (const auto order = AsideOrder(entry, prefix); order && order->first == stamp)
            first = std::max(first, order->second + 1);
        return ++looked < MAX_LOOKED;
    });
    return first;
}

// Renames the entry to a free set-aside name. RENAME_NOREPLACE never replaces
// an entry, not even one a check would miss (a dangling link) or one made meanwhile.
std::string SetAsideAt(int folderFd, const std::string& name, const std::string& reason)
{
    const std::string prefix = AsidePrefix(name, reason), stamp = AsideStampNow();
    const std::string base = prefix + stamp;
    const unsigned long first = FirstAsideTry(folderFd, prefix, stamp);
    for (unsigned long n = first; n < first + MAX_ASIDE_TRIES; ++n) {
        const std::string candidate = AsideCandidate(base, n);
        AtStep(AtomicFile::Step::SettingAside, candidate);
        if (::renameat2(folderFd, name.c_str(), folderFd, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL)
            return {};
        // A file system without RENAME_NOREPLACE: a check that follows no link, then the rename.
        struct stat st {};
        if (::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        return errno == ENOENT && ::renameat(folderFd, name.c_str(), folderFd, candidate.c_str()) == 0
                   ? candidate
                   : std::string();
    }
    return {};
}

// The folder of a path the caller names, through a link if it is one.
FileDescriptor OpenParent(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    return FileDescriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool IsTagDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

// Of a name TemporaryStateOf takes for a temporary: whether it is of this
// version's form, "<pid>-<tag>", rather than an older version's "<pid>".
bool HasWriterTag(const std::string& temporaryName)
{
    return temporaryName.find('-', temporaryName.rfind(".tmp-") + 5) != std::string::npos;
}

// Anything but a regular file in the backup's place (a folder, a link) would
// stop every save, and is read only when the target fails: kept aside.
void SetAsideUnlessRegular(int folderFd, const std::string& backup, const std::string& shown)
{
    struct stat st {};
    if (::fstatat(folderFd, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        SetAsideAt(folderFd, backup, "damaged").empty())
        ThrowErrno("cannot set aside", shown);
}

// What a clean of one target's temporaries looks at of each listing and
// removes at most: a folder of any size costs a save little, and the rest
// waits for a later clean.
constexpr std::size_t CLEAN_MAX_LOOKED = 1 << 14;
constexpr std::size_t CLEAN_MAX_REMOVALS = 1 << 12;
// Folders whose targets' once-a-session cleans are remembered; past this the
// oldest is forgotten, and its targets are cleaned once more.
constexpr std::size_t MAX_CLEANED_FOLDERS = 64;

std::atomic<bool> cleaningStopped{false};

// The targets whose once-a-session clean has run, by folder. Each folder is
// held open, so no folder made later can take its identity (its inode).
struct CleanedFolder {
    dev_t device;
    ino_t inode;
    FileDescriptor held;
    std::set<std::string> names;
};
struct SessionCleans {
    std::mutex lock;
    std::deque<CleanedFolder> folders;
};

SessionCleans& Cleans()
{
    static SessionCleans& cleans = *new SessionCleans; // outlives the workers at exit
    return cleans;
}

// True once for each target of a folder in a session: its first write cleans.
bool FirstCleanOf(int folderFd, const std::string& name)
{
    struct stat st {};
    if (::fstat(folderFd, &st) != 0)
        return false;
    const std::lock_guard guard(Cleans().lock);
    std::deque<CleanedFolder>& folders = Cleans().folders;
    auto it = std::find_if(folders.begin(), folders.end(), [&](const CleanedFolder& f) {
        return f.device == st.st_dev && f.inode == st.st_ino;
    });
    if (it == folders.end()) {
        FileDescriptor held(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
        if (held.Get() < 0)
            return false;
        if (folders.size() >= MAX_CLEANED_FOLDERS)
            folders.pop_front();
        folders.push_back(CleanedFolder{st.st_dev, st.st_ino, std::move(held), {}});
        it = std::prev(folders.end());
    }
    return it->names.insert(name).second;
}

// The stale temporaries of the target and of its backup, bounded; ends once cleaning stops.
void CleanTemporariesOf(int folderFd, const std::string& name)
{
    for (const std::string& prefix : {name + ".tmp-", name + ".bak.tmp-"})
        AtomicFile::RemoveStaleTemporariesIn(folderFd, prefix, {}, CLEAN_MAX_REMOVALS, CLEAN_MAX_LOOKED);
}

void CleanBeforeWrite(int folderFd, const std::string& name, AtomicFile::Clean clean)
{
    if (cleaningStopped.load() || clean == AtomicFile::Clean::None ||
        (clean == AtomicFile::Clean::OnceASession && !FirstCleanOf(folderFd, name)))
        return;
    CleanTemporariesOf(folderFd, name);
}

void WriteInFolder(int folderFd, const std::string& name, std::string_view bytes, bool keepBackup,
                   AtomicFile::Clean clean, const std::string& shown, mode_t mode = KEEP_MODE)
{
    const std::string backup = name + ".bak";
    CleanBeforeWrite(folderFd, name, clean);
    if (mode == KEEP_MODE)
        mode = ModeOf(folderFd, name);
    std::string temporary;
    // Closed only after the rename, so the temporary stays locked while it exists.
    FileDescriptor written = WriteFlushedTemporary(folderFd, name, temporary, bytes, shown, mode);
    try {
        struct stat st {};
        if (keepBackup && ::fstatat(folderFd, name.c_str(), &st, 0) == 0) {
            // The backup is replaced atomically too: a hard link of the
            // current file (or a flushed copy) renamed over the old backup.
            SetAsideUnlessRegular(folderFd, backup, shown + ".bak");
            std::string backupTemporary;
            const FileDescriptor held = BackupTemporary(folderFd, name, backup, backupTemporary, shown);
            if (::renameat(folderFd, backupTemporary.c_str(), folderFd, backup.c_str()) != 0) {
                int saved = errno;
                ::unlinkat(folderFd, backupTemporary.c_str(), 0);
                errno = saved;
                ThrowErrno("cannot keep backup", shown + ".bak");
            }
            // A rename between two links of one file does nothing (the backup
            // already was this file, kept by another writer): the name stays.
            if (StillNames(folderFd, backupTemporary, held.Get()))
                ::unlinkat(folderFd, backupTemporary.c_str(), 0);
        }
        if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
            ThrowErrno("cannot replace", shown);
        }
    } catch (...) {
        ::unlinkat(folderFd, temporary.c_str(), 0);
        throw;
    }
    ::fsync(folderFd);
}

// Where a link in a folder may be followed: the link and the regular file it
// leads to belong to the folder's owner (the kernel's protected-symlinks
// rule), so a save through it does nothing that owner could not do. Gives
// the file's own path, no link left in it.
std::optional<std::filesystem::path> FollowableLink(int folderFd, const std::string& name,
                                                    const std::filesystem::path& link, uid_t& owner)
{
    struct stat folder {
    }, entry{};
    if (::fstat(folderFd, &folder) != 0 ||
        ::fstatat(folderFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode) ||
        entry.st_uid != folder.st_uid)
        return std::nullopt;
    owner = folder.st_uid;
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    const std::filesystem::path pointed(resolved);
    std::free(resolved);
    struct stat st {};
    if (::lstat(pointed.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner)
        return std::nullopt;
    return pointed;
}

} // namespace

void AtomicFile::SetStepHookForTests(StepHook hook)
{
    stepHook.store(hook, std::memory_order_release);
}

std::filesystem::path AtomicFile::BackupPath(const std::filesystem::path& target)
{
    return WithSuffix(target, ".bak");
}

std::filesystem::path AtomicFile::TemporaryPath(const std::filesystem::path& file, long pid,
                                                std::uint32_t tag)
{
    return TemporaryName(file.string(), pid, tag);
}

AtomicFile::TemporaryState AtomicFile::TemporaryStateOf(const std::string& fileName)
{
    const size_t mark = fileName.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0)
        return TemporaryState::NotTemporary;
    // "<pid>" (older versions) or "<pid>-<tag>"; a pid of at most 10 digits.
    const std::string_view rest = std::string_view(fileName).substr(mark + 5);
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits]))
        ++digits;
    const std::string_view tag = rest.substr(digits);
    if (digits == 0 || digits > 10 ||
        !(tag.empty() || (tag.size() == 1 + TEMPORARY_TAG_DIGITS && tag[0] == '-' &&
                          std::all_of(tag.begin() + 1, tag.end(), IsTagDigit))))
        return TemporaryState::NotTemporary;
    const long long pid = std::stoll(std::string(rest.substr(0, digits)));
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return TemporaryState::NotTemporary;
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
        return TemporaryState::Live;
    return TemporaryState::Stale;
}

namespace {

// A temporary of a gone writer, held locked through the returned fd; `link`
// tells a link in its place (no writer makes one), which has no lock to take.
FileDescriptor LockStaleTemporary(int folderFd, const std::string& name, bool& link)
{
    link = false;
    const AtomicFile::TemporaryState state = AtomicFile::TemporaryStateOf(name);
    // A writer of a tagged name holds it locked until the rename, so the lock
    // alone tells: a process id may belong to another namespace (pid 1 runs
    // here too). An older version's name keeps its writer's id as the proof.
    if (state == AtomicFile::TemporaryState::NotTemporary ||
        (state == AtomicFile::TemporaryState::Live && !HasWriterTag(name)))
        return FileDescriptor();
    FileDescriptor fd(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (fd.Get() < 0) {
        link = errno == ELOOP;
        return fd;
    }
    AtStep(AtomicFile::Step::LockingTemporary, name);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return FileDescriptor();
    return fd;
}

} // namespace

bool AtomicFile::IsStaleTemporaryIn(int folderFd, const std::string& name)
{
    bool link = false;
    return LockStaleTemporary(folderFd, name, link).Get() >= 0 || link;
}

bool AtomicFile::RemoveStaleTemporaryIn(int folderFd, const std::string& name)
{
    bool link = false;
    const FileDescriptor held = LockStaleTemporary(folderFd, name, link);
    // Removed only while its lock is held, and only if the name still is the
    // file locked: a writer that made it meanwhile then fails to lock it, or
    // locks it once the name is gone, and makes another either way.
    if (held.Get() < 0 ? !link : !StillNames(folderFd, name, held.Get()))
        return false;
    AtStep(Step::RemovingTemporary, name);
    return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

void AtomicFile::RemoveStaleTemporariesIn(const std::filesystem::path& folder, std::string_view prefix)
{
    const Folder open = Folder::OpenFollowingLink(folder.empty() ? "." : folder);
    if (open) {
        RemoveStaleTemporariesIn(open.Fd(), prefix);
    }
}

void AtomicFile::RemoveStaleTemporariesIn(int folderFd, std::string_view prefix)
{
    constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    RemoveStaleTemporariesIn(folderFd, prefix, {}, unbounded, unbounded);
}

std::size_t AtomicFile::RemoveStaleTemporariesIn(int folderFd, std::string_view prefix,
                                                 const std::function<bool()>& stop, std::size_t maxRemovals,
                                                 std::size_t maxLooked)
{
    // Read as it goes, so a bound on the entries bounds the walk itself.
    std::size_t removed = 0, looked = 0;
    Folder::OfFd(folderFd).ForEachName([&](const std::string& name) {
        if (removed >= maxRemovals || looked >= maxLooked || cleaningStopped.load() || (stop && stop()))
            return false;
        ++looked;
        AtStep(Step::ListingEntry, name);
        if (name.starts_with(prefix) && RemoveStaleTemporaryIn(folderFd, name))
            ++removed;
        return true;
    });
    return removed;
}

void AtomicFile::StopCleaning(bool stopped)
{
    cleaningStopped.store(stopped);
}

void AtomicFile::CleanOnceASession(const std::filesystem::path& target)
{
    const FileDescriptor fd = OpenParent(target);
    if (fd.Get() >= 0)
        CleanBeforeWrite(fd.Get(), target.filename().string(), Clean::OnceASession);
}

void AtomicFile::CleanOnceASessionFollowingLink(const std::filesystem::path& target)
{
    const FileDescriptor folder = OpenParent(target);
    if (folder.Get() < 0)
        return;
    // Beside the link too: its backup is written there, and a file stood there before it.
    const std::string name = target.filename().string();
    CleanBeforeWrite(folder.Get(), name, Clean::OnceASession);
    struct stat st {};
    uid_t owner = 0;
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return;
    if (const std::optional<std::filesystem::path> pointed =
            FollowableLink(folder.Get(), name, target, owner)) {
        FirstCleanOf(folder.Get(), name + ".bak"); // the clean above was the backup's too
        CleanOnceASession(*pointed);
    }
}

void AtomicFile::Write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup,
                       Clean clean)
{
    // What is inside the folder is never followed.
    const FileDescriptor fd = OpenParent(target);
    if (fd.Get() < 0) {
        ThrowErrno("cannot create", target.string());
    }
    WriteInFolder(fd.Get(), target.filename().string(), bytes, keepBackup, clean, target.string());
}

void AtomicFile::WriteIn(int folderFd, const std::string& name, std::string_view bytes, bool keepBackup,
                         Clean clean)
{
    WriteInFolder(folderFd, name, bytes, keepBackup, clean, name);
}

namespace {

AtomicFile::ReadResult ReadOpened(int opened, std::size_t maxBytes)
{
    AtomicFile::ReadResult result;
    FileDescriptor fd(opened);
    if (fd.Get() < 0) {
        result.Status = (errno == ENOENT || errno == ENOTDIR) ? AtomicFile::ReadStatus::Missing
                                                              : AtomicFile::ReadStatus::Failed;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.Status = AtomicFile::ReadStatus::Failed;
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.Status = AtomicFile::ReadStatus::TooLarge;
        return result;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.Status = AtomicFile::ReadStatus::Failed;
            return result;
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            // The file grew while being read.
            result.Status = AtomicFile::ReadStatus::TooLarge;
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.Status = AtomicFile::ReadStatus::Ok;
    result.Bytes = std::move(bytes);
    return result;
}

// Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

AtomicFile::ReadResult AtomicFile::Read(const std::filesystem::path& file, std::size_t maxBytes)
{
    ReadResult read = ReadOpened(::open(file.c_str(), READ_FLAGS), maxBytes);
    AtStep(Step::FileRead, file.string());
    return read;
}

AtomicFile::ReadResult AtomicFile::ReadIn(int folderFd, const std::string& name, std::size_t maxBytes)
{
    ReadResult read = ReadOpened(::openat(folderFd, name.c_str(), READ_FLAGS | O_NOFOLLOW), maxBytes);
    AtStep(Step::FileRead, name);
    return read;
}

AtomicFile::ReadStatus AtomicFile::CopyIn(int fromFolderFd, int toFolderFd, const std::string& name,
                                          std::size_t maxBytes)
{
    FileDescriptor file(::openat(fromFolderFd, name.c_str(), READ_FLAGS | O_NOFOLLOW));
    struct stat st {};
    // The mode of the file read, not of a path looked at again.
    const mode_t mode = file.Get() >= 0 && ::fstat(file.Get(), &st) == 0 ? KeptMode(st.st_mode) : 0600;
    const ReadResult read = ReadOpened(file.Get() >= 0 ? file.Release() : -1, maxBytes);
    if (read.Status == ReadStatus::Ok)
        WriteInFolder(toFolderFd, name, read.Bytes, false, Clean::None, name, mode);
    return read.Status;
}

void AtomicFile::WriteFollowingLink(const std::filesystem::path& target, std::string_view bytes,
                                    bool keepBackup, Clean clean)
{
    const FileDescriptor folder = OpenParent(target);
    if (folder.Get() < 0)
        ThrowErrno("cannot create", target.string());
    const std::string name = target.filename().string(), shown = target.string();
    struct stat st {};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
        WriteInFolder(folder.Get(), name, bytes, keepBackup, clean, shown);
        return;
    }
    uid_t owner = 0;
    const std::optional<std::filesystem::path> pointed = FollowableLink(folder.Get(), name, target, owner);
    if (!pointed) {
        // A link to nothing, or to what no save can replace: the link itself is kept aside.
        if (SetAsideAt(folder.Get(), name, "damaged").empty())
            ThrowErrno("cannot set aside", shown);
        WriteInFolder(folder.Get(), name, bytes, keepBackup, clean, shown);
        return;
    }
    AtStep(Step::LinkResolved, pointed->string());
    const FileDescriptor pointedFolder = OpenParent(*pointed);
    const std::string pointedName = pointed->filename().string(), pointedShown = pointed->string();
    if (pointedFolder.Get() < 0)
        ThrowErrno("cannot open the folder of", pointedShown);
    const FileDescriptor current(::openat(pointedFolder.Get(), pointedName.c_str(), READ_FLAGS | O_NOFOLLOW));
    if (current.Get() < 0 || ::fstat(current.Get(), &st) != 0)
        ThrowErrno("cannot open", pointedShown);
    // What was opened is checked again: the file may have been swapped since
    // for another's, or for something else than a file, to lead the save elsewhere.
    if (!S_ISREG(st.st_mode) || st.st_uid != owner) {
        errno = EINVAL; // replaced meanwhile
        ThrowErrno("cannot open", pointedShown);
    }
    if (keepBackup) {
        // The previous file, copied beside the link: the game's own folder keeps it.
        const ReadResult previous =
            ReadOpened(::fcntl(current.Get(), F_DUPFD_CLOEXEC, 0), static_cast<std::size_t>(-1));
        if (previous.Status != ReadStatus::Ok) {
            errno = EIO;
            ThrowErrno("cannot read", pointedShown);
        }
        const std::string backup = name + ".bak";
        SetAsideUnlessRegular(folder.Get(), backup, shown + ".bak");
        // The copy takes the mode of the file it copies.
        WriteInFolder(folder.Get(), backup, previous.Bytes, false, clean, shown + ".bak",
                      KeptMode(st.st_mode));
    }
    // Written beside the file it replaces, keeping its permissions, as an editor saves a linked file.
    WriteInFolder(pointedFolder.Get(), pointedName, bytes, false, clean, pointedShown, KeptMode(st.st_mode));
}

std::filesystem::path AtomicFile::SetAside(const std::filesystem::path& file, const std::string& reason)
{
    const FileDescriptor folder = OpenParent(file);
    const std::string aside =
        folder.Get() < 0 ? std::string() : SetAsideIn(folder.Get(), file.filename().string(), reason);
    return aside.empty() ? std::filesystem::path() : file.parent_path() / aside;
}

std::string AtomicFile::SetAsideIn(int folderFd, const std::string& name, const std::string& reason)
{
    const std::string aside = SetAsideAt(folderFd, name, reason);
    if (!aside.empty()) {
        ::fsync(folderFd);
    }
    return aside;
}

std::filesystem::path AtomicFile::CopyAside(const std::filesystem::path& file, std::string_view bytes,
                                            const std::string& reason)
{
    const FileDescriptor folder = OpenParent(file);
    if (folder.Get() < 0) {
        return {};
    }
    // The copy is as private as the file its bytes came from (through a link,
    // as the read went); where that is gone, private.
    struct stat st {};
    const mode_t mode = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? KeptMode(st.st_mode) : 0600;
    const std::string prefix = AsidePrefix(file.filename().string(), reason), stamp = AsideStampNow();
    const std::string base = prefix + stamp;
    const unsigned long first = FirstAsideTry(folder.Get(), prefix, stamp);
    for (unsigned long n = first; n < first + MAX_ASIDE_TRIES; ++n) {
        const std::string aside = AsideCandidate(base, n);
        // Made only where no entry has the name, so no earlier one is replaced;
        // private until its mode is set, as a write's temporary is.
        FileDescriptor fd(::openat(folder.Get(), aside.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        try {
            if (::fchmod(fd.Get(), mode) != 0) {
                ThrowErrno("cannot set the mode of", aside);
            }
            WriteAllTo(fd.Get(), bytes, aside);
            if (::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0) {
                ThrowErrno("cannot flush", aside);
            }
        } catch (const std::exception&) {
            ::unlinkat(folder.Get(), aside.c_str(), 0);
            return {};
        }
        ::fsync(folder.Get());
        return file.parent_path() / aside;
    }
    return {};
}

std::size_t AtomicFile::RemoveOlderAsidesIn(int folderFd, const std::string& name, const std::string& reason,
                                            std::size_t keep)
{
    // One damaged tree's worth, as a single remove takes.
    std::size_t budget = std::size_t{1} << 16;
    return RemoveOlderAsidesIn(folderFd, name, reason, keep, {}, budget);
}

std::size_t AtomicFile::RemoveOlderAsidesIn(int folderFd, const std::string& name, const std::string& reason,
                                            std::size_t keep, const std::function<bool()>& stop,
                                            std::size_t& budget)
{
    const Folder folder = Folder::OfFd(folderFd);
    const std::string prefix = AsidePrefix(name, reason);
    std::vector<std::pair<std::pair<std::string, unsigned long>, std::string>> asides;
    bool stopped = false;
    folder.ForEachName([&](const std::string& entry) {
        if (auto order = AsideOrder(entry, prefix)) {
            asides.emplace_back(std::move(*order), entry);
        }
        stopped = stop && stop();
        return !stopped;
    });
    if (stopped || asides.size() <= keep) {
        return 0;
    }
    std::sort(asides.begin(), asides.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t removed = 0;
    for (std::size_t i = keep; i < asides.size() && budget > 0 && !(stop && stop()); ++i) {
        AtStep(Step::RemovingAside, asides[i].second);
        removed += folder.RemoveWithContents(asides[i].second, stop, budget) ? 1 : 0;
    }
    if (removed > 0) {
        ::fsync(folderFd);
    }
    return removed;
}

} // namespace platform
