#include "platform/files/Folder.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// O_NONBLOCK: a FIFO in the folder's place is refused, never waited on.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// What one RemoveWithContents may go through: whatever a damaged tree holds,
// the remove ends (and holds one fd a level).
constexpr int MAX_REMOVE_DEPTH = 16;
constexpr std::size_t MAX_REMOVE_ENTRIES = std::size_t{1} << 16;

int OpenNoFollow(const std::filesystem::path& path)
{
    return ::open(path.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
}

} // namespace

Folder Folder::Open(const std::filesystem::path& path, bool make)
{
    FileDescriptor fd(OpenNoFollow(path));
    if (fd.Get() >= 0 || !make)
        return Folder(std::move(fd));
    if (errno == ELOOP || errno == ENOTDIR) {
        // A rename moves a link itself: what it points at stays as it is.
        if (AtomicFile::SetAside(path, "damaged").empty())
            return Folder(FileDescriptor());
    } else if (errno != ENOENT) {
        return Folder(FileDescriptor());
    }
    ::mkdir(path.c_str(), 0755);
    return Folder(FileDescriptor(OpenNoFollow(path)));
}

Folder Folder::OpenFollowingLink(const std::filesystem::path& path)
{
    return Folder(FileDescriptor(::open(path.c_str(), FOLDER_FLAGS)));
}

Folder Folder::OfFd(int folderFd)
{
    return Folder(FileDescriptor(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)));
}

bool Folder::StandsInOwnFolder(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

std::vector<std::string> Folder::Names() const
{
    std::vector<std::string> names;
    ForEachName([&](const std::string& name) {
        names.push_back(name);
        return true;
    });
    return names;
}

void Folder::ForEachName(const std::function<bool(const std::string&)>& visit) const
{
    if (fd.Get() < 0)
        return;
    // The folder opened anew, not a copy of the fd: a copy shares its read
    // position with every other copy, so two listings would take each other's names.
    FileDescriptor own(::openat(fd.Get(), ".", FOLDER_FLAGS));
    DIR* listing = own.Get() < 0 ? nullptr : ::fdopendir(own.Get());
    if (!listing)
        return;
    own.Release();
    while (const dirent* e = ::readdir(listing)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && !visit(name))
            break;
    }
    ::closedir(listing);
}

Folder::Kind Folder::KindOf(const std::string& name) const
{
    struct stat st {};
    if (::fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::Regular;
    if (S_ISDIR(st.st_mode))
        return Kind::Directory;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    return Kind::Other;
}

bool Folder::Remove(const std::string& name) const
{
    return ::unlinkat(fd.Get(), name.c_str(), 0) == 0;
}

namespace {

bool RemoveEntry(int folderFd, const std::string& name, int depth, const std::function<bool()>& stop,
                 std::size_t& budget)
{
    if (budget == 0 || (stop && stop()))
        return false;
    --budget;
    // A link or a file goes itself; only a folder is opened, and never through a link.
    if (::unlinkat(folderFd, name.c_str(), 0) == 0)
        return true;
    if (errno != EISDIR || depth >= MAX_REMOVE_DEPTH)
        return false;
    const Folder inner =
        Folder::OfFd(FileDescriptor(::openat(folderFd, name.c_str(), FOLDER_FLAGS | O_NOFOLLOW)).Get());
    if (!inner)
        return false;
    inner.ForEachName([&](const std::string& entry) {
        RemoveEntry(inner.Fd(), entry, depth + 1, stop, budget);
        return budget > 0 && !(stop && stop());
    });
    return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

bool Folder::RemoveWithContents(const std::string& name) const
{
    std::size_t budget = MAX_REMOVE_ENTRIES;
    return RemoveEntry(fd.Get(), name, 0, {}, budget);
}

bool Folder::RemoveWithContents(const std::string& name, const std::function<bool()>& stop,
                                std::size_t& budget) const
{
    return RemoveEntry(fd.Get(), name, 0, stop, budget);
}

bool Folder::RenameIfFree(const std::string& from, const std::string& to) const
{
    return ::renameat2(fd.Get(), from.c_str(), fd.Get(), to.c_str(), RENAME_NOREPLACE) == 0;
}

bool Folder::HoldsReadableFile(const std::string& name, std::size_t maxBytes) const
{
    const FileDescriptor file(
        ::openat(fd.Get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    struct stat st {};
    return file.Get() >= 0 && ::fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
           static_cast<unsigned long long>(st.st_size) <= maxBytes;
}

AtomicFile::ReadResult Folder::Read(const std::string& name, std::size_t maxBytes) const
{
    return AtomicFile::ReadIn(fd.Get(), name, maxBytes);
}

} // namespace platform
