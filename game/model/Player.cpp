/*
 * Answers questions about a hand without changing it: whether it can move, its worth and where a
 * tile sits.
 */
#include "game/model/Player.h"
#include "game/model/GameBoard.h"
#include <algorithm>
#include <array>

namespace game::model {

bool Player::CanPlaceTile(const GameBoard& gameBoard) const
{
    // No left end stands for an empty board, so even an empty hand answers true here.
    if (!gameBoard.openLeft)
        return true;
    std::array<std::optional<TileEnd>, 4> ends{gameBoard.openLeft, gameBoard.openRight};
    // Top and bottom count only once the right end is open; otherwise their entries stay empty and
    // match nothing.
    if (gameBoard.openRight) {
        ends[2] = gameBoard.openTop;
        ends[3] = gameBoard.openBottom;
    }
    return std::any_of(hand.begin(), hand.end(), [&](const Tile& tile) {
        return std::any_of(ends.begin(), ends.end(), [&](const std::optional<TileEnd>& end) {
            return end && (*end == tile.Top() || *end == tile.Bottom());
        });
    });
}

int Player::GetHandValue() const
{
    int sum = 0;
    for (const Tile& tile : hand)
        sum += tile.PipTotal();
    return sum;
}

int Player::IndexOf(const Tile& tile) const
{
    auto it = std::find(hand.begin(), hand.end(), tile);
    return it == hand.end() ? -1 : static_cast<int>(it - hand.begin());
}

} // namespace game::model
