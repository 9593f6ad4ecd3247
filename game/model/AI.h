#pragma once
#include "game/model/Tile.h"
#include "game/model/TileChainEnd.h"
#include <optional>
#include <vector>

namespace game::model {

class GameBoard;

// A computer player's answer: the tile to play (one of the tiles offered) and where.
struct AiMove {
    game::model::Tile Tile;
    TileChainEnd Destination = TileChainEnd::Left;
};

// A computer players' strategy. One serves all computer players of a game.
class AI {
public:
    virtual ~AI() = default;
    // availableTilesList: the playable hand tiles in hand order. No move when nothing fits.
    virtual std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList,
                                         const GameBoard& gameBoard, TileChainEnd lastMoveDestination) = 0;
};

} // namespace game::model
