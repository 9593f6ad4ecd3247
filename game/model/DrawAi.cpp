#include "game/model/DrawAi.h"
#include "game/model/GameBoard.h"

namespace game::model {

std::optional<AiMove> DrawAi::PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                     TileChainEnd lastMoveDestination)
{
    return PlayAtLastEnd(availableTilesList, gameBoard, lastMoveDestination);
}

std::optional<AiMove> DrawAi::PlayAtLastEnd(const std::vector<Tile>& availableTilesList,
                                            const GameBoard& gameBoard, TileChainEnd lastMoveDestination)
{
    if (!gameBoard.openLeft) {
        if (availableTilesList.empty())
            return std::nullopt;
        return AiMove{availableTilesList.front(), TileChainEnd::Left};
    }
    if (rand->NextDouble() < RANDOM_MOVE_THRESHOLD)
        return GetRandomAvailableMove(availableTilesList, gameBoard, lastMoveDestination);
    for (const Tile& tile : availableTilesList)
        if (gameBoard.CanPlace(tile, lastMoveDestination))
            return AiMove{tile, lastMoveDestination};
    return BasicAi::PlayAi(availableTilesList, gameBoard, lastMoveDestination);
}

} // namespace game::model
