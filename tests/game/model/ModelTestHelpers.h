#pragma once
#include "game/model/GameBoard.h"
#include "game/model/RandomSource.h"
#include <deque>
#include <optional>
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

// The outward value of a chain's end tile: the half it does not share with its neighbour
// (each value pair exists once, so two linked tiles share exactly one value).
inline int OutwardValue(const game::model::Tile& end, const game::model::Tile& neighbour)
{
    const int top = end.Top().Value();
    const bool topLinks = top == neighbour.Top().Value() || top == neighbour.Bottom().Value();
    return topLinks ? end.Bottom().Value() : top;
}

// Open-end points recounted from the chains alone, without the board's open ends or points.
// Without a spinner, a double that opened the round (opener) counts nothing at its end while
// it is still an end; in Muggins the first double becomes the spinner, so no opener is needed.
inline int RecountOpenPoints(const game::model::GameBoard& board,
                             const std::optional<game::model::Tile>& opener = std::nullopt)
{
    using game::model::Tile;
    auto endPoints = [](const std::deque<Tile>& chain, bool front) {
        const Tile& end = front ? chain.front() : chain.back();
        const Tile& neighbour = front ? chain[1] : chain[chain.size() - 2];
        return OutwardValue(end, neighbour) * (end.IsDouble() ? 2 : 1);
    };
    const auto& h = board.horizontalChain;
    if (h.empty())
        return 0;
    if (!board.spinner) {
        if (h.size() == 1)
            return h.front().IsDouble() ? 0 : h.front().PipTotal();
        auto end = [&](bool front) {
            const Tile& t = front ? h.front() : h.back();
            return opener && t == *opener && t.IsDouble() ? 0 : endPoints(h, front);
        };
        return end(true) + end(false);
    }
    const Tile& s = *board.spinner;
    const bool leftTaken = !(h.front() == s), rightTaken = !(h.back() == s);
    const bool buried = leftTaken && rightTaken;
    int total = (leftTaken ? endPoints(h, true) : 0) + (rightTaken ? endPoints(h, false) : 0);
    const auto& v = board.verticalChain;
    total += !(v.front() == s) ? endPoints(v, true) : (buried ? 0 : s.Top().Value());
    total += !(v.back() == s) ? endPoints(v, false) : (buried ? 0 : s.Top().Value());
    return total;
}

} // namespace modeltest
