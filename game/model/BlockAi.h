#pragma once
#include "game/model/BasicAi.h"

namespace game::model {

// Block variant: the same play as the Draw strategy.
class BlockAi : public BasicAi {
public:
    using BasicAi::BasicAi;
    std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                 TileChainEnd lastMoveDestination) override;
};

} // namespace game::model
