/*
 * Hands the Block move straight to the shared PlayAtLastEnd and keeps no state of its own.
 */
#include "game/model/BlockAi.h"

namespace game::model {

std::optional<AiMove> BlockAi::PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                      TileChainEnd lastMoveDestination)
{
    return PlayAtLastEnd(availableTilesList, gameBoard, lastMoveDestination);
}

} // namespace game::model
