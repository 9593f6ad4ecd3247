#pragma once
#include "game/model/Player.h"
#include <vector>

namespace game::model {

// The result of the last round, for the round-end dialog.
struct EndRoundStatistic {
    const std::vector<Player>* Players = nullptr; // the model's own list
    int WinnerIndex = -1;                         // the round's winner
    int RoundVictoryPoints = 0;                   // the Muggins round bonus; 0 in Block and Draw

    const Player* Winner() const
    {
        return Players && WinnerIndex >= 0 && WinnerIndex < static_cast<int>(Players->size())
                   ? &(*Players)[WinnerIndex]
                   : nullptr;
    }
};

} // namespace game::model
