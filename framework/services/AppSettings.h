#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/SettingsValue.h"

namespace framework::services {

enum class VelmoraVictoryLimit : int32_t { Fifty = 0, Hundred = 1, TwoHundred = 2 };
enum class VelmoraGameType : int32_t { Muggins = 0, Block = 1, Draw = 2 };

// The game's persisted preferences and progress, owned by AppSettingsManager.
class AppSettings {
public:
    static constexpr int CUR_UPDATE = 1;
    static constexpr int NUM_STYLES = 4;

    // The defaults of a first start.
    AppSettings();

    // Every member zero, false or none, except the two collections, which hold
    // the default names and an empty dictionary: the state a file's elements
    // are read into.
    static AppSettings Blank();

    static const std::vector<std::string>& DefaultPlayerNames();

    // Dot and tile-back styles that make up the chosen domino style.
    int32_t GetDotStyleIndex() const;
    int32_t GetBackStyleIndex() const;
    // Resource key of the variant: "Muggins", "Block", "Draw" or "".
    std::string CurrentModeResourceString() const;
    // True while the tutorial question has not been asked for the variant.
    bool NeedsToAskForTutorial() const;
    static int32_t VelmoraVictoryLimitToInt(VelmoraVictoryLimit limit);

    std::vector<std::string> PlayerNames;
    bool ReviewedGameAlready = false;
    bool ShownTutorialAlready = false;
    bool StartOnGameScreen = false;
    bool FeedbackHelperReviewed = false;
    int32_t FeedbackHelperLaunchCount = 0;
    int32_t DominoStyleIndex = 0;
    int32_t BackgroundStyleIndex = 0;
    // The game in progress (empty when there is none).
    SettingsDictionary CurrentGameData;
    int32_t PlayerCount = 2;
    VelmoraVictoryLimit VictoryLimit = VelmoraVictoryLimit::Hundred;
    int32_t GamesPlayed = 0;
    int32_t GamesWins = 0;
    VelmoraGameType GameType = VelmoraGameType::Muggins;
    bool HasAskedForMugginsTutorial = false;
    bool HasAskedForBlockTutorial = false;
    bool HasAskedForDrawTutorial = false;
    int32_t SessionCounterNumSessions = 0;
    std::optional<SettingsDateTime> SessionCounterLastSessionStart;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

} // namespace framework::services
