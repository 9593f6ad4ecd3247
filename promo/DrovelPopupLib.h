#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "promo/PromoRecords.h"

namespace promo {

// The pop-up promotion: one offer at a time, asked for after each session
// start unless the one held is still worth keeping, kept with the used ids in
// "popupscache.dat" and its image under "images/" in the temporary folder.
// The held record is built whole and then published; the game thread reads it
// without a lock. Every operation catches its own failures and ends quietly.
class DrovelPopupLib {
public:
    using PopupPtr = std::shared_ptr<const PopupResult>;
    static constexpr int CACHE_MAX_NUM_USED_IDS_COUNT = 30;
    static constexpr const char* POPUPS_CACHE_DATAFILE = "popupscache.dat";
    static constexpr const char* JSON_NAME_CACHED_USED_POPUP_IDS = "cachedAlreadyUsedPopups";
    static constexpr const char* JSON_NAME_CACHED_POPUP = "cachedPopup";
    // Starts whose image download failed for the cached pop-up; absent means none.
    static constexpr const char* JSON_NAME_CACHED_POPUP_IMAGE_FAILURES = "cachedPopupImageFailures";
    // A pop-up whose image fails to download at this many starts is let go.
    static constexpr int MAX_FAILED_IMAGE_STARTS = 3;

    // Worker: the session start's steps. Despite their names, the "...Async"
    // operations run on the calling thread and return when they are done.
    // RequestPopupIfRequired begins a start (an answered session); over all
    // of a start's steps an image that does not come is asked of its host
    // once. A load takes over an image file that an older version kept under
    // another name.
    static void InitializeAsync();
    static void RequestPopupIfRequired();
    static void LoadPopupCacheAsync();
    static void SavePopupCacheAsync(const PopupResult& popup);

    // What the cache file holds. Any thread.
    struct PopupCache {
        // Present when the file lists them; a bad entry ends the list there.
        std::optional<std::vector<int64_t>> UsedIds;
        std::shared_ptr<PopupResult> Popup;
        // Starts whose image download failed for Popup; 0 when absent, unreadable
        // or past MAX_FAILED_IMAGE_STARTS.
        int ImageFailures = 0;
        // The file holds a count that reads as none: the next write of the
        // record puts ImageFailures in its place.
        bool ImageFailuresDamaged = false;
        // Why the reading stopped (the record is then none); empty when whole.
        std::string Error;
    };
    // Throws ParseStopped (and reads nothing) once `stopping` holds.
    static PopupCache ReadPopupCache(const std::string& text, const std::function<bool()>& stopping = {});
    // Without a pop-up, the file keeps only the used ids.
    static std::string WritePopupCache(const PopupResult* popup, const std::vector<int64_t>& usedIds,
                                       int imageFailures = 0);
    static bool IsCachedPopupStillValid();
    enum class ImageOutcome {
        Loaded,
        // No address, the image host failed the download, or the file failed; a
        // later start tries again.
        Failed,
        // The client ended the download (it is stopping): no fault of the image.
        Stopped,
        // The image came but could not be kept on our side (a full disk, a
        // folder that is not one): no fault of the image host.
        NotStored,
        // An address (or file name) the image cache refuses: it never will load.
        Refused,
    };
    // Downloads the image when no file has its name, then loads its bytes into
    // the (not yet published) record; none unless Loaded.
    static ImageOutcome DownloadAndCachePopupImagesIfNeeded(PopupResult& popup);
    // The cached file's name; throws std::invalid_argument for an address it refuses.
    static std::string GetPopupImageFileName(const std::string& urlString);
    // Deletes the image file in the background, as bytes that are no image,
    // for whoever names them; the pop-up's other deletes keep a file that a
    // promotion names too.
    static void DeletePopupImagesFromCache(const std::string& imageKey);
    // The image file names of the held pop-up and of the cache file's. Any thread.
    static std::set<std::string> ImageFileNamesInUse();

    // Game thread.
    // The held pop-up when it is due (or forced), else none. Throws the
    // client's not-set-up exceptions when the game skipped its set-up.
    static PopupPtr CheckIfPopupShouldBeShown(bool debugForceShow);
    static PopupPtr GetReadyPopupIfAny();
    // Logs a view and counts one showing (saving the cache in the background).
    static void LogPopupView(const PopupPtr& popup);
    static void MarkThatPopupHasBeenShown(const PopupPtr& popup);
    static void LogPopupClick(const PopupPtr& popup);
    // Logs a click and opens the store page or click address.
    static void DoPopupClick(const PopupPtr& popup);
    // The pop-up's image bytes are refused as an image: lets the pop-up go (the
    // held record now, the cache file's and the image file in the background),
    // so the next session asks for another. Records already handed out stay
    // valid. The worker lets go in the same way a pop-up whose image address
    // is refused, or whose image failed to download at MAX_FAILED_IMAGE_STARTS starts.
    static void InvalidatePopupImage(const PopupPtr& popup);
    // Worker: drops the cache file's pop-up when it has this id, keeping the
    // used ids with this one among them.
    static void ForgetCachedPopup(int64_t id);
    static void LogPopupAction(const PopupPtr& popup, const std::string& action);

    static std::string convertLongArrayToStringList(const std::vector<int64_t>& ids);
    static bool IsInitialized();
    static bool GetIsFirstGameSession();
    static std::vector<int64_t> CachedAlreadyUsedPopups();

    // Tests: nothing held, no used ids, not initialized.
    static void ResetForTesting();
};

} // namespace promo
