/*
 * Moves promotion records from the cache file or a server answer through pending, processing and
 * ready lists, all guarded by one lock, and hands ready ones to the game. A record becomes ready
 * once the images the game's orientations need are cached; otherwise it is dropped and its files
 * are offered for deletion. Loading the cache uses files already on disk and leaves deletions
 * waiting; a request downloads, then deletes what was dropped, trims the ready list and saves it.
 * The game side draws one ready record at random, weighted by priority, reuses that draw for a
 * while, and logs views and clicks through background tasks.
 */
#include "promo/DrovelPromoLib.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"
#include "platform/system/KeptUntilExit.h"
#include "platform/system/Log.h"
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

using PromoPtr = DrovelPromoLib::PromoPtr;
using Json = nlohmann::ordered_json;

struct PromoState {
    // Guards the four record lists below. It is not recursive, so image deletes and update
    // handlers, which may need the lists, run after it is released.
    std::mutex promoLock;
    // Taken from the front one at a time: an answer may queue thousands.
    std::deque<PromoPtr> pendingPromos, deleteablePromos;
    // Kept in ascending priority value, ties in order of arrival; the insert in
    // ProcessPendingPromosAsync maintains this and the erases preserve it.
    std::vector<PromoPtr> readyPromos;
    // Taken from the pending list and not yet ready: their files are in use too.
    std::vector<PromoPtr> processingPromos;

    // Game thread only.
    PromoPtr cachedTopPromo;
    // How many times the cached draw was handed out again; at CACHE_PROMO_COUNT the next call
    // draws anew.
    int cachedTopPromoHits = 0;

    // Draw is called by the game thread and by background log tasks, so the engine and the test
    // replacement share this lock.
    std::mutex randLock;
    std::mt19937 rand{
        static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::function<int(int, int)> drawForTesting;

    // Replaced whole on each change, so raising needs no lock held.
    std::mutex handlersLock;
    std::shared_ptr<const std::vector<std::pair<int, DrovelPromoLib::PromosUpdatedHandler>>> handlers =
        std::make_shared<std::vector<std::pair<int, DrovelPromoLib::PromosUpdatedHandler>>>();
    // Only ever counts up, and ResetForTesting leaves it alone, so an old token cannot remove a
    // handler added later.
    int nextToken = 1;
};

PromoState& S()
{
    static PromoState& state = *new PromoState; // outlives the workers at exit
    return state;
}

void Log(const std::string& message)
{
    platform::Log::Write("promotions: " + message);
}

// A number from lo to hi, both ends included. The test replacement is clamped into the same range,
// so callers may index with the result. It runs with randLock held and so must not call Draw or
// SetDrawForTesting itself.
int Draw(int lo, int hi)
{
    PromoState& s = S();
    std::lock_guard guard(s.randLock);
    if (s.drawForTesting)
        return std::clamp(s.drawForTesting(lo, hi), lo, hi);
    return std::uniform_int_distribution<int>(lo, hi)(s.rand);
}

const std::optional<std::string>& AddressOf(const PromoResult& promo, ImageType type)
{
    switch (type) {
    case ImageType::Grid:
        return promo.gridButton;
    case ImageType::Landscape:
        return promo.landscape;
    case ImageType::Portrait:
        return promo.portrait;
    }
    // The function returns a reference, so "none" needs an object that outlives the call. The
    // other returned references are valid as long as the promo is.
    static const std::optional<std::string> none;
    return none;
}

std::vector<uint8_t>* BytesOf(PromoResult& promo, ImageType type)
{
    switch (type) {
    case ImageType::Grid:
        return &promo.gridImageBytes;
    case ImageType::Landscape:
        return &promo.landscapeImageBytes;
    case ImageType::Portrait:
        return &promo.portraitImageBytes;
    }
    return nullptr;
}

// Fills the record's byte field from the cached file. When the cache returns no bytes the field is
// emptied; when reading throws, the old bytes stay. Neither changes whether the image counts as
// cached.
void LoadImageBytes(PromoResult& promo, ImageType type, const std::string& url)
{
    try {
        auto bytes = DrovelImageCache::ReadBytes(url);
        if (auto* field = BytesOf(promo, type))
            *field = bytes ? std::move(*bytes) : std::vector<uint8_t>();
    } catch (...) {
        // The field keeps what it had.
    }
}

// Despite the name, deletes here and now on the calling thread. It uses Delete and not
// DeleteUnlessInUse, because InvalidatePromo wants the files gone even if another record names
// them.
void MarkStalePromosForDeletion(const PromoResult& promo)
{
    DrovelImageCache::Delete(promo.landscape);
    DrovelImageCache::Delete(promo.portrait);
    DrovelImageCache::Delete(promo.gridButton);
}

// The cached file's name for an address; none when no file can have one.
std::optional<std::string> FileNameIfAny(const std::optional<std::string>& address)
{
    if (!address)
        return std::nullopt;
    try {
        return DrovelImageCache::FileNameOf(*address);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// A dropped record's files, except those another record or the pop-up names too.
void DeleteFilesNoKeptRecordNames(const PromoResult& promo)
{
    DrovelImageCache::DeleteUnlessInUse({promo.landscape, promo.portrait, promo.gridButton});
}

// After an answer was processed to its end: its ready records take the place
// of earlier ones, which stay only to fill the cache up to CACHE_PROMO_COUNT,
// newest first, so that what the player saw is kept until there is better.
void KeepTheAnswersReadyRecords(const std::vector<PromoPtr>& answer)
{
    // Records are told apart by pointer, not by id, so an earlier record with the same id as one
    // in the answer still counts as earlier. The raw pointers stay valid because the ready list
    // owns the records and the lock is held until the end.
    std::set<const PromoResult*> keep;
    for (const auto& p : answer)
        keep.insert(p.get());
    std::lock_guard guard(S().promoLock);
    auto& ready = S().readyPromos;
    std::vector<const PromoResult*> earlier;
    for (const auto& r : ready)
        if (!keep.contains(r.get()))
            earlier.push_back(r.get());
    std::stable_sort(earlier.begin(), earlier.end(), [](const PromoResult* a, const PromoResult* b) {
        return a->_retrievedTime > b->_retrievedTime;
    });
    const size_t fromAnswer = ready.size() - earlier.size();
    const size_t count = static_cast<size_t>(DrovelPromoLib::CACHE_PROMO_COUNT);
    // Earlier records get the places the answer left free. With a count of 5, 3 ready from the
    // answer and 4 earlier ones, room is 2 and the two newest earlier ones stay. If the answer
    // alone reaches the count, room is 0 and none of its own records are cut.
    const size_t room = fromAnswer < count ? std::min(count - fromAnswer, earlier.size()) : 0;
    keep.insert(earlier.begin(), earlier.begin() + static_cast<std::ptrdiff_t>(room));
    std::erase_if(ready, [&](const PromoPtr& r) { return !keep.contains(r.get()); });
}

// Writes the ready records; false when the file was not written.
bool SaveReadyRecords()
{
    try {
        std::vector<PromoPtr> ready;
        {
            std::lock_guard guard(S().promoLock);
            // Copies the pointers under the lock; building the text and writing the file then
            // happen without it, so the game thread is not held up by the disk.
            ready = S().readyPromos;
        }
        // The text is built in full before the write is entered, so a record that cannot be turned
        // into JSON leaves the file untouched and returns false.
        DrovelFilePlatformHelpers::WriteContentsToFile(
            DrovelPromoLib::PROMOS_CACHE_DATAFILE,
            DrovelPromoLib::WritePromoCache(ready, DrovelLib::GetSessionId()));
        return true;
    } catch (const std::exception& e) {
        Log(std::string("SavePromoCache: ") + LoggableText(e.what()));
        return false;
    }
}

// A save holds at most an answer's records and the earlier ones, each within its bound.
static_assert((DrovelPromoLib::MAX_PROMOS_PER_ANSWER + DrovelPromoLib::CACHE_PROMO_COUNT) *
                      (MAX_CACHED_OFFER_BYTES + 1) +
                  1024 <=
              DrovelFilePlatformHelpers::MAX_FILE_BYTES);

// Keeps the MAX_PROMOS_PER_ANSWER first-ranked records (lowest priority values,
// ties in answer order) whose cache form fits, in answer order; returns the rest.
std::vector<PromoPtr> KeepAnswerBounded(std::vector<PromoPtr>& accepted)
{
    // Sorts indices instead of records, so the answer's own order is still there for the split
    // below. With a limit of 2 and priorities 5, 1, 3 the order is 1, 2, 0: the records with 1 and
    // 3 are kept in that sequence and the one with 5 is returned.
    std::vector<size_t> order(accepted.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return accepted[a]->priority < accepted[b]->priority; });
    std::vector<bool> keep(accepted.size(), false);
    size_t kept = 0, tooLarge = 0;
    for (size_t i : order) {
        if (kept == static_cast<size_t>(DrovelPromoLib::MAX_PROMOS_PER_ANSWER))
            break;
        // The size is measured only until enough records are kept. One that is too large takes no
        // place, so the next in rank gets its chance.
        if (accepted[i]->FitsCache(DrovelTasks::IsStopping)) {
            keep[i] = true;
            ++kept;
        } else {
            ++tooLarge;
        }
    }
    // Nothing was refused or cut, an empty answer included: accepted is left as it is.
    if (kept == accepted.size())
        return {};
    std::vector<PromoPtr> keptRecords, dropped;
    for (size_t i = 0; i < accepted.size(); ++i)
        (keep[i] ? keptRecords : dropped).push_back(std::move(accepted[i]));
    accepted = std::move(keptRecords);
    Log("the answer offered " + std::to_string(accepted.size() + dropped.size()) + " promotions; kept " +
        std::to_string(accepted.size()) +
        (tooLarge ? ", refused " + std::to_string(tooLarge) + " larger than the cache takes" : "") +
        ", dropped the rest");
    return dropped;
}

// Calls the handlers on the thread that processes the records, with no lock held, so a handler may
// read the ready list, subscribe or unsubscribe. A change made meanwhile counts from the next
// raise. One handler's std::exception is logged and does not keep the others from being called.
void RaisePromosUpdated(const PromoPtr& promo)
{
    std::shared_ptr<const std::vector<std::pair<int, DrovelPromoLib::PromosUpdatedHandler>>> handlers;
    {
        std::lock_guard guard(S().handlersLock);
        handlers = S().handlers;
    }
    for (const auto& [token, handler] : *handlers) {
        try {
            handler(promo);
        } catch (const std::exception& e) {
            Log(std::string("update handler failed: ") + e.what());
        }
    }
}

} // namespace

void DrovelPromoLib::InitializeAsync()
{
    LoadPromoCacheAsync();
}

// Fetches an answer, bounds it, runs it through the pending list with downloads and saves the
// outcome. True means the cache file was written. A failure in fetching, parsing or bounding comes
// before the lists are touched, so the ready records stay as they were.
bool DrovelPromoLib::RequestPromos()
{
    try {
        const std::string body = OfferExchange::Get(DrovelLib::GetURLs().PROMO_REQUEST_URL,
                                                    {{"appkey", DrovelLib::GetApplicationKey().value_or("")}},
                                                    Draw(0, 999999), "request");
        auto accepted = PromoResult::ParseAnswer(body, OfferTime::UtcNow(), DrovelTasks::IsStopping);
        std::vector<PromoPtr> dropped = KeepAnswerBounded(accepted);
        {
            std::lock_guard guard(S().promoLock);
            S().pendingPromos.insert(S().pendingPromos.end(), accepted.begin(), accepted.end());
            // Their files go with the deleteable records', after the processing.
            S().deleteablePromos.insert(S().deleteablePromos.end(), dropped.begin(), dropped.end());
        }
        // A stop part-way leaves the cache file, and the files it names, as they were.
        if (!ProcessPendingPromosAsync(true) || DrovelTasks::IsStopping())
            return false;
        // Must follow complete processing: it recognises the answer's records in the ready list by
        // the pointers still held in accepted.
        KeepTheAnswersReadyRecords(accepted);
        return SaveReadyRecords();
    } catch (const std::exception& e) {
        Log(std::string("RequestPromos: ") + LoggableText(e.what()));
    }
    return false;
}

// Reads the saved records, orders and trims them, then processes them without downloading. Until
// they are queued everything is in local lists, so an exception or a stop leaves the shared lists
// unchanged.
void DrovelPromoLib::LoadPromoCacheAsync()
{
    try {
        std::vector<PromoPtr> kept = ReadPromoCache(
            DrovelFilePlatformHelpers::ReadFile(PROMOS_CACHE_DATAFILE), DrovelTasks::IsStopping);
        std::vector<std::optional<std::string>> named;
        for (const auto& p : kept)
            named.insert(named.end(), {p->landscape, p->portrait, p->gridButton});
        // Done before the trimming, so the addresses of records about to be removed are noted too.
        DrovelImageCache::NoteOlderNamesOf(named);
        // Stable both times: records of one answer share a time and stay in
        // ascending priority.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const PromoPtr& a, const PromoPtr& b) { return a->priority < b->priority; });
        // Together the two sorts give newest first and, within one time, lowest priority value
        // first. Records of (time 20, priority 5), (10, 1), (20, 2) become (20, 2), (20, 5), (10,
        // 1), so trimming from the back takes the oldest first.
        std::stable_sort(kept.begin(), kept.end(), [](const PromoPtr& a, const PromoPtr& b) {
            return a->_retrievedTime > b->_retrievedTime;
        });
        // Records an earlier version kept past today's bound go, as those past the count do.
        std::vector<PromoPtr> removed;
        // The predicate both decides and collects. It captures removed by reference because the
        // algorithm may copy the predicate, and every copy has to fill the same list.
        std::erase_if(kept, [&removed](const PromoPtr& p) {
            framework::services::ThrowIfStopping(DrovelTasks::IsStopping, removed.size());
            if (p->FitsCache(DrovelTasks::IsStopping))
                return false;
            removed.push_back(p);
            return true;
        });
        while (kept.size() > static_cast<size_t>(CACHE_PROMO_COUNT)) {
            removed.push_back(kept.back());
            kept.pop_back();
        }
        {
            std::lock_guard guard(S().promoLock);
            S().pendingPromos.insert(S().pendingPromos.end(), kept.begin(), kept.end());
            S().deleteablePromos.insert(S().deleteablePromos.end(), removed.begin(), removed.end());
        }
        // With false nothing is downloaded and the removed records' files are not deleted yet.
        // They wait for the next complete run with downloads, whose answer may bring the same id
        // back.
        ProcessPendingPromosAsync(false);
    } catch (const std::exception& e) {
        Log(std::string("LoadPromoCache: ") + LoggableText(e.what()));
    }
}

void DrovelPromoLib::SavePromoCacheAsync()
{
    SaveReadyRecords();
}

// ReadPromoCache reads back "readyPromos" and ignores "lastSessionId". The list keeps the order it
// is given.
std::string DrovelPromoLib::WritePromoCache(const std::vector<PromoPtr>& ready, int64_t sessionId)
{
    Json array = Json::array();
    for (const auto& promo : ready)
        array.push_back(promo->GetAsJson());
    Json obj = Json::object();
    obj["readyPromos"] = std::move(array);
    obj["lastSessionId"] = std::to_string(sessionId);
    return obj.dump();
}

// Returns the records in file order and throws when the text is not an object or a record cannot
// be read. There is no partial result: one bad record gives up the whole list.
std::vector<PromoPtr> DrovelPromoLib::ReadPromoCache(const std::string& text,
                                                     const std::function<bool()>& stopping)
{
    // A record's button data sits three levels down (the file's object, the
    // list, the record): room for data that its answer was read with at the full limit.
    using framework::services::QuarloJsonHelpers;
    Json obj;
    // Set up before the parse, so that it covers obj on every way out, including an exception from
    // the parse itself.
    const framework::services::LetGoAtEnd release(obj, stopping);
    obj = QuarloJsonHelpers::ParseBounded(text, QuarloJsonHelpers::MAX_NESTING_DEPTH + 3,
                                          QuarloJsonHelpers::MAX_TEXT_BYTES, stopping);
    if (!obj.is_object())
        throw std::runtime_error("cache is not a JSON object");
    std::vector<PromoPtr> records;
    for (const Json& entry : JsonHelpers::ReadArray(obj, "readyPromos")) {
        if (stopping && records.size() % framework::services::STOP_CHECK_INTERVAL == 0 && stopping()) {
            // On a stop the records are moved out of this function, so unwinding does not spend
            // time destroying them. The check runs before the first record and then once per
            // STOP_CHECK_INTERVAL.
            platform::KeepUntilExit(std::move(records));
            throw framework::services::ParseStopped();
        }
        // Moves the entry's content out instead of copying it. That is allowed because obj is a
        // local, non-const value that is not read again after the loop.
        records.push_back(PromoResult::FromJsonValue(std::move(const_cast<Json&>(entry))));
    }
    return records;
}

// Takes pending records one by one until none is left or the client is stopping. False means
// records were left over or one was broken off by a stop. True can also come back during a stop if
// the list was already empty, so RequestPromos asks IsStopping as well.
bool DrovelPromoLib::ProcessPendingPromosAsync(bool downloadImages)
{
    PromoState& s = S();
    // Leaves the processing list however the record's processing ends.
    struct Processing {
        PromoPtr p;
        ~Processing() { Done(); }
        // Can be called early and again by the destructor: the first call clears p and the second
        // does nothing. It takes promoLock, so it must not run while that lock is held.
        void Done()
        {
            if (!p)
                return;
            std::lock_guard guard(S().promoLock);
            auto& list = S().processingPromos;
            if (auto it = std::find(list.begin(), list.end(), p); it != list.end())
                list.erase(it);
            p.reset();
        }
    };
    for (;;) {
        PromoPtr p;
        bool replacesReady = false;
        {
            std::lock_guard guard(s.promoLock);
            if (s.pendingPromos.empty() || DrovelTasks::IsStopping())
                break;
            p = std::move(s.pendingPromos.front());
            s.pendingPromos.pop_front();
            // Moved from one list to the other under a single lock, so ImageFileNamesInUse finds
            // the record in one of them at any moment and its files are not taken for unused.
            s.processingPromos.push_back(p);
            for (const auto& r : s.readyPromos)
                replacesReady = replacesReady || r->id == p->id;
            // A record that comes in again cancels a waiting deletion of its id, so files now
            // wanted are not removed at the end of the run.
            std::erase_if(s.deleteablePromos, [&](const PromoPtr& d) { return d->id == p->id; });
        }
        Processing processing{p};
        // The grid image is always needed, the others only for orientations the game supports, and
        // the first failure skips the rest. A landscape-only game needs grid and landscape.
        bool cached = CachePromoImageAsync(*p, ImageType::Grid, downloadImages);
        if (cached && DrovelLib::DoesGameSupportPortraitMode())
            cached = CachePromoImageAsync(*p, ImageType::Portrait, downloadImages);
        if (cached && DrovelLib::DoesGameSupportLandscapeMode())
            cached = CachePromoImageAsync(*p, ImageType::Landscape, downloadImages);
        if (!cached && DrovelTasks::IsStopping())
            return false; // aborted at quit: the files stay for the next run
        if (!cached) {
            // The record must leave the processing list first. Otherwise its own names would count
            // as in use and its files would be kept.
            processing.Done();
            DeleteFilesNoKeptRecordNames(*p);
            continue;
        }
        // Such a record still joins the ready list and the saved file; GetReadyPromoResults
        // filters it out when the game asks.
        if (!p->IsValidToShow(DrovelLib::DoesGameSupportLandscapeMode(),
                              DrovelLib::DoesGameSupportPortraitMode())) {
            // Ready, as the files are cached, but never shown: no bytes held for it.
            p->gridImageBytes.clear();
            p->landscapeImageBytes.clear();
            p->portraitImageBytes.clear();
        }
        {
            std::lock_guard guard(s.promoLock);
            // The older record with this id is removed only now, when the new one's images are
            // cached. If they had failed, the older one would still be ready.
            if (replacesReady)
                std::erase_if(s.readyPromos, [&](const PromoPtr& r) { return r->id == p->id; });
            // Goes before the first record with a larger priority value, hence after its equals: a
            // 3 put into 1, 3, 3, 7 lands just before the 7.
            auto at = std::find_if(s.readyPromos.begin(), s.readyPromos.end(),
                                   [&](const PromoPtr& r) { return r->priority > p->priority; });
            s.readyPromos.insert(at, p);
        }
        // Raised after the lock is released and with the record already listed, so a handler can
        // fetch it at once. The record is in both lists until Processing ends, which leaves no
        // moment when it is in neither.
        RaisePromosUpdated(p);
    }
    {
        std::lock_guard guard(s.promoLock);
        if (!s.pendingPromos.empty())
            return false;
    }
    // A run from the cache file stops here and leaves the deleteable list for a later run with
    // downloads.
    if (!downloadImages)
        return true;
    std::vector<std::optional<std::string>> dropped;
    {
        std::lock_guard guard(s.promoLock);
        // At quit they stay: their files are only left for longer.
        if (DrovelTasks::IsStopping())
            return true;
        // Addresses are collected and the list cleared under the lock; the delete itself runs
        // outside it, because finding the names in use takes the same lock.
        for (const auto& d : s.deleteablePromos)
            dropped.insert(dropped.end(), {d->landscape, d->portrait, d->gridButton});
        s.deleteablePromos.clear();
    }
    // One question to the users for all of them: an answer may drop thousands.
    DrovelImageCache::DeleteUnlessInUse(dropped);
    return true;
}

// Deleteable records are left out on purpose, as counting them would keep their files for good.
// Addresses that can have no file name are skipped. The cache file is read after the lock is
// released.
std::set<std::string> DrovelPromoLib::ImageFileNamesInUse()
{
    std::set<std::string> names;
    auto add = [&names](const auto& list) {
        for (const auto& promo : list)
            for (const auto& address : {promo->landscape, promo->portrait, promo->gridButton})
                if (auto name = FileNameIfAny(address))
                    names.insert(std::move(*name));
    };
    {
        std::lock_guard guard(S().promoLock);
        add(S().pendingPromos);
        add(S().processingPromos);
        add(S().readyPromos);
    }
    // With promotions off the file is never loaded, and its files stay for a run that shows them.
    if (!DrovelLib::LoadCrossPromoAds()) {
        try {
            add(ReadPromoCache(DrovelFilePlatformHelpers::ReadFile(PROMOS_CACHE_DATAFILE),
                               DrovelTasks::IsStopping));
        } catch (const framework::services::ParseStopped&) {
            throw; // names left unread: nothing may be deleted for want of them
        } catch (const std::exception&) {
            // No file (or none readable): no names.
        }
    }
    return names;
}

// True when the image's file is in place, whether it was there, was taken over from an older name
// or was just downloaded. Failures are caught here and give false. An aborted download looks the
// same as a failed one, so the caller asks IsStopping to tell them apart.
bool DrovelPromoLib::CachePromoImageAsync(PromoResult& promo, ImageType imageType, bool downloadImage)
{
    const std::optional<std::string> address = AddressOf(promo, imageType);
    bool result = false;
    try {
        if (!address)
            throw std::invalid_argument("no image address");
        // The older name is tried here only when downloading is off, which is how a record from
        // the cache file keeps its image without the network.
        if (DrovelImageCache::Exists(*address) ||
            (!downloadImage && DrovelImageCache::TakeOverOlderFile(*address)))
            result = true;
        else if (downloadImage)
            result = DrovelImageCache::DownloadIfMissing(*address);
    } catch (const DrovelImageCache::DownloadAborted&) {
    } catch (const DrovelImageCache::DownloadFailed&) {
    } catch (const std::invalid_argument&) {
        // No address, or one the cache refuses.
    } catch (const std::exception& e) {
        // The host served it: the disk or the folder failed it on our side.
        Log("promotion " + LoggableText(promo.id.value_or("")) +
            ": its image was not stored, so it is dropped: " + LoggableText(e.what()));
    }
    if (result)
        LoadImageBytes(promo, imageType, *address);
    return result;
}

std::string DrovelPromoLib::GetPromoImageFileName(const std::string& urlString)
{
    return DrovelImageCache::FileNameOf(urlString);
}

// The task holds its own reference, so the record lives until the files are deleted even if the
// caller lets go. Null is ignored, and the lists are left as they are.
void DrovelPromoLib::InvalidatePromo(const PromoPtr& result)
{
    if (!result)
        return;
    DrovelTasks::Run("promotion images delete", [result] { MarkStalePromosForDeletion(*result); });
}

// The result keeps the ready list's ascending priority order. The records are shared with the
// list, not copied.
std::vector<PromoPtr> DrovelPromoLib::GetReadyPromoResults()
{
    const bool landscape = DrovelLib::DoesGameSupportLandscapeMode();
    const bool portrait = DrovelLib::DoesGameSupportPortraitMode();
    std::vector<PromoPtr> valid;
    std::lock_guard guard(S().promoLock);
    for (const auto& r : S().readyPromos)
        if (r->IsValidToShow(landscape, portrait))
            valid.push_back(r);
    return valid;
}

// One draw serves the first call and the next CACHE_PROMO_COUNT calls, and the held pointer keeps
// that record alive even after it leaves the ready list. An empty result is not held, so while
// nothing is ready each call looks again.
PromoPtr DrovelPromoLib::GetTopPromoResult()
{
    DrovelLib::AssertThatDrovelWasFullySetup();
    PromoState& s = S();
    if (s.cachedTopPromo && s.cachedTopPromoHits < CACHE_PROMO_COUNT) {
        ++s.cachedTopPromoHits;
        return s.cachedTopPromo;
    }
    s.cachedTopPromoHits = 0;
    s.cachedTopPromo = GenerateTopPromoResult();
    return s.cachedTopPromo;
}

PromoPtr DrovelPromoLib::GenerateTopPromoResult()
{
    std::vector<PromoPtr> list = GetReadyPromoResults();
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return nullptr;
    // Clamped so that e^(-p/10) stays finite and non-zero for any priority.
    std::vector<double> bases;
    double total = 0;
    for (const auto& r : list) {
        double p = std::clamp(r->priority, -1000, 1000);
        bases.push_back(std::exp(-p / 10.0));
        total += bases.back();
    }
    // The n + 100 possible numbers split in two. 100 and up picks a record evenly, so even the
    // worst priority has a chance; 0 to 99 goes by weight. For priorities 0 and 10 the weights are
    // 1 and 0.37, rounded to 73 and 27 percent: 0 to 73 picks the first, 74 to 99 the second, 100
    // the first and 101 the second.
    int r = Draw(0, n + 99);
    if (r >= 100)
        return list[r - 100];
    for (int i = 0; i < n; ++i) {
        r -= static_cast<int>(std::nearbyint(100.0 * bases[i] / total));
        if (r <= 0)
            return list[i];
    }
    // Reached when the rounded shares add up to less than the number drawn. Seven equal records
    // get 14 each, 98 together, so a 99 leaves 1 over and falls to the last.
    return list.back();
}

// The click is logged once per record, but the offer is opened on every call.
void DrovelPromoLib::DoPromoClick(const PromoPtr& promo)
{
    if (!promo)
        return;
    LogPromoClick(promo);
    DrovelLinks::OpenOffer(promo->marketId, promo->clickUrl, "promotion click");
}

void DrovelPromoLib::RedirectToZvqHomepage()
{
    DrovelLinks::OpenCollection("maker's collection");
}

// Logs the first view of a record and ignores repeats. The flag belongs to the record object, not
// to the id. In debug mode the set-up check comes first, so it applies even when promo is null.
void DrovelPromoLib::LogPromoView(const PromoPtr& promo)
{
    if (DrovelLib::IsDebugModeEnabled())
        DrovelLib::AssertThatDrovelWasFullySetup();
    if (!promo || promo->_sentViewLog)
        return;
    LogPromoActionAsync(promo, "view");
    promo->_sentViewLog = true;
}

void DrovelPromoLib::LogPromoClick(const PromoPtr& promo)
{
    if (DrovelLib::IsDebugModeEnabled())
        DrovelLib::AssertThatDrovelWasFullySetup();
    if (!promo || promo->_sentClickLog)
        return;
    LogPromoActionAsync(promo, "click");
    promo->_sentClickLog = true;
}

// Does nothing without a promo or a valid session id. The task copies the id and the action, so it
// does not depend on the record. A missing id is reported from inside the task, not to the caller.
void DrovelPromoLib::LogPromoActionAsync(const PromoPtr& promo, const std::string& action)
{
    if (!promo || !DrovelLib::IsValidSessionId())
        return;
    DrovelTasks::Run("promotion log", [id = promo->id, action] {
        if (!id)
            throw std::runtime_error("promotion without an id");
        const std::string reply =
            OfferExchange::Get(DrovelLib::GetURLs().PROMO_LOG_URL, {{"promo", *id}, {"action", action}},
                               Draw(0, 999999), "promotion log");
        OfferExchange::ShowErrorLines(reply, "Promo click failed: ");
    });
}

// Builds a new list and swaps it in, because a raise in progress may be walking the old one
// without a lock. The returned token is what UnsubscribePromosUpdated needs.
int DrovelPromoLib::SubscribePromosUpdated(PromosUpdatedHandler handler)
{
    PromoState& s = S();
    std::lock_guard guard(s.handlersLock);
    auto next = std::make_shared<std::vector<std::pair<int, PromosUpdatedHandler>>>(*s.handlers);
    int token = s.nextToken++;
    next->emplace_back(token, std::move(handler));
    s.handlers = std::move(next);
    return token;
}

// An unknown token changes nothing. A raise already under way holds the old list, so the handler
// may still be called after this returns, and what it refers to has to live that long.
void DrovelPromoLib::UnsubscribePromosUpdated(int token)
{
    PromoState& s = S();
    std::lock_guard guard(s.handlersLock);
    auto next = std::make_shared<std::vector<std::pair<int, PromosUpdatedHandler>>>(*s.handlers);
    std::erase_if(*next, [token](const auto& h) { return h.first == token; });
    s.handlers = std::move(next);
}

// Game thread, as the cached draw is read without a lock. The lists are copied together under
// promoLock and so fit each other, but a record being processed appears in none of them until it
// is ready.
DrovelPromoLib::State DrovelPromoLib::Snapshot()
{
    PromoState& s = S();
    State copy;
    copy.cachedTopPromo = s.cachedTopPromo;
    copy.cachedTopPromoHits = s.cachedTopPromoHits;
    std::lock_guard guard(s.promoLock);
    copy.pendingPromos.assign(s.pendingPromos.begin(), s.pendingPromos.end());
    copy.readyPromos = s.readyPromos;
    copy.deleteablePromos.assign(s.deleteablePromos.begin(), s.deleteablePromos.end());
    return copy;
}

// An empty function brings the random engine back.
void DrovelPromoLib::SetDrawForTesting(std::function<int(int lo, int hi)> draw)
{
    std::lock_guard guard(S().randLock);
    S().drawForTesting = std::move(draw);
}

// Empties the lists, the held draw and the handlers. A replacement set by SetDrawForTesting stays
// in force, so a test that set one must clear it itself.
void DrovelPromoLib::ResetForTesting()
{
    PromoState& s = S();
    {
        std::lock_guard guard(s.promoLock);
        s.pendingPromos.clear();
        s.readyPromos.clear();
        s.deleteablePromos.clear();
        s.processingPromos.clear();
    }
    s.cachedTopPromo.reset();
    s.cachedTopPromoHits = 0;
    std::lock_guard guard(s.handlersLock);
    s.handlers = std::make_shared<std::vector<std::pair<int, PromosUpdatedHandler>>>();
}

} // namespace promo
