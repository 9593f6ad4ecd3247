#pragma once
#include "game/model/BasicAi.h"

namespace game::model {

// Seeks the greatest multiple of five on the open ends; sometimes plays at random.
class MugginsAi : public BasicAi {
public:
    using BasicAi::BasicAi;
    std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                 TileChainEnd lastMoveDestination) override;
};

} // namespace game::model
