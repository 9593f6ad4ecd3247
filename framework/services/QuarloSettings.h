#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace framework::services {

// The framework's persisted per-user state, owned by AppSettingsManager.
class QuarloSettings {
public:
    // Defaults with a fresh player id and display name.
    QuarloSettings();

    // 16 characters of lower-case letters and digits from the system's
    // random source (ids must not repeat between players who start together).
    static std::string CreatePlayerId();
    // Adjective, noun and a number 10 to 99 other than 69 ("NeatPirate42").
    static std::string CreateNicePlayerName();
    static std::string CreateNicePlayerName(std::mt19937& random);

    // Carries the settings file's validation marker.
    int32_t EncryptionValidationCheck = 0;
    std::string PlayerId;
    std::string PlayerName;
    int32_t AllTimeRankFlag = 0;
    int32_t WeeklyRankFlag = 0;
    bool SFXEnabled = true;
    bool MusicEnabled = true;
    float MusicVolume = 0.5f;
    float SFXVolume = 0.5f;

    friend bool operator==(const QuarloSettings&, const QuarloSettings&) = default;
};

} // namespace framework::services
