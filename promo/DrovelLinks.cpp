/*
 * Turns an offer's market id or click address, or the configured collection, into one checked
 * address and opens it. Each request first passes through a checking function that returns either
 * the address or a reason; only an address reaches Open, and a reason goes to the log. Test hooks
 * can replace both the settings and the final opening step, and one lock guards them.
 */
#include "promo/DrovelLinks.h"

#include <mutex>

#include "DrovelConfig.h"
#include "framework/QuarloGame.h"
#include "framework/services/PlatformHelper.h"
#include "platform/net/Launcher.h"
#include "platform/system/Log.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelHttp.h"
#include "promo/StringUtil.h"

namespace promo {
namespace {

struct Hooks {
    std::mutex lock;
    std::function<void(const std::string&)> opener;
    std::optional<DrovelLinks::Settings> settings;
};

Hooks& H()
{
    static Hooks& hooks = *new Hooks; // outlives the workers at exit
    return hooks;
}

// Returns all three settings as one copy, so a pattern and the collection id used with it come
// from the same set even if a test swaps them meanwhile.
DrovelLinks::Settings CurrentSettings()
{
    std::lock_guard guard(H().lock);
    if (H().settings)
        return *H().settings;
    return {config::STORE_PRODUCT_PAGE_PATTERN, config::STORE_COLLECTION_PAGE_PATTERN,
            config::DROVEL_STORE_COLLECTION_ID};
}

// [A-Za-z0-9._-] with at least one letter or digit: "." or ".." pasted into a
// page pattern would name the store's parent pages.
bool IsStoreId(const std::string& id)
{
    bool named = false;
    // Read as unsigned char because std::isalnum is undefined for negative values other than EOF.
    for (unsigned char c : id) {
        if (std::isalnum(c))
            named = true;
        else if (c != '.' && c != '_' && c != '-')
            return false;
    }
    // "a-1" passes. ".." holds only permitted characters but no letter or digit, so it fails here,
    // as does an empty id.
    return named;
}

std::optional<std::string> FromPattern(const std::string& pattern, const std::string& id, const char* what,
                                       std::string* why)
{
    auto fail = [why](std::string reason) -> std::optional<std::string> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    // The id is checked first because it is pasted in without escaping; the permitted characters
    // need none in an address.
    if (!IsStoreId(id))
        return fail(std::string(what) + " id is not made of letters, digits and . _ -: \"" + LoggableText(id) +
                    "\"");
    size_t at = pattern.find("{id}");
    if (!pattern.starts_with("https://") || at == std::string::npos)
        return fail(std::string("no store page is configured for a ") + what);
    // Replaces the first "{id}" only; 4 is the marker's length. With the marker at index 20,
    // characters 0 to 19 are kept, the id follows, and copying resumes at 24.
    return pattern.substr(0, at) + id + pattern.substr(at + 4);
}

// Tries the test opener, then the game's platform helper, then the launcher on the UI thread. The
// opener is copied and called outside the lock, so it may itself call the setters here.
void Open(const std::string& address, const char* tag)
{
    std::function<void(const std::string&)> opener;
    {
        std::lock_guard guard(H().lock);
        opener = H().opener;
    }
    if (opener) {
        opener(address);
        return;
    }
    if (auto* helper = framework::QuarloGame::PlatformHelper) {
        helper->LaunchUri(address);
        return;
    }
    // The address is captured by value, but tag is only a pointer: it must stay valid until the UI
    // thread runs this, as a string literal does.
    platform::UiDispatcher::Main().RunAsync([address, tag] {
        auto result = platform::Launcher().LaunchUri(address);
        if (!result.Launched)
            platform::Log::Write(std::string(tag) + ": not opened: " + result.Error);
    });
}

void Drop(const char* tag, const std::string& why)
{
    platform::Log::Write(std::string(tag) + ": link not opened: " + why);
}

} // namespace

std::optional<std::string> DrovelLinks::StoreProductPage(const std::string& marketId, std::string* why)
{
    return FromPattern(CurrentSettings().ProductPagePattern, marketId, "product", why);
}

std::optional<std::string> DrovelLinks::StoreCollectionPage(std::string* why)
{
    Settings s = CurrentSettings();
    return FromPattern(s.CollectionPagePattern, s.CollectionId, "collection", why);
}

std::optional<std::string> DrovelLinks::ClickAddress(const std::string& url, std::string* why)
{
    std::optional<std::string> refusal;
    // An address without an authority is refused here, before the launcher's own rules are asked.
    // Accepted addresses are returned unchanged.
    if (DrovelHttp::AuthorityStart(url) == std::string_view::npos)
        refusal = "not an absolute http or https address";
    else
        refusal = platform::Launcher::RefusalReason(url);
    if (refusal) {
        if (why)
            *why = *refusal + ": \"" + LoggableText(url) + "\"";
        return std::nullopt;
    }
    return url;
}

void DrovelLinks::OpenOffer(const std::optional<std::string>& marketId,
                            const std::optional<std::string>& clickUrl, const char* tag)
{
    std::string why;
    std::optional<std::string> address;
    if (marketId) {
        // An empty market id names no product: nothing to open.
        if (marketId->empty())
            return;
        // A refused market id does not fall back to the click address: with the id ".." and a good
        // clickUrl, the reason is logged and nothing opens.
        address = StoreProductPage(*marketId, &why);
    } else if (clickUrl) {
        address = ClickAddress(*clickUrl, &why);
    } else {
        // An offer with neither an id nor an address is passed over without a log line.
        return;
    }
    if (address)
        Open(*address, tag);
    else
        Drop(tag, why);
}

void DrovelLinks::OpenCollection(const char* tag)
{
    std::string why;
    if (auto address = StoreCollectionPage(&why))
        Open(*address, tag);
    else
        Drop(tag, why);
}

void DrovelLinks::SetOpenerForTesting(std::function<void(const std::string&)> opener)
{
    std::lock_guard guard(H().lock);
    H().opener = std::move(opener);
}

// An empty optional brings the build settings back, since CurrentSettings falls through to them.
void DrovelLinks::SetSettingsForTesting(std::optional<Settings> settings)
{
    std::lock_guard guard(H().lock);
    H().settings = std::move(settings);
}

} // namespace promo
