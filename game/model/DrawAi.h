#pragma once
#include "game/model/BasicAi.h"

namespace game::model {

// Draw variant: keeps playing where the last tile was laid; sometimes plays at random.
class DrawAi : public BasicAi {
public:
    using BasicAi::BasicAi;
    std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                 TileChainEnd lastMoveDestination) override;

protected:
    // The steps shared with the Block strategy.
    std::optional<AiMove> PlayAtLastEnd(const std::vector<Tile>& availableTilesList,
                                        const GameBoard& gameBoard, TileChainEnd lastMoveDestination);
};

} // namespace game::model
