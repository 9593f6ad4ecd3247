#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/images/ImageDecode.h"

namespace promo {

// Offer images in the "images" folder of the temporary folder, one file per
// address, named by a digest of the whole address and the extension of its
// last path segment, so two addresses never share a file.
// Downloads go without the client's headers, only over http or https, and
// are capped at MAX_IMAGE_BYTES; a file appears only once a complete, non-empty
// 2xx body was written (temporary file, flushed, renamed). Each file has its own lock.
//
// The cache owns the folder. It is never reached through a link: a link, or
// anything but a folder, in its place is set aside as damaged and a folder
// made. Only names the cache makes (a digest name, or such a name's
// temporary) are ever deleted there; a link with such a name is removed
// itself, and nothing there is followed. Of the instances that share the
// temporary folder, only the one that holds the folder's own lock writes or
// deletes there, and only through the folder it locked; the others show
// what is cached and leave it as it is. A folder moved away or replaced is
// no longer the one it locked: the owner then gives it up.
class DrovelImageCache {
public:
    static constexpr const char* FOLDER = "images";
    // Older versions' lock file beside the folder: left as it is; only the
    // set-asides made of it are pruned.
    static constexpr const char* OLDER_LOCK_FILE = "images.lock";
    static constexpr size_t MAX_IMAGE_BYTES = platform::DecodedImage::MAX_BYTES;

    // A download the client ended itself (an abort, or the client stopping):
    // the image host did not fail it.
    struct DownloadAborted : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // A download the image host failed: an error status, a connection refused,
    // reset or timed out, an empty body or one past the cap.
    struct DownloadFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Throws std::invalid_argument for an address that is not absolute http or
    // https, or whose last segment is empty, ".", "..", holds "/", "\" or NUL:
    // refused before any download.
    static std::string FileNameOf(const std::string& url);
    static std::filesystem::path PathOf(const std::string& url);
    // True when the address's file is one the cache can use: a regular file
    // that opens for reading, neither empty nor past MAX_IMAGE_BYTES.
    static bool Exists(const std::string& url);
    // Downloads into the file unless it Exists (a regular file there that the
    // cache cannot use is removed first); true when the file exists
    // afterwards. Throws DownloadFailed or DownloadAborted as above (also
    // before any exchange when another instance owns the folder); anything
    // else it throws failed on our side (the folder, the disk), not the host.
    static bool DownloadIfMissing(const std::string& url);
    // Older versions kept an address's file under its last path segment: when
    // the address has no file and that name is a regular file of the folder
    // (no link, no name of this cache's own shape), it becomes the address's
    // file. True when it was taken over. Never throws.
    static bool TakeOverOlderFile(const std::string& url);
    // Each cache's load notes the addresses its file names; once every cache
    // is loaded, the regular files under their older names that are still
    // there (no kept record took them over) are removed. Every other name in
    // the folder stays. Only the folder's owner removes. A run that has not
    // swept yet (offline, say) then cleans as Sweep does, names aside. Never throw.
    static void NoteOlderNamesOf(const std::vector<std::optional<std::string>>& urls);
    static size_t RemoveOlderFilesNotTakenOver();
    // The file's bytes; none for an empty file; throws when missing.
    static std::optional<std::vector<uint8_t>> ReadBytes(const std::string& url);
    // True when a file was deleted (only the folder's owner deletes). Never throws.
    static bool Delete(const std::optional<std::string>& url);

    // The libraries that keep files here, each asked for the names it uses.
    enum class User { Promotions, Popup };
    using NamesInUse = std::function<std::set<std::string>()>;
    static void SetUser(User user, NamesInUse names);
    // Deletes the files of these addresses that no user names (asking every
    // user but `except`, which has let them go). Never throws.
    static void DeleteUnlessInUse(const std::vector<std::optional<std::string>>& urls,
                                  std::optional<User> except = std::nullopt);

    // Takes the folder for this run when no other instance holds it: then a
    // folder in its place is made sure of, and nothing removed (Sweep does
    // that). Anything no instance could hold
    // (a link, a file, a free folder this user may not write) is set aside
    // and a folder made; a folder this user cannot open may be another
    // user's running instance's and stays. What kept the folder is logged,
    // the same finding once a run. True while this instance owns it. Never throws.
    static bool TakeFolder();
    // False too once the folder it took is no longer at its path.
    static bool OwnsFolder();
    // Once every user's answer is processed: deletes the cache's files that no
    // user names and the temporaries of writers that are gone (a running
    // writer's temporary stays), and the first of a run keeps only the newest
    // few of the folder's and the older lock's set-asides. Image writes leave
    // all of this to it. It ends at the quit and after a bounded share a
    // session, leaving the rest to the next. The number of files deleted;
    // none unless this instance owns the folder. Never throws.
    static size_t Sweep();

    // Tests: lets the folder go and forgets the users.
    static void ResetForTesting();
};

} // namespace promo
