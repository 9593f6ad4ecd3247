#include "platform/system/FolderOwner.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/FileDescriptor.h"

namespace platform {

void GiveToFolderOwner(int folderFd, int madeFd)
{
    struct stat folder {
    }, made{};
    if (folderFd < 0 || madeFd < 0 || ::fstat(folderFd, &folder) != 0 || folder.st_uid == ::geteuid() ||
        ::fstat(madeFd, &made) != 0 || (made.st_uid == folder.st_uid && made.st_gid == folder.st_gid))
        return;
    // A folder, or a file whose one name is this one: never a hard link the
    // folder's owner may have made to a file of someone else's.
    if (!S_ISDIR(made.st_mode) && !(S_ISREG(made.st_mode) && made.st_nlink == 1))
        return;
    // Only a process that may give files away (root) gets this far and succeeds.
    [[maybe_unused]] const int ignored = ::fchown(madeFd, folder.st_uid, folder.st_gid);
}

void GiveFolderToParentsOwner(const std::filesystem::path& made)
{
    const std::filesystem::path parent = made.parent_path().empty() ? "." : made.parent_path();
    const FileDescriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FileDescriptor madeFd(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    GiveToFolderOwner(parentFd.Get(), madeFd.Get());
}

bool MakeFoldersOfOwner(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeFoldersOfOwner(parent))
        return false;
    if (::mkdir(folder.c_str(), 0755) == 0)
        GiveFolderToParentsOwner(folder);
    else if (errno != EEXIST)
        return false;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
