#pragma once
// A board late in a round, built by laying random legal tiles: shared by the board
// benchmark and the board screen's golden images.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "game/model/GameBoard.h"
#include "game/model/GameModel.h"

namespace lateboard {

struct LateBoard {
    game::model::GameBoard Board{false};
    std::vector<game::model::Tile> Rest; // the tiles not laid, in a shuffled order
};

// Lays up to `count` tiles from a shuffled set, mostly on the long chain so that it turns
// at the table's edges. Muggins opens with a double, which becomes the spinner.
inline LateBoard Build(unsigned seed, bool muggins, int count)
{
    using game::model::Tile;
    using game::model::TileChainEnd;
    std::mt19937 rng(seed);
    LateBoard late;
    late.Board = game::model::GameBoard(muggins);
    std::vector<Tile> pool;
    for (int i = 0; i <= 6; ++i)
        for (int j = i; j <= 6; ++j)
            pool.emplace_back(i, j);
    std::shuffle(pool.begin(), pool.end(), rng);
    if (muggins) {
        auto d = std::find_if(pool.begin(), pool.end(), [](const Tile& t) { return t.IsDouble(); });
        std::rotate(pool.begin(), d, d + 1);
    }
    for (int laid = 0; laid < count; ++laid) {
        std::vector<std::pair<size_t, TileChainEnd>> sideways, upright;
        for (size_t i = 0; i < pool.size(); ++i) {
            if (laid == 0 && i > 0)
                break;
            for (TileChainEnd end : {TileChainEnd::Left, TileChainEnd::Right})
                if (late.Board.CanPlace(pool[i], end))
                    sideways.emplace_back(i, end);
            if (late.Board.SpinnerBuried())
                for (TileChainEnd end : {TileChainEnd::Top, TileChainEnd::Bottom})
                    if (late.Board.CanPlace(pool[i], end))
                        upright.emplace_back(i, end);
        }
        if (sideways.empty() && upright.empty())
            break;
        const bool across = upright.empty() || (!sideways.empty() && rng() % 4 != 0);
        const auto& moves = across ? sideways : upright;
        const auto [index, end] = moves[rng() % moves.size()];
        late.Board.AddTile(pool[index], end);
        pool.erase(pool.begin() + static_cast<long>(index));
    }
    late.Rest = pool;
    return late;
}

// Tiles on the board that lie across (drawn a quarter turn from upright).
inline int TurnedTiles(const game::model::GameBoard& board)
{
    int n = 0;
    for (const auto& t : board.horizontalChain)
        n += t.TilePosition && t.TilePosition->Orientation == game::model::TileOrientation::Horizontal;
    for (const auto& t : board.verticalChain)
        n += t.TilePosition && t.TilePosition->Orientation == game::model::TileOrientation::Horizontal;
    return n;
}

// Puts the board on the model's table with the rest of the set dealt (5 tiles to the
// human, 4 to each computer while they last, the remainder in the boneyard), the human
// to move.
inline void ApplyTo(game::model::GameModel& m, const LateBoard& late)
{
    m.gameBoard = std::make_unique<game::model::GameBoard>(late.Board);
    m.roundNumber = 1;
    size_t next = 0;
    for (size_t p = 0; p < m.players.size(); ++p) {
        m.players[p].hand.clear();
        for (size_t k = 0; k < (p == 0 ? 5u : 4u) && next < late.Rest.size(); ++k)
            m.players[p].hand.push_back(late.Rest[next++]);
    }
    m.deck.assign(late.Rest.begin() + static_cast<long>(next), late.Rest.end());
    m.activePlayerIndex = 0;
    m.gameState = game::model::VelmoraGameState::AskForPlayerMove;
    m.PrepareAvailableTilesIndexList();
    m.InitPlayerHandSize();
}

inline int LaidTiles(const game::model::GameBoard& board)
{
    return static_cast<int>(board.horizontalChain.size() + board.verticalChain.size()) -
           (board.spinner ? 1 : 0);
}

} // namespace lateboard
