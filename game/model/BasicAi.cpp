/*
 * Chooses a computer player's move by putting the offered tiles in some order and taking the first
 * one that fits an end. PlayAi orders them by weight, GetRandomAvailableMove by random keys, and
 * PlayAtLastEnd tries the end of the last move before it falls back on PlayAi. Both orderings work
 * on copies, so the caller's list stays as it was.
 */
#include "game/model/BasicAi.h"
#include "game/model/GameBoard.h"
#include <algorithm>
#include <utility>

namespace game::model {

BasicAi::BasicAi(std::shared_ptr<RandomSource> rand) : rand(std::move(rand)) {}

std::optional<TileChainEnd> BasicAi::FirstFittingEnd(const Tile& tile, const GameBoard& gameBoard)
{
    for (TileChainEnd end :
         {TileChainEnd::Left, TileChainEnd::Right, TileChainEnd::Top, TileChainEnd::Bottom})
        if (gameBoard.CanPlace(tile, end))
            return end;
    return std::nullopt;
}

namespace {

std::optional<AiMove> FirstFitting(const std::vector<Tile>& tiles, const GameBoard& gameBoard)
{
    for (const Tile& tile : tiles)
        if (auto end = BasicAi::FirstFittingEnd(tile, gameBoard))
            return AiMove{tile, *end};
    return std::nullopt;
}

} // namespace

std::optional<AiMove> BasicAi::PlayAi(const std::vector<Tile>& availableTilesList, const GameBoard& gameBoard,
                                      TileChainEnd)
{
    std::vector<Tile> ordered = availableTilesList;
    // Stable, so tiles of equal weight keep their hand order: 3|2, 6|1, 4|1 becomes 6|1, 3|2, 4|1.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Tile& a, const Tile& b) { return a.PipTotal() > b.PipTotal(); });
    return FirstFitting(ordered, gameBoard);
}

std::optional<AiMove> BasicAi::GetRandomAvailableMove(const std::vector<Tile>& availableTilesList,
                                                      const GameBoard& gameBoard, TileChainEnd)
{
    std::vector<std::pair<double, Tile>> keyed;
    keyed.reserve(availableTilesList.size());
    for (const Tile& tile : availableTilesList)
        keyed.emplace_back(rand->NextDouble(), tile);
    // Sorting on one drawn key per tile shuffles the hand; the comparison leaves the tiles
    // themselves out.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Tile> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed)
        ordered.push_back(entry.second);
    return FirstFitting(ordered, gameBoard);
}

std::optional<AiMove> BasicAi::PlayAtLastEnd(const std::vector<Tile>& availableTilesList,
                                             const GameBoard& gameBoard, TileChainEnd lastMoveDestination)
{
    // openLeft is empty only before the first tile; no random number is drawn then.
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
    // The qualified call bypasses the derived override, which would come back here and recurse
    // without end.
    return BasicAi::PlayAi(availableTilesList, gameBoard, lastMoveDestination);
}

} // namespace game::model
