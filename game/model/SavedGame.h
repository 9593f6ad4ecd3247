#pragma once
#include <optional>
#include <string>
#include <vector>

#include "game/model/GameBoard.h"
#include "game/model/GameModel.h"

namespace game::model {

// A game in progress as it is kept between runs: the model's saved fields, the
// board's, the last moved tile and the round's winner. Restoring checks the
// whole snapshot first and only then replaces the model's state, so a damaged
// save never leaves a half-restored game.
struct SavedGame {
    bool GameInProgress = false;
    std::vector<Tile> Deck; // the boneyard, top (next drawn) first
    VelmoraGameState GameState = VelmoraGameState::DealNewRound;
    std::vector<int> AvailableHumanPlayerTiles;
    int ActivePlayerIndex = 0;
    std::vector<Player> Players;
    int Limit = 100;
    VelmoraGameType GameType = VelmoraGameType::Muggins;
    int RoundNumber = 0;
    std::optional<game::model::TutorialState> TutorialState; // absent: the model keeps its own
    std::optional<int> RoundWinnerIndex;                     // absent: derived from the hands
    GameBoard Board{false};
    std::optional<Tile> LastMoveTile;

    // Requires a set-up game (a board).
    static SavedGame Capture(const GameModel& model);

    // Empty when the snapshot can be restored, else what is wrong with it. The set must be
    // whole and every tile in one place, except while a tutorial page is shown: its prepared
    // hand and board may repeat a tile (three places at most) and leave others out.
    std::string Validate() const;

    // Validates, then commits into the model: its boneyard order, hands, board,
    // hand sizes, strategy and round winner. Returns the problem and leaves the
    // model untouched when the snapshot is not valid.
    std::string RestoreInto(GameModel& model) const;
};

} // namespace game::model
