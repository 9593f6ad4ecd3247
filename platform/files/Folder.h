#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/system/FileDescriptor.h"

namespace platform {

// A folder opened without following a link in its place. Everything done
// inside goes through the open folder and never follows a link there, so
// neither a link nor a later rename of the path redirects it.
class Folder {
public:
    enum class Kind { Missing, Regular, Directory, Link, Other };

    // None when the path is missing, a link or anything but a folder. With
    // make, a missing folder is made, and anything else in its place is set
    // aside as damaged (a link's target is left as it is) and a folder made.
    static Folder Open(const std::filesystem::path& path, bool make);
    // A folder the caller chose, which may be reached through a link; what is
    // inside is still never followed. None when it is no folder.
    static Folder OpenFollowingLink(const std::filesystem::path& path);
    // The folder that an open folder's fd names, through a copy of the fd.
    static Folder OfFd(int folderFd);
    // Whether the folder the path stands in (its parent, links followed) is
    // this user's own: only there may what another user left be moved aside.
    static bool StandsInOwnFolder(const std::filesystem::path& path);

    explicit operator bool() const { return fd.Get() >= 0; }
    int Fd() const { return fd.Get(); }

    // The names it holds now, "." and ".." left out.
    std::vector<std::string> Names() const;
    // Calls visit with each name, "." and ".." left out, reading the listing
    // as it goes, until visit returns false: a stop part-way reads no more of
    // a large folder. Entries removed meanwhile are fine. Each call (and
    // Names) reads a listing of its own, whatever other threads list.
    void ForEachName(const std::function<bool(const std::string&)>& visit) const;
    Kind KindOf(const std::string& name) const;
    // Removes the entry itself (a link, never its target); never a folder.
    bool Remove(const std::string& name) const;
    // Removes the entry, a folder with everything it holds, through open
    // folders and never following a link; a tree deeper or larger than a
    // bound is left (partly) in place. False when the entry stayed.
    bool RemoveWithContents(const std::string& name) const;
    // The same with a bound the caller keeps across calls: at most `budget`
    // entries (counted down), and none once stop() is true.
    bool RemoveWithContents(const std::string& name, const std::function<bool()>& stop,
                            std::size_t& budget) const;
    // Gives the entry (a link itself, never its target) a name that is free.
    bool RenameIfFree(const std::string& from, const std::string& to) const;
    // Whether the entry is a regular file, no link, that opens for reading
    // and holds 1 to maxBytes bytes.
    bool HoldsReadableFile(const std::string& name, std::size_t maxBytes) const;
    // AtomicFile::Read of the entry; a link in its place is Failed.
    AtomicFile::ReadResult Read(const std::string& name, std::size_t maxBytes) const;

private:
    explicit Folder(FileDescriptor fd) : fd(std::move(fd)) {}
    FileDescriptor fd;
};

} // namespace platform
