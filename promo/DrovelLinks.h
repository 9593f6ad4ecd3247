#pragma once
#include <functional>
#include <optional>
#include <string>

namespace promo {

// Where a click on an offer leads. Addresses come from the network: a click
// address is opened only when it is an absolute http or https address without
// control characters or a leading "-"; a store product or collection id only
// when it is made of [A-Za-z0-9._-] with a letter or digit among them, placed
// into the https page pattern of the
// build settings. Anything else is logged and dropped. Opening happens on the
// UI thread, through the platform helper.
class DrovelLinks {
public:
    // The address a click would open, or none (with the reason in `why`).
    static std::optional<std::string> StoreProductPage(const std::string& marketId,
                                                       std::string* why = nullptr);
    static std::optional<std::string> StoreCollectionPage(std::string* why = nullptr);
    static std::optional<std::string> ClickAddress(const std::string& url, std::string* why = nullptr);

    // A market id (set) wins over the click address; an empty market id opens nothing.
    static void OpenOffer(const std::optional<std::string>& marketId,
                          const std::optional<std::string>& clickUrl, const char* tag);
    static void OpenCollection(const char* tag);

    // Tests: receives every address that would be opened; none restores the launcher.
    static void SetOpenerForTesting(std::function<void(const std::string&)> opener);
    // Tests: patterns and collection id in place of the build settings' ("{id}" marks the id).
    struct Settings {
        std::string ProductPagePattern;
        std::string CollectionPagePattern;
        std::string CollectionId;
    };
    static void SetSettingsForTesting(std::optional<Settings> settings);
};

} // namespace promo
