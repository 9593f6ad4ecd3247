#pragma once
#include "game/model/DrawAi.h"

namespace game::model {

// Block variant: the same play as the Draw strategy.
class BlockAi : public DrawAi {
public:
    using DrawAi::DrawAi;
    std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                 TileChainEnd lastMoveDestination) override;
};

} // namespace game::model
