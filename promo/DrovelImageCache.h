#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ImageDecode.h"

namespace promo {

// Offer images in the "images" folder of the temporary folder, one file per
// address, named by a digest of the whole address and the extension of its
// last path segment, so two addresses never share a file.
// Downloads go without the client's headers, only over http or https, and
// are capped at MAX_IMAGE_BYTES; a file appears only once a complete, non-empty
// 2xx body was written (temporary file, flushed, renamed). Each file has its own lock.
class DrovelImageCache {
public:
    static constexpr const char* FOLDER = "images";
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
    static bool Exists(const std::string& url);
    // Downloads into the file when none exists yet; true when the file exists
    // afterwards. Throws DownloadFailed or DownloadAborted as above; anything
    // else it throws failed on our side (the folder, the disk), not the host.
    static bool DownloadIfMissing(const std::string& url);
    // Older versions kept an address's file under its last path segment: when
    // the address has no file and that name is a regular file of the folder
    // (no link, no name of this cache's own shape), it becomes the address's
    // file. True when it was taken over. Never throws.
    static bool TakeOverOlderFile(const std::string& url);
    // The file's bytes; none for an empty file; throws when missing.
    static std::optional<std::vector<uint8_t>> ReadBytes(const std::string& url);
    // True when a file was deleted. Never throws.
    static bool Delete(const std::optional<std::string>& url);
    // Deletes every file of the folder whose name is not kept, and the
    // temporaries of writers that are gone; a running writer's temporary stays.
    // Returns the number of files deleted. Never throws.
    static size_t DeleteAllBut(const std::set<std::string>& keptNames);
    // The temporaries of writers that are gone. Never throws.
    static void RemoveStaleTemporaries();
};

} // namespace promo
