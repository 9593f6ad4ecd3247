#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "promo/OfferTime.h"

namespace promo {

// The most one offer record's cache form may take. A record past it is not
// kept (a text's control bytes take six bytes each there), so that a cache of
// every record the client keeps stays within what its reader accepts.
inline constexpr size_t MAX_CACHED_OFFER_BYTES = 512 * 1024;

// A cross-promoted game offered by the service. Records are shared: the
// library publishes one only after its image bytes are set and never changes
// it afterwards, except for the two log flags, which only the game thread
// touches.
struct PromoResult {
    using Json = nlohmann::ordered_json;

    std::optional<std::string> id;
    int32_t priority = 0;
    std::optional<std::string> clickUrl;
    std::optional<std::string> gridButton;
    std::optional<std::string> portrait;
    std::optional<std::string> landscape;
    std::optional<std::string> marketId;
    // Rectangle, text and colours of the button drawn on each image.
    std::optional<Json> portraitButtonData;
    std::optional<Json> landscapeButtonData;
    // Encoded images as cached; empty means none.
    std::vector<uint8_t> gridImageBytes;
    std::vector<uint8_t> landscapeImageBytes;
    std::vector<uint8_t> portraitImageBytes;
    // UTC; a new record has tick count 0.
    OfferTime _retrievedTime;
    bool _sentViewLog = false;
    bool _sentClickLog = false;

    void ResetLoggingFlags()
    {
        _sentViewLog = false;
        _sentClickLog = false;
    }

    // Its button data goes through LetGoJson: at quit it is kept, not freed.
    ~PromoResult();

    // Both button keys are always written, JSON null for none.
    Json GetAsJson() const;
    // Throws for a missing button key, a text key that is not a string, a
    // priority that is not a 32-bit number or a time that does not parse.
    // The item given as a temporary gives its button data up, not copied.
    static std::shared_ptr<PromoResult> FromJsonValue(const Json& cacheItem);
    static std::shared_ptr<PromoResult> FromJsonValue(Json&& cacheItem);
    // Whether GetAsJson's text takes at most MAX_CACHED_OFFER_BYTES, counted
    // without writing it; throws ParseStopped once `stopping` holds.
    bool FitsCache(const std::function<bool()>& stopping = {}) const;
    // Grid bytes present; landscape bytes when asked; the portrait address
    // (not its bytes) when asked.
    bool IsValidToShow(bool needsLandscapeImage, bool needsPortraitImage) const;
    int CompareTo(const PromoResult& other) const;

    // Reads a "/promo" answer: the records closed with a market id, in answer
    // order, each retrieved at `now` (UTC). Throws for an answer that must be
    // dropped whole (a bad number, Base64 or JSON, a field line outside a record),
    // and (ParseStopped) once `stopping` holds, asked at every line and inside
    // the JSON values: the largest answer must not hold up a quit.
    static std::vector<std::shared_ptr<PromoResult>> ParseAnswer(std::string_view body, OfferTime now,
                                                                 const std::function<bool()>& stopping = {});

private:
    template <class Item> static std::shared_ptr<PromoResult> ReadCacheItem(Item& cacheItem);
    // GetAsJson's form with null in each data member's place.
    Json CacheShape() const;
};

// A pop-up promotion offered by the service. The library publishes a record
// whole and never changes its fields afterwards; only the two show counters
// change, under the record's own lock, so any thread may read them.
struct PopupResult : std::enable_shared_from_this<PopupResult> {
    using Json = nlohmann::ordered_json;
    static constexpr std::chrono::seconds NEVER_INTERVAL{100000LL * 24 * 3600};

    // Creation time as the next show time: due at once. All times of a pop-up
    // are local wall-clock readings.
    PopupResult();
    PopupResult(const PopupResult& other);
    PopupResult& operator=(const PopupResult& other);
    // Its JSON data goes through LetGoJson: at quit it is kept, not freed.
    ~PopupResult();

    int64_t id = 0;
    int32_t priority = 0;
    std::optional<std::string> clickUrl;
    std::optional<std::string> imageKey;
    std::optional<std::string> marketId;
    int32_t impressionCap = 0;
    // 00:00 of the service's dates.
    OfferTime startDate;
    OfferTime endDate;
    std::optional<Json> yesButtonData;
    std::optional<Json> noButtonData;
    std::optional<Json> titleTextData;
    std::optional<Json> subtitleTextData;
    // The encoded image as cached; empty means none.
    std::vector<uint8_t> imageBytes;
    std::chrono::seconds _intervalBetweenPopupShows = NEVER_INTERVAL;

    int32_t NumImpressionsMadeByUser() const;
    OfferTime TimeAtWhichToShowAdAgain() const;
    void SetShowCounters(int32_t numImpressions, OfferTime timeAtWhichToShowAgain) const;

    // Dates always written "yyyy-MM-dd", the next show time as local ticks.
    Json GetAsJson() const;
    // Throws for a missing required key, a wrong type, a number outside the
    // 32-bit range or a value that does not parse. The item given as a
    // temporary gives its JSON data up, not copied.
    static std::shared_ptr<PopupResult> FromJsonValue(const Json& cacheItem);
    static std::shared_ptr<PopupResult> FromJsonValue(Json&& cacheItem);
    // Whether GetAsJson's text takes at most MAX_CACHED_OFFER_BYTES, counted
    // without writing it; throws ParseStopped once `stopping` holds.
    bool FitsCache(const std::function<bool()>& stopping = {}) const;
    // (end - start) / (cap + 1); 100,000 days for a cap + 1 that is not positive
    // or passes 32 bits; an end before the start counts as 100,000,000 seconds.
    void computeTimeToShowInterval();
    bool IsCurrentDateInRange() const;
    bool IsStillValidForCache() const;
    bool IsStillValidToShowToUser() const;
    // One more showing, the next one an interval from now; saves the cache in
    // the background when the record is owned by a shared pointer.
    void MarkWasShownToUser() const;

    // Reads a "/popup" answer: the first record closed with a market id, or
    // none. Throws for an answer that must be dropped (a bad number, date,
    // Base64 or JSON, a field line before the first record), and once
    // `stopping` holds, as ParseAnswer of the promotions does.
    static std::shared_ptr<PopupResult> ParseAnswer(std::string_view body,
                                                    const std::function<bool()>& stopping = {});

private:
    template <class Item> static std::shared_ptr<PopupResult> ReadCacheItem(Item& cacheItem);
    // GetAsJson's form with null in each data member's place.
    Json CacheShape() const;

    mutable std::mutex counterLock;
    int32_t _numImpressionsMadeByUser = 0;
    OfferTime _timeAtWhichToShowAdAgain;
};

} // namespace promo
