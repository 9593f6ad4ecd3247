#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "promo/PromoRecords.h"

namespace promo {

// The three images of a promotion.
enum class ImageType { Grid = 0, Landscape = 1, Portrait = 2 };

// The cross-promotion offers: the service's answer becomes pending records,
// a record becomes ready once its images are cached under "images/" in the
// temporary folder, the ready list is kept in "promoscache.dat" across runs,
// and the menu's grid button and carousel read copies of it on the game
// thread. Everything that reaches the network or a file catches its own
// failures and ends quietly.
class DrovelPromoLib {
public:
    using PromoPtr = std::shared_ptr<PromoResult>;
    static constexpr int CACHE_PROMO_COUNT = 5;
    // Records one answer may add: those with the lowest priority values (ties
    // in answer order) are kept; the rest are dropped, logged once, and their
    // image files deleted unless another record or the pop-up names the same file.
    static constexpr int MAX_PROMOS_PER_ANSWER = 10;
    static constexpr const char* PROMOS_CACHE_DATAFILE = "promoscache.dat";

    // Worker: the session start's steps. Despite their names, the "...Async"
    // operations run on the calling thread and return when they are done.
    static void InitializeAsync();
    // Only an answer processed to its end rewrites the cache file: its ready
    // records take the place of earlier ones (kept only to fill the cache up
    // to CACHE_PROMO_COUNT). A failure or a stop changes no file. True when
    // the cache file was rewritten.
    static bool RequestPromos();
    static void LoadPromoCacheAsync();
    static void SavePromoCacheAsync();
    // The cache file's text for these ready records, and its records in file
    // order; the reader throws for a text it cannot read, and ParseStopped
    // once `stopping` holds. Any thread.
    static std::string WritePromoCache(const std::vector<PromoPtr>& ready, int64_t sessionId);
    static std::vector<PromoPtr> ReadPromoCache(const std::string& text,
                                                const std::function<bool()>& stopping = {});
    // True when every pending record was processed (false after a stop).
    static bool ProcessPendingPromosAsync(bool downloadImages);
    // True when the image's file is (now) cached; its bytes are then loaded.
    // Without downloads (the cache's load) it takes over a file an older
    // version kept under the address's last path segment.
    static bool CachePromoImageAsync(PromoResult& promo, ImageType imageType, bool downloadImage);
    // The cached file's name for an image address; throws
    // std::invalid_argument for an address it refuses.
    static std::string GetPromoImageFileName(const std::string& urlString);
    // The image file names of the pending, processed and ready records; with
    // promotions off, those of the cache file's records. Throws ParseStopped
    // when the client stops during that read: nothing may be deleted for want
    // of the names left unread. Any thread.
    static std::set<std::string> ImageFileNamesInUse();
    // Deletes the record's three image files in the background, shared or
    // not (an image that does not decode); the record stays ready.
    static void InvalidatePromo(const PromoPtr& result);

    // Game thread.
    // The ready records valid to show, in ready order (a copy; records shared).
    static std::vector<PromoPtr> GetReadyPromoResults();
    // The top promotion, chosen anew after six hand-outs. Throws the client's
    // not-set-up exceptions before the game's set-up.
    static PromoPtr GetTopPromoResult();
    static PromoPtr GenerateTopPromoResult();
    // Logs the click once and opens the record's store page or click address.
    static void DoPromoClick(const PromoPtr& promo);
    // Opens the maker's collection page.
    static void RedirectToZvqHomepage();
    // Each is sent once per record until its flags are reset.
    static void LogPromoView(const PromoPtr& promo);
    static void LogPromoClick(const PromoPtr& promo);
    // Returns at once; the report goes out on a worker.
    static void LogPromoActionAsync(const PromoPtr& promo, const std::string& action);

    // Raised, on the processing's thread, with each record that became ready.
    using PromosUpdatedHandler = std::function<void(const PromoPtr&)>;
    static int SubscribePromosUpdated(PromosUpdatedHandler handler);
    static void UnsubscribePromosUpdated(int token);

    // A copy of the lists and the top-promotion fields (tests, diagnostics).
    struct State {
        PromoPtr cachedTopPromo;
        int cachedTopPromoHits = 0;
        std::vector<PromoPtr> pendingPromos, readyPromos, deleteablePromos;
    };
    static State Snapshot();

    // Tests: a draw (lo, hi inclusive) in place of the generator; none restores it.
    static void SetDrawForTesting(std::function<int(int lo, int hi)> draw);
    // Tests: empty lists, no top promotion, no handlers.
    static void ResetForTesting();
};

} // namespace promo
