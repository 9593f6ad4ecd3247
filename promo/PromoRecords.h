#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace promo {

// A cross-promoted game offered by the service.
struct PromoResult {
    std::optional<std::string> id;
    int32_t priority = 0;
    std::optional<std::string> clickUrl;
    std::optional<std::string> gridButton;
    std::optional<std::string> portrait;
    std::optional<std::string> landscape;
    std::optional<std::string> marketId;
    // Rectangle, text and colours of the button drawn on each image.
    std::optional<nlohmann::ordered_json> portraitButtonData;
    std::optional<nlohmann::ordered_json> landscapeButtonData;
    std::vector<uint8_t> gridImageBytes;
    std::vector<uint8_t> landscapeImageBytes;
    std::vector<uint8_t> portraitImageBytes;
    std::chrono::system_clock::time_point _retrievedTime{};
    bool _sentViewLog = false;
    bool _sentClickLog = false;

    void ResetLoggingFlags()
    {
        _sentViewLog = false;
        _sentClickLog = false;
    }
};

// A pop-up promotion offered by the service.
struct PopupResult {
    int64_t id = 0;
    int32_t priority = 0;
    std::optional<std::string> clickUrl;
    std::optional<std::string> imageKey;
    std::optional<std::string> marketId;
    int32_t impressionCap = 0;
    std::chrono::system_clock::time_point startDate{};
    std::chrono::system_clock::time_point endDate{};
    std::optional<nlohmann::ordered_json> yesButtonData;
    std::optional<nlohmann::ordered_json> noButtonData;
    std::optional<nlohmann::ordered_json> titleTextData;
    std::optional<nlohmann::ordered_json> subtitleTextData;
    std::vector<uint8_t> imageBytes;
    int32_t _numImpressionsMadeByUser = 0;
    std::chrono::system_clock::time_point _timeAtWhichToShowAdAgain{};
    std::chrono::milliseconds _intervalBetweenPopupShows{0};
};

} // namespace promo
