#pragma once
#include "game/model/Tile.h"
#include <string>
#include <vector>

namespace game::model {

class GameBoard;

// One seat at the table. The hand keeps the order of dealing and drawing; other code
// addresses hand tiles by index.
class Player {
public:
    Player() = default;
    Player(std::string name, bool isHuman) : name(std::move(name)), isHuman(isHuman) {}

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    bool IsHuman() const { return isHuman; }
    const std::vector<Tile>& Hand() const { return hand; }
    std::vector<Tile>& Hand() { return hand; }
    int Points() const { return points; }
    int RoundPoints() const { return roundPoints; }

    // Whether some hand tile fits an open end (anything fits an empty board).
    bool CanPlaceTile(const GameBoard& gameBoard) const;
    // Sum of both halves over the hand.
    int GetHandValue() const;
    // Index of the first hand tile equal to the given one, or -1.
    int IndexOf(const Tile& tile) const;

    // Persisted members.
    std::string name;
    bool isHuman = false;
    std::vector<Tile> hand;
    int points = 0;      // the game's total
    int roundPoints = 0; // this round's
};

} // namespace game::model
