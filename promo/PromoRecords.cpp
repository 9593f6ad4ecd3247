/*
 * Reads offer records from the service's line-based answers or from cache JSON, and writes them
 * back as cache JSON. ParseAnswer opens a record at an id line, fills it from the field lines that
 * follow and accepts it at a closing line only with a market id; FromJsonValue rebuilds a record
 * from what GetAsJson gave. CacheShape fixes the keys and their order for both writing and
 * measuring, so GetAsJson and FitsCache describe the same text. Pop-ups carry a show count and
 * next show time, which change under counterLock, and a spacing that must be computed once dates
 * and cap are known.
 */
#include "promo/PromoRecords.h"

#include <initializer_list>
#include <limits>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"
#include "platform/system/Crypto.h"
#include "platform/system/KeptUntilExit.h"
#include "platform/drawing/Text.h"
#include "platform/system/Utf8.h"
#include "promo/AnswerLines.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelTasks.h"
#include "promo/JsonHelpers.h"
#include "promo/StringUtil.h"

namespace promo {

using Json = nlohmann::ordered_json;

namespace {

using framework::services::QuarloJsonHelpers;

// Decodes a data field's value and parses the bytes as JSON within the helper's depth and size
// limits. Errors are not caught here, so one bad value ends the whole ParseAnswer.
Json ReadBase64Json(const std::string& value, const std::function<bool()>& stopping)
{
    auto bytes = platform::Crypto::Base64Decode(platform::Trim(value));
    // A view, not a copy: `bytes` must stay alive until the parse below has returned.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return QuarloJsonHelpers::ParseBounded(text, QuarloJsonHelpers::MAX_NESTING_DEPTH,
                                           QuarloJsonHelpers::MAX_TEXT_BYTES, stopping);
}

// Offer answers' text goes into the caches' JSON, whose writer refuses bytes
// that are not UTF-8: each becomes U+FFFD here, where the answer is read, so
// whatever is accepted can be written.
std::string OfferAnswerText(std::string_view body)
{
    return platform::ToValidUtf8(body);
}

// A required key whose JSON null stands for none; a cache item of our own
// gives its value up instead of copying it, however wide.
std::optional<Json> ReadNullableValue(const Json& obj, const std::string& key)
{
    const Json& value = JsonHelpers::ReadJsonValue(obj, key);
    if (value.is_null())
        return std::nullopt;
    return value;
}

// Chosen for a non-const item, which is how ReadCacheItem tells an item it may empty from one it
// must copy. A value read this way is left moved-from in the item, so each data key can be read
// only once.
std::optional<Json> ReadNullableValue(Json& obj, const std::string& key)
{
    // The cast only takes off the const that the reader's signature adds; `obj` itself is not
    // const here, so its value may be moved out.
    Json& value = const_cast<Json&>(JsonHelpers::ReadJsonValue(obj, key));
    if (value.is_null())
        return std::nullopt;
    return std::move(value);
}

// Lets a record's JSON go, so that at quit it is kept rather than freed.
void LetGo(std::optional<Json>& value)
{
    if (value)
        framework::services::LetGoJson(*value, DrovelTasks::IsStopping);
}

// Gives none as JSON null, the form ReadNullableValue turns back into none, so an absent value
// survives a write and a read.
Json ValueOrNull(const std::optional<Json>& value)
{
    return value ? *value : Json(nullptr);
}

// Whether the cache form takes at most MAX_CACHED_OFFER_BYTES as the cache
// writes it: `shape` is the form with null in each data member's place, `data`
// what takes those places. The data are neither copied nor counted past the
// bound, so a wide record costs no more than one that just fits.
bool FitsOfferCache(const Json& shape, std::initializer_list<const std::optional<Json>*> data,
                    const std::function<bool()>& stopping)
{
    using framework::services::DumpedLengthWithin;
    try {
        // Each data member that is present replaces a four-byte null of the shape, and those bytes
        // must not be counted as well. With a shape of 300 bytes and one present value of 1,000,
        // `nulls` is 4, the shape counts as 296 and the record as 1,296.
        std::size_t nulls = 0;
        for (const auto* value : data)
            nulls += value->has_value() ? 4 : 0; // "null" gives its place up
        // The bound is raised by the nulls that are taken off again below: a shape of 524,290
        // bytes with one value present counts as 524,286 and still passes. After the subtraction
        // `used` is at most MAX_CACHED_OFFER_BYTES, so the room left for the data cannot wrap
        // below zero.
        auto used = DumpedLengthWithin(shape, MAX_CACHED_OFFER_BYTES + nulls, stopping);
        if (!used)
            return false;
        *used -= nulls;
        for (const auto* value : data) {
            // An absent value keeps its null, which the shape's length already includes.
            if (!*value)
                continue;
            // Each value gets only the room left by the shape and the values before it.
            auto length = DumpedLengthWithin(**value, MAX_CACHED_OFFER_BYTES - *used, stopping);
            if (!length)
                return false;
            *used += *length;
        }
        return true;
    } catch (const Json::exception&) {
        return false; // text the writer refuses never reaches a cache either
    }
}

// Turns a failed parse into an exception whose message names the field by `what`. The callers let
// it through, so a bad number refuses the whole answer or cache item and never leaves a default in
// its place.
int64_t ParseInt64Text(const std::string& text, const char* what)
{
    auto v = TryParseInt64(text);
    if (!v)
        throw std::runtime_error(std::string(what) + " is not a 64-bit integer");
    return *v;
}

int32_t ParseInt32Text(const std::string& text, const char* what)
{
    auto v = TryParseInt32(text);
    if (!v)
        throw std::runtime_error(std::string(what) + " is not a 32-bit integer");
    return *v;
}

} // namespace

// ---- PromoResult ----

Json PromoResult::GetAsJson() const
{
    // ordered_json keeps a key's place when its value is replaced, so filling in the nulls leaves
    // the key order of CacheShape intact.
    Json obj = CacheShape();
    obj["portraitButtonHtml"] = ValueOrNull(portraitButtonData);
    obj["landscapeButtonHtml"] = ValueOrNull(landscapeButtonData);
    return obj;
}

Json PromoResult::CacheShape() const
{
    using framework::services::QuarloJsonHelpers;
    Json obj = Json::object();
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "id", id);
    obj["priority"] = priority;
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "clickUrl", clickUrl);
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "gridButton", gridButton);
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "portrait", portrait);
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "landscape", landscape);
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "marketId", marketId);
    obj["portraitButtonHtml"] = nullptr;
    obj["landscapeButtonHtml"] = nullptr;
    // Ticks go out as decimal text because ReadCacheItem reads this key as a string and parses it
    // with ParseInt64Text; both sides must change together.
    obj["_retrievedTime"] = std::to_string(_retrievedTime.Ticks);
    return obj;
}

// Runs before the members are destroyed, while both values can still be handed over. A new Json
// member needs its own LetGo here.
PromoResult::~PromoResult()
{
    LetGo(portraitButtonData);
    LetGo(landscapeButtonData);
}

std::shared_ptr<PromoResult> PromoResult::FromJsonValue(const Json& cacheItem)
{
    return ReadCacheItem(cacheItem);
}

// The named parameter is an lvalue of type Json, so Item is deduced non-const and the moving
// ReadNullableValue is picked. The overload above deduces const Json and copies.
std::shared_ptr<PromoResult> PromoResult::FromJsonValue(Json&& cacheItem)
{
    return ReadCacheItem(cacheItem);
}

template <class Item> std::shared_ptr<PromoResult> PromoResult::ReadCacheItem(Item& cacheItem)
{
    if (!cacheItem.is_object())
        throw std::runtime_error("promotion entry is not an object");
    auto r = std::make_shared<PromoResult>();
    r->id = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "id");
    r->priority = JsonHelpers::ReadIntFromJsonObject(cacheItem, "priority");
    r->clickUrl = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "clickUrl");
    r->gridButton = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "gridButton");
    r->portrait = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "portrait");
    r->landscape = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "landscape");
    r->marketId = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "marketId");
    // With a temporary item these two reads empty their keys, and a time that fails to parse
    // afterwards still throws, so a caller must not reuse the item even after an exception.
    r->portraitButtonData = ReadNullableValue(cacheItem, "portraitButtonHtml");
    r->landscapeButtonData = ReadNullableValue(cacheItem, "landscapeButtonHtml");
    // Without a text here the record keeps tick count 0.
    if (auto t = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "_retrievedTime"))
        r->_retrievedTime = {ParseInt64Text(*t, "_retrievedTime")};
    return r;
}

bool PromoResult::FitsCache(const std::function<bool()>& stopping) const
{
    return FitsOfferCache(CacheShape(), {&portraitButtonData, &landscapeButtonData}, stopping);
}

bool PromoResult::IsValidToShow(bool needsLandscapeImage, bool needsPortraitImage) const
{
    // The grid image is needed whatever the flags ask for.
    if (gridImageBytes.empty())
        return false;
    if (needsLandscapeImage && landscapeImageBytes.empty())
        return false;
    if (needsPortraitImage && !portrait)
        return false;
    return true;
}

// Orders by priority alone: 2 against 5 gives -1, equal priorities give 0. Comparing instead of
// subtracting keeps extreme 32-bit values from overflowing.
int PromoResult::CompareTo(const PromoResult& other) const
{
    return priority < other.priority ? -1 : (priority > other.priority ? 1 : 0);
}

// `open` is the record being filled; it is empty before the first id line and after each closing
// line. Lines that match none of the tests are passed over.
std::vector<std::shared_ptr<PromoResult>> PromoResult::ParseAnswer(std::string_view body, OfferTime now,
                                                                   const std::function<bool()>& stopping)
{
    std::vector<std::shared_ptr<PromoResult>> accepted;
    std::shared_ptr<PromoResult> open;
    // Field lines after the id, and the closing line, reach their record through this, so one that
    // comes with no record open throws instead of being ignored.
    auto current = [&]() -> PromoResult& {
        if (!open)
            throw std::runtime_error("field line outside a promotion");
        return *open;
    };
    const std::string text = OfferAnswerText(body);
    try {
        for (const AnswerLine& answerLine : ReadAnswerLines(text)) {
            if (stopping && stopping())
                throw framework::services::ParseStopped();
            const std::string_view line = answerLine.Text;
            const std::string value(answerLine.Value);
            if (line.starts_with("result:")) {
            } else if (answerLine.Contains(",id:")) {
                // A new id line replaces a record that was never closed; that one is dropped
                // without reaching `accepted`.
                open = std::make_shared<PromoResult>();
                open->id = value;
                open->_retrievedTime = now;
            } else if (answerLine.Contains(",clickUrl:")) {
                current().clickUrl = value;
            } else if (answerLine.Contains(",marketId:")) {
                current().marketId = value;
            } else if (answerLine.Contains(",gridButton:")) {
                current().gridButton = value;
            } else if (answerLine.Contains(",portrait:")) {
                current().portrait = value;
            } else if (answerLine.Contains(",landscape:")) {
                current().landscape = value;
            } else if (answerLine.Contains(",priority:")) {
                current().priority = ParseInt32Text(value, "priority");
            } else if (answerLine.Contains(",portraitButtonData:")) {
                current().portraitButtonData = ReadBase64Json(value, stopping);
            } else if (answerLine.Contains(",landscapeButtonData:")) {
                current().landscapeButtonData = ReadBase64Json(value, stopping);
            } else if (line.ends_with(":done")) {
                PromoResult& done = current();
                // A record without a market id is left out and the rest of the answer still
                // counts. `open` is reset in both cases, so a field line right after a closing
                // line throws.
                if (done.marketId)
                    accepted.push_back(open);
                open.reset();
            }
        }
    } catch (const framework::services::ParseStopped&) {
        platform::KeepUntilExit(std::move(accepted)); // freeing them all could hold the quit
        throw;
    }
    return accepted;
}

// ---- PopupResult ----

PopupResult::PopupResult() : _timeAtWhichToShowAdAgain(OfferTime::LocalNow()) {}

// Written by hand because a std::mutex cannot be copied: the copy gets a lock of its own, and no
// owner until a shared pointer takes it. The fields start at their defaults and the assignment
// fills them.
PopupResult::PopupResult(const PopupResult& other) : std::enable_shared_from_this<PopupResult>()
{
    *this = other;
}

// Lists every field except the lock, so a new field must be added here or copies will lose it.
PopupResult& PopupResult::operator=(const PopupResult& other)
{
    if (this == &other)
        return *this;
    id = other.id;
    priority = other.priority;
    clickUrl = other.clickUrl;
    imageKey = other.imageKey;
    marketId = other.marketId;
    impressionCap = other.impressionCap;
    startDate = other.startDate;
    endDate = other.endDate;
    yesButtonData = other.yesButtonData;
    noButtonData = other.noButtonData;
    titleTextData = other.titleTextData;
    subtitleTextData = other.subtitleTextData;
    imageBytes = other.imageBytes;
    _intervalBetweenPopupShows = other._intervalBetweenPopupShows;
    // The getters take and release the other record's lock before SetShowCounters takes this
    // one's. The two locks are never held together, so two records assigned to each other on
    // different threads cannot deadlock.
    SetShowCounters(other.NumImpressionsMadeByUser(), other.TimeAtWhichToShowAdAgain());
    return *this;
}

int32_t PopupResult::NumImpressionsMadeByUser() const
{
    std::lock_guard guard(counterLock);
    return _numImpressionsMadeByUser;
}

OfferTime PopupResult::TimeAtWhichToShowAdAgain() const
{
    std::lock_guard guard(counterLock);
    return _timeAtWhichToShowAdAgain;
}

// Sets both counters under one hold of the lock. It is const so that holders of a published,
// otherwise fixed record can call it; the casts are defined only for objects not themselves
// declared const, such as those from make_shared.
void PopupResult::SetShowCounters(int32_t numImpressions, OfferTime timeAtWhichToShowAgain) const
{
    std::lock_guard guard(counterLock);
    const_cast<PopupResult*>(this)->_numImpressionsMadeByUser = numImpressions;
    const_cast<PopupResult*>(this)->_timeAtWhichToShowAdAgain = timeAtWhichToShowAgain;
}

Json PopupResult::GetAsJson() const
{
    Json obj = CacheShape();
    obj["yesButtonData"] = ValueOrNull(yesButtonData);
    obj["noButtonData"] = ValueOrNull(noButtonData);
    obj["titleTextData"] = ValueOrNull(titleTextData);
    obj["subtitleTextData"] = ValueOrNull(subtitleTextData);
    return obj;
}

Json PopupResult::CacheShape() const
{
    using framework::services::QuarloJsonHelpers;
    Json obj = Json::object();
    obj["id"] = std::to_string(id);
    obj["priority"] = priority;
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "clickUrl", clickUrl);
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "imageKey", imageKey);
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "marketId", marketId);
    obj["dateStart"] = startDate.FormatDate();
    obj["dateEnd"] = endDate.FormatDate();
    obj["yesButtonData"] = nullptr;
    obj["noButtonData"] = nullptr;
    obj["titleTextData"] = nullptr;
    obj["subtitleTextData"] = nullptr;
    obj["impressionCap"] = impressionCap;
    // Both counters come from getters that take counterLock, and std::mutex is not recursive, so
    // CacheShape, GetAsJson and FitsCache must not be called with that lock held.
    obj["_numImpressionsMadeByUser"] = NumImpressionsMadeByUser();
    obj["_timeAtWhichToShowAdAgain"] = std::to_string(TimeAtWhichToShowAdAgain().Ticks);
    return obj;
}

// As with the promotions, the values must be handed over before member destruction. A further data
// member also needs its place in CacheShape, GetAsJson, FitsCache, ReadCacheItem and the
// assignment.
PopupResult::~PopupResult()
{
    LetGo(yesButtonData);
    LetGo(noButtonData);
    LetGo(titleTextData);
    LetGo(subtitleTextData);
}

std::shared_ptr<PopupResult> PopupResult::FromJsonValue(const Json& cacheItem)
{
    return ReadCacheItem(cacheItem);
}

std::shared_ptr<PopupResult> PopupResult::FromJsonValue(Json&& cacheItem)
{
    return ReadCacheItem(cacheItem);
}

template <class Item> std::shared_ptr<PopupResult> PopupResult::ReadCacheItem(Item& cacheItem)
{
    if (!cacheItem.is_object())
        throw std::runtime_error("pop-up entry is not an object");
    auto r = std::make_shared<PopupResult>();
    // The id is cached as text, as CacheShape writes it, and is required: unlike the nullable
    // keys, it has no default to fall back on.
    r->id =
        ParseInt64Text(JsonHelpers::ReadStringFromValue(JsonHelpers::ReadJsonValue(cacheItem, "id")), "id");
    r->priority = JsonHelpers::ReadIntFromJsonObject(cacheItem, "priority");
    r->clickUrl = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "clickUrl");
    r->imageKey = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "imageKey");
    r->marketId = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "marketId");
    r->startDate = OfferTime::ParseDate(
        JsonHelpers::ReadStringFromValue(JsonHelpers::ReadJsonValue(cacheItem, "dateStart")));
    r->endDate = OfferTime::ParseDate(
        JsonHelpers::ReadStringFromValue(JsonHelpers::ReadJsonValue(cacheItem, "dateEnd")));
    r->yesButtonData = ReadNullableValue(cacheItem, "yesButtonData");
    r->noButtonData = ReadNullableValue(cacheItem, "noButtonData");
    r->titleTextData = ReadNullableValue(cacheItem, "titleTextData");
    r->subtitleTextData = ReadNullableValue(cacheItem, "subtitleTextData");
    r->impressionCap = JsonHelpers::ReadIntFromJsonObject(cacheItem, "impressionCap");
    int32_t shown = JsonHelpers::ReadIntFromJsonObject(cacheItem, "_numImpressionsMadeByUser");
    // The constructor's creation time stands when the cache gives no next show time, which makes
    // the pop-up due at once.
    OfferTime next = r->TimeAtWhichToShowAdAgain();
    if (auto t = JsonHelpers::ReadNullableStringFromJsonObject(cacheItem, "_timeAtWhichToShowAdAgain"))
        next = {ParseInt64Text(*t, "_timeAtWhichToShowAdAgain")};
    r->SetShowCounters(shown, next);
    // The interval is not cached; it is derived again here, after the dates and the cap have been
    // read.
    r->computeTimeToShowInterval();
    return r;
}

bool PopupResult::FitsCache(const std::function<bool()>& stopping) const
{
    return FitsOfferCache(CacheShape(), {&yesButtonData, &noButtonData, &titleTextData, &subtitleTextData},
                          stopping);
}

// Spreads the showings over the offer's run. From the 1st to the 11th is 864,000 seconds; with a
// cap of 4 that is divided by 5, giving 172,800 seconds, or two days, between showings.
void PopupResult::computeTimeToShowInterval()
{
    // Widened before adding, since the largest 32-bit cap plus one would overflow. That cap gives
    // 2,147,483,648 and a cap of -1 gives 0; both take the branch below, which also keeps the
    // division from dividing by zero.
    const int64_t n = static_cast<int64_t>(impressionCap) + 1;
    if (n <= 0 || n > std::numeric_limits<int32_t>::max()) {
        _intervalBetweenPopupShows = NEVER_INTERVAL;
        return;
    }
    int64_t seconds = (endDate - startDate).count();
    // Only a negative span is replaced: equal dates give 0 seconds, and so no wait between
    // showings.
    if (seconds < 0)
        seconds = 100000000;
    _intervalBetweenPopupShows = std::chrono::seconds(seconds / n);
}

// Both ends count. The dates are local readings at 00:00, so the current time must be local too,
// and the range closes as the end date begins.
bool PopupResult::IsCurrentDateInRange() const
{
    const OfferTime now = OfferTime::LocalNow();
    return startDate <= now && now <= endDate;
}

// A cap of 0 never passes, and a cap of 3 passes for counts 0 to 2. The session count must have
// reached 2.
bool PopupResult::IsStillValidForCache() const
{
    return NumImpressionsMadeByUser() < impressionCap && IsCurrentDateInRange() &&
           DrovelLib::GetSessionCount() > 1;
}

// Asks all that IsStillValidForCache does, plus image bytes and a next show time that has come, so
// a record can be worth caching while it is not yet due.
bool PopupResult::IsStillValidToShowToUser() const
{
    return TimeAtWhichToShowAdAgain() <= OfferTime::LocalNow() && !imageBytes.empty() &&
           IsStillValidForCache();
}

void PopupResult::MarkWasShownToUser() const
{
    {
        // The count is read and raised under one hold, so showings marked on two threads both
        // count. The scope ends before the save is handed over, because writing the record takes
        // the same lock.
        std::lock_guard guard(counterLock);
        auto* self = const_cast<PopupResult*>(this);
        self->_numImpressionsMadeByUser += 1;
        // Saturates: the 100,000 days of a pop-up without spacing never wrap.
        self->_timeAtWhichToShowAdAgain = OfferTime::LocalNow() + _intervalBetweenPopupShows;
    }
    // The task's copy of `owner` keeps the record alive until the save has run. For a record no
    // shared pointer owns, such as a local copy, the lock gives null and nothing is saved.
    if (auto owner = weak_from_this().lock())
        DrovelTasks::Run("pop-up cache save", [owner] { DrovelPopupLib::SavePopupCacheAsync(*owner); });
}

// Returns at the first closing line whose record has a market id, so field values after it are not
// parsed and cannot throw.
std::shared_ptr<PopupResult> PopupResult::ParseAnswer(std::string_view body,
                                                      const std::function<bool()>& stopping)
{
    std::shared_ptr<PopupResult> open;
    auto current = [&]() -> PopupResult& {
        if (!open)
            throw std::runtime_error("field line outside a pop-up");
        return *open;
    };
    const std::string text = OfferAnswerText(body);
    for (const AnswerLine& answerLine : ReadAnswerLines(text)) {
        if (stopping && stopping())
            throw framework::services::ParseStopped();
        const std::string_view line = answerLine.Text;
        const std::string value(answerLine.Value);
        if (line.starts_with("result:")) {
        } else if (answerLine.Contains(",id:")) {
            open = std::make_shared<PopupResult>();
            open->id = ParseInt64Text(value, "pop-up id");
        } else if (answerLine.Contains(",clickUrl:")) {
            current().clickUrl = value;
        } else if (answerLine.Contains(",marketId:")) {
            current().marketId = value;
        } else if (answerLine.Contains(",image:")) {
            current().imageKey = value;
        } else if (answerLine.Contains(",priority:")) {
            current().priority = ParseInt32Text(value, "priority");
        } else if (answerLine.Contains(",dateStart:")) {
            current().startDate = OfferTime::ParseDate(value);
        } else if (answerLine.Contains(",dateEnd:")) {
            current().endDate = OfferTime::ParseDate(value);
        } else if (answerLine.Contains(",impressionCap:")) {
            current().impressionCap = ParseInt32Text(value, "impressionCap");
        } else if (answerLine.Contains(",yesButtonData:")) {
            current().yesButtonData = ReadBase64Json(value, stopping);
        } else if (answerLine.Contains(",noButtonData:")) {
            current().noButtonData = ReadBase64Json(value, stopping);
        } else if (answerLine.Contains(",titleTextData:")) {
            current().titleTextData = ReadBase64Json(value, stopping);
        } else if (answerLine.Contains(",subtitleTextData:")) {
            current().subtitleTextData = ReadBase64Json(value, stopping);
        } else if (line.ends_with(":done")) {
            // A record closed without a market id stays open, unlike in the promotions' reader, so
            // field lines that follow still go to it until an id line opens another.
            PopupResult& done = current();
            if (done.marketId) {
                // The dates and the cap may come in any order among the field lines, so the
                // interval waits for the closing line.
                done.computeTimeToShowInterval();
                return open;
            }
        }
    }
    return nullptr;
}

} // namespace promo
