#pragma once
#include <optional>
#include <string>

#include "framework/services/SettingsValue.h"
#include "game/model/SavedGame.h"

namespace game::ui {

// The saved game as entries of the settings' current-game dictionary, in the
// data-contract shapes of Tile, TileEnd, TilePosition, Vector2, Player and the
// game's enumerations. Keys are the model's and board's field names.
class SavedGameStore {
public:
    // The round winner's seat: not in older files, derived from the hands then.
    static constexpr const char* ROUND_WINNER_KEY = "roundWinnerIndex";

    // Writes every entry (replacing entries of the same keys).
    static void Save(const game::model::SavedGame& game, framework::services::SettingsDictionary& data);

    // nullopt with an empty error when the dictionary holds no game; nullopt
    // with the reason when an entry is missing or of the wrong kind.
    static std::optional<game::model::SavedGame> Load(const framework::services::SettingsDictionary& data,
                                                      std::string& error);

    // Load, validate and commit into the model. On failure the model is left
    // untouched, a line is logged and false is returned (the caller opens the
    // main menu); the caller empties the dictionary either way.
    static bool Restore(game::model::GameModel& model, const framework::services::SettingsDictionary& data);
};

} // namespace game::ui
