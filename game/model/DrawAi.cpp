/*
 * Hands the Draw move to PlayAtLastEnd, so equal random draws lead to the same choice as in Block.
 */
#include "game/model/DrawAi.h"
#include "game/model/GameBoard.h"

namespace game::model {

std::optional<AiMove> DrawAi::PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                     TileChainEnd lastMoveDestination)
{
    return PlayAtLastEnd(availableTilesList, gameBoard, lastMoveDestination);
}

} // namespace game::model
