#pragma once
#include "game/model/VelmoraGameType.h"
#include <string>
#include <vector>

namespace game::model {

// What the rules read from and write to the player's settings. The settings
// object of the settings file derives from it, so the rules work on the live
// settings and their changes are saved with them.
struct GameSettings {
    std::vector<std::string> PlayerNames = DefaultPlayerNames(); // entry 0 is the human's
    int32_t PlayerCount = 2;
    VelmoraVictoryLimit VictoryLimit = VelmoraVictoryLimit::Hundred;
    VelmoraGameType GameType = VelmoraGameType::Muggins;
    int32_t GamesPlayed = 0;                 // written: a finished set-up of a real (not tutorial) game
    int32_t GamesWins = 0;                   // written: games won by the human
    bool HasAskedForMugginsTutorial = false; // written when a tutorial ends
    bool HasAskedForBlockTutorial = false;
    bool HasAskedForDrawTutorial = false;

    friend bool operator==(const GameSettings&, const GameSettings&) = default;
};

} // namespace game::model
