/*
 * Simulates the playable tiles to pick a move, with a random choice or the basic strategy as
 * alternatives.
 */
#include "game/model/MugginsAi.h"
#include "game/model/GameBoard.h"

namespace game::model {

std::optional<AiMove> MugginsAi::PlayAi(const std::vector<Tile>& availableTilesList,
                                        const GameBoard& gameBoard, TileChainEnd lastMoveDestination)
{
    if (rand->NextDouble() < RANDOM_MOVE_THRESHOLD)
        return GetRandomAvailableMove(availableTilesList, gameBoard, lastMoveDestination);
    std::optional<AiMove> best;
    // Starts below zero so that a total of 0, quotient 0, still counts as a candidate.
    int bestQuotient = -1;
    for (const Tile& tile : availableTilesList) {
        // Only the tile's first fitting end is rated; a tile that fits nowhere is skipped.
        auto end = FirstFittingEnd(tile, gameBoard);
        if (!end)
            continue;
        int s = gameBoard.SimulateAddTile(tile, *end);
        // A total of 20 gives 4 and beats 10, which gives 2; 12 is passed over. On a tie the
        // earlier tile stays.
        if (s % 5 == 0 && s / 5 > bestQuotient) {
            best = AiMove{tile, *end};
            bestQuotient = s / 5;
        }
    }
    if (best)
        return best;
    return BasicAi::PlayAi(availableTilesList, gameBoard, lastMoveDestination);
}

} // namespace game::model
