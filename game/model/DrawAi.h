#pragma once
#include "game/model/BasicAi.h"

namespace game::model {

// Draw variant: keeps playing where the last tile was laid; sometimes plays at random.
class DrawAi : public BasicAi {
public:
    using BasicAi::BasicAi;
    std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                 TileChainEnd lastMoveDestination) override;
};

} // namespace game::model
