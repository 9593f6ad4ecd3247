#pragma once
#include "game/model/AI.h"
#include "game/model/RandomSource.h"
#include <memory>

namespace game::model {

// Plays the heaviest fitting tile at its first fitting end. The variant strategies derive
// from it and share its generator, which is separate from the rules' generator.
class BasicAi : public AI {
public:
    explicit BasicAi(std::shared_ptr<RandomSource> rand);

    std::optional<AiMove> PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                 TileChainEnd lastMoveDestination) override;
    // The first fitting tile in a random order, at its first fitting end.
    std::optional<AiMove> GetRandomAvailableMove(const std::vector<Tile>& availableTilesList,
                                                 const GameBoard& gameBoard,
                                                 TileChainEnd lastMoveDestination);

    // The first of Left, Right, Top, Bottom where the tile fits.
    static std::optional<TileChainEnd> FirstFittingEnd(const Tile& tile, const GameBoard& gameBoard);

    // Below this draw the variant strategies play a random move.
    static constexpr double RANDOM_MOVE_THRESHOLD = 0.15;

protected:
    // The Draw and Block play: an empty board takes the first tile at Left; else now and then
    // a random move, else the first tile that fits where the last tile went, else PlayAi.
    std::optional<AiMove> PlayAtLastEnd(const std::vector<Tile>& availableTilesList,
                                        const GameBoard& gameBoard, TileChainEnd lastMoveDestination);

    std::shared_ptr<RandomSource> rand;
};

} // namespace game::model
