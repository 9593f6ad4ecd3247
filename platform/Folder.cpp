/*
 * Works on a folder through one open descriptor, so that entries are listed, examined, read,
 * renamed and removed relative to that folder even if its path is later renamed or replaced.
 * Opening can refuse links or follow them, and a failed open gives a Folder without a valid
 * descriptor, for which Names is empty.
 */
#include "platform/Folder.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// O_NONBLOCK: a FIFO in the folder's place is refused, never waited on.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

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
    // errno is still that of the failed open. A link or a file occupies the path, and it has to
    // move before mkdir can use the name.
    if (errno == ELOOP || errno == ENOTDIR) {
        // A rename moves a link itself: what it points at stays as it is.
        if (AtomicFile::SetAside(path, "damaged").empty())
            return Folder(FileDescriptor());
    } else if (errno != ENOENT) {
        return Folder(FileDescriptor());
    }
    ::mkdir(path.c_str(), 0755);
    // This open decides the outcome, not mkdir: if another process made the folder first, mkdir
    // fails but the open succeeds.
    return Folder(FileDescriptor(OpenNoFollow(path)));
}

Folder Folder::OpenFollowingLink(const std::filesystem::path& path)
{
    return Folder(FileDescriptor(::open(path.c_str(), FOLDER_FLAGS)));
}

std::vector<std::string> Folder::Names() const
{
    std::vector<std::string> names;
    if (fd.Get() < 0)
        return names;
    // closedir also closes the descriptor it was given, so it gets a duplicate. Duplicates share
    // one read position, and without the rewind a second call would start where the first ended.
    DIR* listing = ::fdopendir(::dup(fd.Get()));
    if (!listing)
        return names;
    ::rewinddir(listing);
    while (const dirent* e = ::readdir(listing)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

Folder::Kind Folder::KindOf(const std::string& name) const
{
    struct stat st {};
    // Any failure counts as Missing, not just an absent entry.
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
    // With flags 0 a folder is refused, and a link is removed rather than what it points at.
    return ::unlinkat(fd.Get(), name.c_str(), 0) == 0;
}

bool Folder::RenameIfFree(const std::string& from, const std::string& to) const
{
    // The kernel checks and renames in one step, so an entry that appears at the last moment is
    // not overwritten.
    return ::renameat2(fd.Get(), from.c_str(), fd.Get(), to.c_str(), RENAME_NOREPLACE) == 0;
}

AtomicFile::ReadResult Folder::Read(const std::string& name, std::size_t maxBytes) const
{
    return AtomicFile::ReadIn(fd.Get(), name, maxBytes);
}

} // namespace platform
