#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/SettingsValue.h"
#include "game/model/GameSettings.h"

namespace framework::services {

// The settings vocabulary is the rules' (a header without dependencies).
using game::model::VelmoraGameType;
using game::model::VelmoraVictoryLimit;

// The game's persisted preferences and progress, owned by AppSettingsManager.
// The part the rules read and write is their GameSettings, so the rules work
// on this object itself.
class AppSettings : public game::model::GameSettings {
public:
    static constexpr int CUR_UPDATE = 1;

    // The defaults of a first start.
    AppSettings();

    // Every member zero, false or none, except the two collections, which hold
    // the default names and an empty dictionary: the state a file's elements
    // are read into.
    static AppSettings Blank();

    // Dot and tile-back styles that make up the chosen domino style.
    int32_t GetDotStyleIndex() const;
    int32_t GetBackStyleIndex() const;
    // The chosen tile style (0 to 4) and table background (0 to 2), a stored
    // value outside the artwork there is clamped to the nearest one.
    int32_t ClampedDominoStyleIndex() const;
    int32_t ClampedBackgroundStyleIndex() const;
    // Resource key of the variant: "Muggins", "Block", "Draw" or "".
    std::string CurrentModeResourceString() const;
    // True while the tutorial question has not been asked for the variant.
    bool NeedsToAskForTutorial() const;

    bool ReviewedGameAlready = false;
    bool ShownTutorialAlready = false;
    bool StartOnGameScreen = false;
    bool FeedbackHelperReviewed = false;
    int32_t FeedbackHelperLaunchCount = 0;
    int32_t DominoStyleIndex = 0;
    int32_t BackgroundStyleIndex = 0;
    // The game in progress (empty when there is none).
    SettingsDictionary CurrentGameData;
    int32_t SessionCounterNumSessions = 0;
    std::optional<SettingsDateTime> SessionCounterLastSessionStart;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

} // namespace framework::services
