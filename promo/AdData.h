#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace promo {

// Banner formats of the service.
enum class DrovelAdType : int32_t {
    Unknown = 0,
    Regular480x80 = 1,
    Incentivized480x80 = 2,
    TopLeftCorner200x200 = 3,
    TopRightCorner200x200 = 4,
    BottomLeftCorner200x200 = 5,
    BottomRightCorner200x200 = 6,
    Button250x80 = 7,
    Web728x90 = 8,
    Web500x130 = 9,
    Web300x250 = 10,
    Web292x60 = 11,
    Web250x250 = 12,
    Web250x125 = 13,
    Web160x600 = 14,
    AnimatedCorner200x200 = 15,
    Win8SmallFlag180x240 = 16,
    Win8LargeFlag210x280 = 17,
    Web300x600 = 18,
};

// The kind of an ad answer.
enum class ResponseType : int32_t {
    Unknown = 0,
    Fallback = 1,
    AdsHidden = 2,
    StandardWPBanner = 3,
    FallbackToStandardWPBanner = 4,
};

// An ad network an answer may fall back to.
class Capability {
public:
    const std::string Code;
    const std::string& ToString() const { return Code; }

    // Registers the capability under its code, replacing an earlier one.
    static std::shared_ptr<const Capability> Create(const std::string& code);
    static std::shared_ptr<const Capability> Find(const std::string& code);
    // Every known code of a comma-separated list, in order, repeats included;
    // exact matches only, nothing trimmed.
    static std::vector<std::shared_ptr<const Capability>> ParseCapabilityString(const std::string& text);

    static const std::shared_ptr<const Capability>& Drovel();
    static const std::shared_ptr<const Capability>& Pubcenter();
    static const std::shared_ptr<const Capability>& AOL();
    static const std::shared_ptr<const Capability>& Inneractive();
    static const std::shared_ptr<const Capability>& Smaato();
    static const std::shared_ptr<const Capability>& Velis();

    explicit Capability(std::string code) : Code(std::move(code)) {}
};

using CapabilityList = std::vector<std::shared_ptr<const Capability>>;

// What the client announces per banner format; none for formats without an entry.
const CapabilityList* BannerAdCapabilities(DrovelAdType type);

struct AdData;
// Receives an answer once: true for a usable one, false for a failure.
using AdReceiver = std::function<void(const std::shared_ptr<AdData>& data, bool hasPreviousAdShowSucceeded)>;

// One ad answer of the service, completed once through its requestor.
struct AdData : std::enable_shared_from_this<AdData> {
    static std::shared_ptr<AdData> ForRequestor(AdReceiver requestor);
    // A failed answer without a requestor: Fallback kind, [pubcenter].
    static std::shared_ptr<AdData> WithError(const std::string& error);

    std::optional<std::string> ClickUrl;
    std::optional<std::string> ImageUrl;
    promo::ResponseType ResponseType = promo::ResponseType::Unknown;
    std::optional<std::string> MarketId;
    std::optional<std::string> ErrorMessage;
    AdReceiver Requestor;
    std::optional<CapabilityList> Fallback;
    int32_t SomaPublisherId = 0;
    int32_t SomaAdSpaceId = 0;
    std::optional<std::string> VelisKey;

    // Requestor(this, true). Only the first completion reaches the requestor.
    void Finish();
    // Sets the error and the Fallback kind, [pubcenter] when no list was
    // given, then Requestor(this, false).
    void FinishAndFallback(const std::string& error);
    void FinishAndFallback();

private:
    void Complete(bool success);
    std::once_flag completed;
};

// A request held until the session id is known.
struct AdRequestQueueObject {
    AdReceiver adDataAction;
    DrovelAdType customType;
};

} // namespace promo
