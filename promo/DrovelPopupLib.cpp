#include "promo/DrovelPopupLib.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"
#include "platform/system/Log.h"
#include "platform/system/PublishedPtr.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelLinks.h"
#include "promo/DrovelTasks.h"
#include "promo/JsonHelpers.h"
#include "promo/OfferExchange.h"
#include "promo/StringUtil.h"

namespace promo {
namespace {

// The newest ids, as many as a save keeps: the list goes into every request.
void KeepNewestUsedIds(std::vector<int64_t>& used)
{
    if (used.size() > static_cast<size_t>(DrovelPopupLib::CACHE_MAX_NUM_USED_IDS_COUNT))
        used.erase(used.begin(), used.end() - DrovelPopupLib::CACHE_MAX_NUM_USED_IDS_COUNT);
}

using PopupPtr = DrovelPopupLib::PopupPtr;
using Json = nlohmann::ordered_json;

struct PopupState {
    // Around every load and save of the cache file, so a save started by a
    // showing never interleaves with the worker's load or save.
    std::mutex cacheFileLock;
    std::mutex lockCachedAlreadyUsedPopups;
    std::vector<int64_t> cachedAlreadyUsedPopups;
    // Pop-ups let go this run: a load that still finds one in the file,
    // before its removal is written, does not take it back.
    std::set<int64_t> letGo;
    // Built whole, then published as one reference.
    platform::PublishedPtr<const PopupResult> cachedPopup;
    std::atomic<bool> isInitialized{false};
    // Images that did not come at this start, with what their one try gave.
    std::mutex triedLock;
    std::map<std::string, DrovelPopupLib::ImageOutcome> notLoadedThisStart;
    std::mutex randLock;
    std::mt19937 rand{
        static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count())};
};

PopupState& S()
{
    static PopupState& state = *new PopupState; // outlives the workers at exit
    return state;
}

void Log(const std::string& message)
{
    platform::Log::Write("pop-ups: " + message);
}

int Nonce()
{
    std::lock_guard guard(S().randLock);
    return std::uniform_int_distribution<int>(0, 999999)(S().rand);
}

std::vector<int64_t> UsedIds()
{
    std::lock_guard guard(S().lockCachedAlreadyUsedPopups);
    return S().cachedAlreadyUsedPopups;
}

// Counts id as used once; returns the newest ids a save keeps.
std::vector<int64_t> AddUsedId(int64_t id)
{
    std::lock_guard guard(S().lockCachedAlreadyUsedPopups);
    auto& used = S().cachedAlreadyUsedPopups;
    if (std::find(used.begin(), used.end(), id) == used.end())
        used.push_back(id);
    KeepNewestUsedIds(used);
    return used;
}

void AssertInDebugMode()
{
    if (DrovelLib::IsDebugModeEnabled())
        DrovelLib::AssertThatDrovelWasFullySetup();
}

bool IsLetGo(int64_t id)
{
    std::lock_guard guard(S().lockCachedAlreadyUsedPopups);
    return S().letGo.contains(id);
}

// Every publication checks letGo under the lock that letting go takes, so a
// load in flight while a pop-up is let go never takes it back.
void PublishUnlessLetGo(std::shared_ptr<const PopupResult> record)
{
    PopupState& s = S();
    std::lock_guard guard(s.lockCachedAlreadyUsedPopups);
    if (!s.letGo.contains(record->id))
        s.cachedPopup.store(std::move(record));
}

void ReplaceUnlessLetGo(PopupPtr expected, std::shared_ptr<const PopupResult> next)
{
    PopupState& s = S();
    std::lock_guard guard(s.lockCachedAlreadyUsedPopups);
    if (!s.letGo.contains(next->id))
        s.cachedPopup.compare_exchange_strong(expected, std::move(next));
}

// For the rest of this run: no load publishes the pop-up again, and the held record goes.
void MarkLetGo(int64_t id)
{
    PopupState& s = S();
    std::lock_guard guard(s.lockCachedAlreadyUsedPopups);
    s.letGo.insert(id);
    if (PopupPtr held = s.cachedPopup.load(); held && held->id == id)
        s.cachedPopup.store(nullptr);
}

// The pop-up's image file, unless a promotion names it too.
void DeleteImageNoPromotionNames(const std::optional<std::string>& address)
{
    DrovelImageCache::DeleteUnlessInUse({address}, DrovelImageCache::User::Popup);
}

// Worker: lets the pop-up go here, in the cache file and in the image folder.
void LetGoNow(const PopupResult& popup, const std::string& why)
{
    Log("pop-up " + std::to_string(popup.id) + " let go: " + why);
    MarkLetGo(popup.id);
    DrovelPopupLib::ForgetCachedPopup(popup.id);
    DeleteImageNoPromotionNames(popup.imageKey);
}

void ForgetTheTriesOfThisStart()
{
    std::lock_guard guard(S().triedLock);
    S().notLoadedThisStart.clear();
}

// Worker: the pop-up's image, asked of its host at most once a start: a later
// load in the same start that finds no file takes the first try's outcome.
DrovelPopupLib::ImageOutcome LoadImageOncePerStart(PopupResult& popup)
{
    using ImageOutcome = DrovelPopupLib::ImageOutcome;
    PopupState& s = S();
    if (popup.imageKey) {
        std::optional<ImageOutcome> tried;
        {
            std::lock_guard guard(s.triedLock);
            if (auto it = s.notLoadedThisStart.find(*popup.imageKey); it != s.notLoadedThisStart.end())
                tried = it->second;
        }
        if (tried && !DrovelImageCache::Exists(*popup.imageKey)) {
            popup.imageBytes.clear();
            return *tried;
        }
    }
    const ImageOutcome image = DrovelPopupLib::DownloadAndCachePopupImagesIfNeeded(popup);
    if (popup.imageKey && (image == ImageOutcome::Failed || image == ImageOutcome::NotStored)) {
        std::lock_guard guard(s.triedLock);
        s.notLoadedThisStart[*popup.imageKey] = image;
    }
    return image;
}

// Worker: the count of starts at which the cached pop-up's image did not
// download, kept in the cache file beside it. A failure adds one (true once
// that is the last start allowed), a download sets it back to 0 (a damaged
// count, read as 0, goes too), a stop or a fault on our side leaves it.
bool CountImageStart(int64_t id, DrovelPopupLib::ImageOutcome image)
{
    using ImageOutcome = DrovelPopupLib::ImageOutcome;
    if (image != ImageOutcome::Failed && image != ImageOutcome::Loaded)
        return false;
    PopupState& s = S();
    try {
        std::lock_guard fileGuard(s.cacheFileLock);
        auto cache = DrovelPopupLib::ReadPopupCache(
            DrovelFilePlatformHelpers::ReadFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE),
            DrovelTasks::IsStopping);
        if (!cache.Popup || cache.Popup->id != id)
            return false;
        int failures = 0;
        if (image == ImageOutcome::Failed) {
            failures = cache.ImageFailures + 1;
            if (failures >= DrovelPopupLib::MAX_FAILED_IMAGE_STARTS)
                return true;
            Log("pop-up " + std::to_string(id) + ": its image did not download at " +
                std::to_string(failures) + " of " + std::to_string(DrovelPopupLib::MAX_FAILED_IMAGE_STARTS) +
                " starts");
        } else if (cache.ImageFailures == 0 && !cache.ImageFailuresDamaged) {
            return false;
        }
        DrovelFilePlatformHelpers::WriteContentsToFile(
            DrovelPopupLib::POPUPS_CACHE_DATAFILE,
            DrovelPopupLib::WritePopupCache(cache.Popup.get(), AddUsedId(id), failures));
    } catch (const std::exception& e) {
        Log(std::string("CountImageStart: ") + LoggableText(e.what()));
    }
    return false;
}

// Worker: IsCachedPopupStillValid, also telling what became of the held
// pop-up's image at this call (Loaded when it was already held).
bool CachedPopupStillValid(DrovelPopupLib::ImageOutcome& image)
{
    using ImageOutcome = DrovelPopupLib::ImageOutcome;
    DrovelPopupLib::LoadPopupCacheAsync();
    PopupPtr held = S().cachedPopup.load();
    if (!held || !held->IsStillValidForCache())
        return false;
    image = ImageOutcome::Loaded;
    if (held->imageBytes.empty()) {
        // A published record never changes: a copy gets the image, then replaces it.
        auto refreshed = std::make_shared<PopupResult>(*held);
        image = LoadImageOncePerStart(*refreshed);
        if (image == ImageOutcome::Refused) {
            LetGoNow(*held, "its image address is refused");
            return false;
        }
        if (image == ImageOutcome::Loaded)
            CountImageStart(held->id, image);
        ReplaceUnlessLetGo(held, std::move(refreshed));
    }
    return true;
}

} // namespace

void DrovelPopupLib::InitializeAsync()
{
    LoadPopupCacheAsync();
}

void DrovelPopupLib::LoadPopupCacheAsync()
{
    PopupState& s = S();
    try {
        std::shared_ptr<PopupResult> record;
        bool countToReset = false;
        {
            std::lock_guard fileGuard(s.cacheFileLock);
            PopupCache cache = ReadPopupCache(DrovelFilePlatformHelpers::ReadFile(POPUPS_CACHE_DATAFILE),
                                              DrovelTasks::IsStopping);
            if (cache.UsedIds) {
                std::lock_guard guard(s.lockCachedAlreadyUsedPopups);
                s.cachedAlreadyUsedPopups = std::move(*cache.UsedIds);
            }
            if (!cache.Error.empty())
                throw std::runtime_error(cache.Error);
            if (cache.Popup)
                DrovelImageCache::NoteOlderNamesOf({cache.Popup->imageKey});
            record = std::move(cache.Popup);
            countToReset = cache.ImageFailures > 0 || cache.ImageFailuresDamaged;
        }
        if (record && IsLetGo(record->id))
            record.reset();
        if (record) {
            if (record->imageKey)
                DrovelImageCache::TakeOverOlderFile(*record->imageKey);
            const ImageOutcome image = LoadImageOncePerStart(*record);
            if (image == ImageOutcome::Refused) {
                LetGoNow(*record, "its image address is refused");
                record.reset();
            } else if (image == ImageOutcome::Loaded && countToReset) {
                CountImageStart(record->id, image);
            }
        }
        if (record)
            PublishUnlessLetGo(std::move(record));
        s.isInitialized = true;
    } catch (const std::exception& e) {
        Log(std::string("LoadPopupCache: ") + LoggableText(e.what()));
    }
}

void DrovelPopupLib::SavePopupCacheAsync(const PopupResult& popup)
{
    PopupState& s = S();
    try {
        std::lock_guard fileGuard(s.cacheFileLock);
        DrovelFilePlatformHelpers::WriteContentsToFile(POPUPS_CACHE_DATAFILE,
                                                       WritePopupCache(&popup, AddUsedId(popup.id)));
    } catch (const std::exception& e) {
        Log(std::string("SavePopupCache: ") + LoggableText(e.what()));
    }
}

DrovelPopupLib::PopupCache DrovelPopupLib::ReadPopupCache(const std::string& text,
                                                          const std::function<bool()>& stopping)
{
    using framework::services::ParseStopped;
    using framework::services::QuarloJsonHelpers;
    PopupCache cache;
    // The record's data sits two levels down (the file's object, the
    // record): room for data that its answer was read with at the full limit.
    Json obj;
    const framework::services::LetGoAtEnd release(obj, stopping);
    try {
        obj = QuarloJsonHelpers::ParseBounded(text, QuarloJsonHelpers::MAX_NESTING_DEPTH + 2,
                                              QuarloJsonHelpers::MAX_TEXT_BYTES, stopping);
        if (!obj.is_object())
            throw std::runtime_error("cache is not a JSON object");
        if (obj.contains(JSON_NAME_CACHED_USED_POPUP_IDS)) {
            const Json& ids = JsonHelpers::ReadArray(obj, JSON_NAME_CACHED_USED_POPUP_IDS);
            cache.UsedIds.emplace();
            for (const Json& id : ids) {
                framework::services::ThrowIfStopping(stopping, cache.UsedIds->size());
                auto value = TryParseInt64(JsonHelpers::ReadStringFromValue(id));
                if (!value) {
                    KeepNewestUsedIds(*cache.UsedIds);
                    throw std::runtime_error("used pop-up id is not a 64-bit integer");
                }
                cache.UsedIds->push_back(*value);
            }
            KeepNewestUsedIds(*cache.UsedIds);
        }
        if (obj.contains(JSON_NAME_CACHED_POPUP)) {
            cache.Popup = PopupResult::FromJsonValue(std::move(obj[JSON_NAME_CACHED_POPUP]));
            // Only a count this library can write counts; anything else is none.
            auto failures = obj.find(JSON_NAME_CACHED_POPUP_IMAGE_FAILURES);
            if (failures != obj.end() && failures->is_number_unsigned() &&
                failures->get<uint64_t>() <= static_cast<uint64_t>(MAX_FAILED_IMAGE_STARTS))
                cache.ImageFailures = static_cast<int>(failures->get<uint64_t>());
            else
                cache.ImageFailuresDamaged = failures != obj.end();
        }
    } catch (const ParseStopped&) {
        throw; // a read left at quit says nothing about the file
    } catch (const std::exception& e) {
        cache.Error = *e.what() ? e.what() : "unreadable cache";
        cache.Popup.reset();
    }
    return cache;
}

std::string DrovelPopupLib::WritePopupCache(const PopupResult* popup, const std::vector<int64_t>& usedIds,
                                            int imageFailures)
{
    Json obj = Json::object();
    if (popup)
        obj[JSON_NAME_CACHED_POPUP] = popup->GetAsJson();
    Json ids = Json::array();
    for (int64_t id : usedIds)
        ids.push_back(std::to_string(id));
    obj[JSON_NAME_CACHED_USED_POPUP_IDS] = std::move(ids);
    // A key of its own: readers that do not know it still read the file.
    if (popup && imageFailures > 0)
        obj[JSON_NAME_CACHED_POPUP_IMAGE_FAILURES] = imageFailures;
    return obj.dump();
}

bool DrovelPopupLib::IsCachedPopupStillValid()
{
    ImageOutcome image = ImageOutcome::Loaded;
    return CachedPopupStillValid(image);
}

void DrovelPopupLib::RequestPopupIfRequired()
{
    PopupState& s = S();
    ForgetTheTriesOfThisStart();
    try {
        ImageOutcome image = ImageOutcome::Loaded;
        if (CachedPopupStillValid(image)) {
            // The service answered this start, so an image its host failed counts
            // against the pop-up; after a few such starts it goes and another is
            // asked for. A stop counts nothing.
            PopupPtr held = s.cachedPopup.load();
            if (!held || image != ImageOutcome::Failed || !CountImageStart(held->id, image))
                return;
            LetGoNow(*held,
                     "its image did not download at " + std::to_string(MAX_FAILED_IMAGE_STARTS) + " starts");
        }
        if (PopupPtr held = s.cachedPopup.load(); held && held->imageKey)
            DeleteImageNoPromotionNames(held->imageKey);
        const std::string body =
            OfferExchange::Get(DrovelLib::GetURLs().POPUP_REQUEST_URL,
                               {{"appkey", DrovelLib::GetApplicationKey().value_or("")},
                                {"alreadyUsedPopups", convertLongArrayToStringList(UsedIds()), false}},
                               Nonce(), "request");
        std::shared_ptr<PopupResult> popup = PopupResult::ParseAnswer(body, DrovelTasks::IsStopping);
        if (!popup)
            return;
        if (!popup->FitsCache(DrovelTasks::IsStopping)) {
            Log("pop-up " + std::to_string(popup->id) + " refused: larger than its cache takes");
            return;
        }
        SavePopupCacheAsync(*popup);
        image = LoadImageOncePerStart(*popup);
        if (image == ImageOutcome::Refused)
            LetGoNow(*popup, "its image address is refused");
        else if (image == ImageOutcome::Failed && CountImageStart(popup->id, image))
            LetGoNow(*popup, "its image did not download");
        LoadPopupCacheAsync();
        s.isInitialized = true;
    } catch (const std::exception& e) {
        Log(std::string("RequestPopupIfRequired: ") + LoggableText(e.what()));
    }
}

DrovelPopupLib::ImageOutcome DrovelPopupLib::DownloadAndCachePopupImagesIfNeeded(PopupResult& popup)
{
    popup.imageBytes.clear();
    // A missing address is not a refused one: it counts as a failed download.
    if (!popup.imageKey)
        return ImageOutcome::Failed;
    try {
        DrovelImageCache::FileNameOf(*popup.imageKey);
    } catch (const std::invalid_argument&) {
        return ImageOutcome::Refused;
    } catch (const std::exception&) {
        return ImageOutcome::Failed;
    }
    try {
        DrovelImageCache::DownloadIfMissing(*popup.imageKey);
    } catch (const DrovelImageCache::DownloadAborted&) {
        return ImageOutcome::Stopped;
    } catch (const DrovelImageCache::DownloadFailed&) {
        return ImageOutcome::Failed;
    } catch (const std::exception& e) {
        Log("pop-up " + std::to_string(popup.id) + ": its image was not stored: " + LoggableText(e.what()));
        return ImageOutcome::NotStored;
    }
    try {
        auto bytes = DrovelImageCache::ReadBytes(*popup.imageKey);
        if (!bytes)
            return ImageOutcome::Failed;
        popup.imageBytes = std::move(*bytes);
        return ImageOutcome::Loaded;
    } catch (const std::exception&) {
        return ImageOutcome::Failed;
    }
}

std::string DrovelPopupLib::GetPopupImageFileName(const std::string& urlString)
{
    return DrovelImageCache::FileNameOf(urlString);
}

void DrovelPopupLib::DeletePopupImagesFromCache(const std::string& imageKey)
{
    DrovelTasks::Run("pop-up image delete", [imageKey] { DrovelImageCache::Delete(imageKey); });
}

PopupPtr DrovelPopupLib::CheckIfPopupShouldBeShown(bool debugForceShow)
{
    if (!DrovelLib::LoadPopupAds() || !DrovelLib::IsSessionReady() || !S().isInitialized)
        return nullptr;
    DrovelLib::AssertThatDrovelWasFullySetup();
    PopupPtr held = S().cachedPopup.load();
    if (!held)
        return nullptr;
    if (!debugForceShow && !held->IsStillValidToShowToUser())
        return nullptr;
    return held;
}

PopupPtr DrovelPopupLib::GetReadyPopupIfAny()
{
    return S().cachedPopup.load();
}

void DrovelPopupLib::LogPopupView(const PopupPtr& popup)
{
    AssertInDebugMode();
    if (!popup)
        return;
    LogPopupAction(popup, "view");
    popup->MarkWasShownToUser();
}

void DrovelPopupLib::MarkThatPopupHasBeenShown(const PopupPtr& popup)
{
    LogPopupView(popup);
}

void DrovelPopupLib::LogPopupClick(const PopupPtr& popup)
{
    AssertInDebugMode();
    if (!popup)
        return;
    LogPopupAction(popup, "click");
}

void DrovelPopupLib::DoPopupClick(const PopupPtr& popup)
{
    AssertInDebugMode();
    if (!popup)
        return;
    LogPopupAction(popup, "click");
    DrovelLinks::OpenOffer(popup->marketId, popup->clickUrl, "pop-up click");
}

void DrovelPopupLib::InvalidatePopupImage(const PopupPtr& popup)
{
    if (!popup)
        return;
    // Bytes refused as an image never will be an image: the pop-up is let go,
    // here and in the cache file, so the next session asks the service for
    // another (its id stays among the used ones the request names).
    MarkLetGo(popup->id);
    DrovelTasks::Run("pop-up let go", [id = popup->id] { ForgetCachedPopup(id); });
    if (popup->imageKey)
        DeletePopupImagesFromCache(*popup->imageKey);
}

std::set<std::string> DrovelPopupLib::ImageFileNamesInUse()
{
    PopupState& s = S();
    std::set<std::string> names;
    auto add = [&names](const std::optional<std::string>& address) {
        try {
            if (address)
                names.insert(DrovelImageCache::FileNameOf(*address));
        } catch (const std::invalid_argument&) {
        }
    };
    if (PopupPtr held = s.cachedPopup.load())
        add(held->imageKey);
    try {
        std::lock_guard fileGuard(s.cacheFileLock);
        PopupCache cache = ReadPopupCache(DrovelFilePlatformHelpers::ReadFile(POPUPS_CACHE_DATAFILE),
                                          DrovelTasks::IsStopping);
        if (cache.Popup)
            add(cache.Popup->imageKey);
    } catch (const framework::services::ParseStopped&) {
        throw; // names left unread: nothing may be deleted for want of them
    } catch (const std::exception&) {
        // No file (or none readable): only the held record names a file.
    }
    return names;
}

void DrovelPopupLib::ForgetCachedPopup(int64_t id)
{
    PopupState& s = S();
    try {
        std::lock_guard fileGuard(s.cacheFileLock);
        PopupCache cache = ReadPopupCache(DrovelFilePlatformHelpers::ReadFile(POPUPS_CACHE_DATAFILE),
                                          DrovelTasks::IsStopping);
        // A pop-up saved since then is another one and stays.
        if (!cache.Popup || cache.Popup->id != id)
            return;
        DrovelFilePlatformHelpers::WriteContentsToFile(POPUPS_CACHE_DATAFILE,
                                                       WritePopupCache(nullptr, AddUsedId(id)));
    } catch (const std::exception& e) {
        Log(std::string("ForgetCachedPopup: ") + LoggableText(e.what()));
    }
}

void DrovelPopupLib::LogPopupAction(const PopupPtr& popup, const std::string& action)
{
    if (!popup || !DrovelLib::IsValidSessionId())
        return;
    DrovelTasks::Run("pop-up log", [id = popup->id, action] {
        const std::string reply =
            OfferExchange::Get(DrovelLib::GetURLs().POPUP_LOG_URL,
                               {{"popup", std::to_string(id)}, {"action", action}}, Nonce(), "pop-up log");
        OfferExchange::ShowErrorLines(reply, "Popup click failed: ");
    });
}

std::string DrovelPopupLib::convertLongArrayToStringList(const std::vector<int64_t>& ids)
{
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i)
        text += (i ? "," : "") + std::to_string(ids[i]);
    return text;
}

bool DrovelPopupLib::IsInitialized()
{
    return S().isInitialized;
}

bool DrovelPopupLib::GetIsFirstGameSession()
{
    // Nothing counts sessions here: the counter stays 0.
    return true;
}

std::vector<int64_t> DrovelPopupLib::CachedAlreadyUsedPopups()
{
    return UsedIds();
}

void DrovelPopupLib::ResetForTesting()
{
    PopupState& s = S();
    s.cachedPopup.store(nullptr);
    s.isInitialized = false;
    ForgetTheTriesOfThisStart();
    std::lock_guard guard(s.lockCachedAlreadyUsedPopups);
    s.cachedAlreadyUsedPopups.clear();
    s.letGo.clear();
}

} // namespace promo
