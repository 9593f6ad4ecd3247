#pragma once
#include "game/model/GameBoard.h"
#include "game/model/RandomSource.h"
#include <deque>
#include <string>
#include <vector>

namespace modeltest {

// Answers from a script; when the script runs out, the fallbacks repeat.
class ScriptedRandom : public game::model::RandomSource {
public:
    std::deque<int> Ints;
    std::deque<double> Doubles;
    int IntFallback = 0; // -1: always the maximum asked for
    double DoubleFallback = 0.99;
    int IntDraws = 0, DoubleDraws = 0;

    int NextInt(int maxInclusive) override
    {
        ++IntDraws;
        if (!Ints.empty()) {
            int v = Ints.front();
            Ints.pop_front();
            return v;
        }
        return IntFallback < 0 ? maxInclusive : IntFallback;
    }
    double NextDouble() override
    {
        ++DoubleDraws;
        if (!Doubles.empty()) {
            double v = Doubles.front();
            Doubles.pop_front();
            return v;
        }
        return DoubleFallback;
    }
};

// Lays tiles on a board by (top, bottom, end) triples.
struct Lay {
    int Top, Bottom;
    game::model::TileChainEnd End;
};

inline void LayAll(game::model::GameBoard& board, const std::vector<Lay>& lays)
{
    for (const Lay& lay : lays)
        board.AddTile(game::model::Tile(lay.Top, lay.Bottom), lay.End);
}

} // namespace modeltest
