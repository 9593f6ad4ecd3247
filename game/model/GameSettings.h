#pragma once
#include "game/model/VelmoraGameType.h"
#include <string>
#include <vector>

namespace game::model {

// What the rules read from and write to the player's settings. The UI layer fills it from
// the application settings (same member names) and copies the written fields back.
struct GameSettings {
    static std::vector<std::string> DefaultPlayerNames() { return {"Player", "Robert", "Jeff", "Katie"}; }

    std::vector<std::string> PlayerNames = DefaultPlayerNames(); // entry 0 is the human's
    int PlayerCount = 2;
    VelmoraVictoryLimit VictoryLimit = VelmoraVictoryLimit::Hundred;
    VelmoraGameType GameType = VelmoraGameType::Muggins;
    int GamesPlayed = 0;                     // written: a finished set-up of a real (not tutorial) game
    int GamesWins = 0;                       // written: games won by the human
    bool HasAskedForMugginsTutorial = false; // written when a tutorial ends
    bool HasAskedForBlockTutorial = false;
    bool HasAskedForDrawTutorial = false;
};

} // namespace game::model
