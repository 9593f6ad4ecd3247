/*
 * Reads, writes and deletes files of the temporary folder by bare name, one thread at a time per
 * path. An operation turns the name into a path, takes that path's lock from a table shared by the
 * whole process, and only then touches the disk. ReadFile decodes to UTF-8 after it has let the
 * lock go. The locks are not recursive: a thread that holds one must not start an operation on the
 * same path.
 */
#include "promo/DrovelFilePlatformHelpers.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "framework/services/QuarloJsonHelpers.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"
#include "platform/system/Utf8.h"
#include "promo/DrovelHttp.h"

namespace promo {

struct DrovelFilePlatformHelpers::PathLock::Entry {
    std::string Path;
    std::mutex Mutex;
    // Holders and waiters; the entry goes when the last of them leaves.
    std::size_t Users = 0;
};

namespace {

using Entry = DrovelFilePlatformHelpers::PathLock::Entry;

struct LockTable {
    // Guards Entries and each entry's Users. It is never held while waiting for an entry's Mutex,
    // so a busy path does not hold up the others.
    std::mutex Lock;
    // Keyed by the path's text, so two spellings of one file would get two separate locks.
    std::map<std::string, std::unique_ptr<Entry>> Entries;
};

LockTable& Locks()
{
    // Outlives the workers at exit.
    static LockTable& table = *new LockTable;
    return table;
}

// Takes table.Lock itself, so the caller must not hold it. With one holder and one waiter Users is
// 2: the holder's leave makes it 1 and the entry stays, the waiter's makes it 0 and frees it.
void Leave(Entry* entry)
{
    LockTable& table = Locks();
    std::lock_guard guard(table.Lock);
    if (--entry->Users == 0)
        table.Entries.erase(table.Entries.find(entry->Path));
}

} // namespace

DrovelFilePlatformHelpers::PathLock::~PathLock()
{
    // Unlocked first: Leave may free the entry, and destroying a locked mutex is undefined
    // behaviour.
    entry->Mutex.unlock();
    Leave(entry);
}

DrovelFilePlatformHelpers::PathLock DrovelFilePlatformHelpers::LockFor(const std::filesystem::path& path)
{
    LockTable& table = Locks();
    Entry* entry = nullptr;
    {
        std::lock_guard guard(table.Lock);
        auto& slot = table.Entries[path.string()];
        if (!slot) {
            slot = std::make_unique<Entry>();
            slot->Path = path.string();
        }
        // Counted before the wait and under table.Lock, so the entry cannot be freed between here
        // and the lock below.
        ++slot->Users;
        entry = slot.get();
    }
    try {
        entry->Mutex.lock();
    } catch (...) {
        // The count taken above is given back, or the entry would stay in the table for good.
        Leave(entry);
        throw;
    }
    return PathLock(entry);
}

std::size_t DrovelFilePlatformHelpers::LockedPathCountForTesting()
{
    LockTable& table = Locks();
    std::lock_guard guard(table.Lock);
    return table.Entries.size();
}

std::size_t DrovelFilePlatformHelpers::PathLockUsersForTesting(const std::filesystem::path& path)
{
    LockTable& table = Locks();
    std::lock_guard guard(table.Lock);
    // A find, since operator[] would add an entry for a path nobody uses.
    const auto found = table.Entries.find(path.string());
    return found == table.Entries.end() ? 0 : found->second->Users;
}

namespace {

std::string ReadAllBytes(const std::filesystem::path& path)
{
    using platform::AtomicFile;
    static_assert(DrovelFilePlatformHelpers::MAX_FILE_BYTES ==
                  framework::services::QuarloJsonHelpers::MAX_TEXT_BYTES);
    // A cache is read at the start, on the client's worker, and may be saved
    // only at the quit, whose saves clean nothing: its first read cleans.
    AtomicFile::CleanOnceASession(path);
    AtomicFile::ReadResult read = AtomicFile::Read(path, DrovelFilePlatformHelpers::MAX_FILE_BYTES);
    const std::string name = path.filename().string();
    switch (read.Status) {
    case AtomicFile::ReadStatus::Ok:
        return std::move(read.Bytes);
    case AtomicFile::ReadStatus::Missing:
        throw std::system_error(ENOENT, std::generic_category(), "cannot open " + name);
    case AtomicFile::ReadStatus::TooLarge:
        throw std::system_error(EFBIG, std::generic_category(),
                                name + " is larger than " +
                                    std::to_string(DrovelFilePlatformHelpers::MAX_FILE_BYTES) + " bytes");
    case AtomicFile::ReadStatus::Failed:
        break;
    }
    throw std::system_error(EIO, std::generic_category(), name + " is not a regular file, or cannot be read");
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    auto unit = [&](size_t i) {
        auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    };
    // An odd last byte makes no full unit and is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                platform::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD; the unit after it is read on its own in
        // the next round.
        platform::AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

} // namespace

std::filesystem::path DrovelFilePlatformHelpers::PathOf(const std::string& name)
{
    // The length 3 keeps the NUL in the set of refused characters; without it the string would end
    // before the NUL.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        throw std::invalid_argument("refused file name");
    return platform::TemporaryFolder() / name;
}

std::optional<std::vector<uint8_t>> DrovelFilePlatformHelpers::ReadFileAsBytes(const std::string& name)
{
    const auto path = PathOf(name);
    const auto guard = LockFor(path);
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
        const auto guard = LockFor(path);
        bytes = ReadAllBytes(path);
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return bytes.substr(3);
    if (bytes.starts_with("\xFF\xFE"))
        return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
    // Without a mark the bytes go out as they are, not checked for being UTF-8.
    return bytes;
}

void DrovelFilePlatformHelpers::WriteContentsToFile(const std::string& name, std::string_view data)
{
    // Its reader would refuse it: the file it would replace stays.
    if (data.size() > MAX_FILE_BYTES)
        throw std::system_error(EFBIG, std::generic_category(),
                                name + " not written: " + std::to_string(data.size()) + " bytes");
    const auto path = PathOf(name);
    const auto guard = LockFor(path);
    // The rename cannot replace a folder; only damage puts one here.
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is not taken for one, and with
    // ec a missing file counts as no folder instead of throwing.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
        platform::AtomicFile::SetAside(path, "damaged");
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
    const auto guard = LockFor(*file);
    // remove returns false when nothing is there, which is an error here; its other failures throw
    // filesystem_error, itself a std::system_error.
    if (!std::filesystem::remove(*file))
        throw std::system_error(ENOENT, std::generic_category(),
                                "cannot delete " + file->filename().string());
    return true;
}

} // namespace promo
