#pragma once
#include "game/model/TileEnd.h"
#include "game/model/TilePosition.h"
#include <optional>
#include <string>

namespace game::model {

// One domino. Halves never swap: [1|2] and [2|1] are different tiles; which half faces
// outward on the board is told by the position's direction.
class Tile {
public:
    Tile() = default;
    Tile(int topValue, int bottomValue) : top(topValue), bottom(bottomValue) {}

    const TileEnd& Top() const { return top; }
    const TileEnd& Bottom() const { return bottom; }
    bool IsDouble() const { return top.Value() == bottom.Value(); }
    int PipTotal() const { return top.Value() + bottom.Value(); }
    int GetHashCode() const { return PipTotal(); }

    // Orders by pip total: negative, zero or positive.
    int CompareTo(const Tile& other) const { return PipTotal() - other.PipTotal(); }

    std::string ToString() const;

    // Equal when top equals top and bottom equals bottom; the position is not compared.
    friend bool operator==(const Tile& a, const Tile& b) { return a.top == b.top && a.bottom == b.bottom; }

    // Persisted members ("TilePosition", "bottom", "top"). The position is absent while the
    // tile is in the boneyard or a hand.
    std::optional<game::model::TilePosition> TilePosition;
    TileEnd top;
    TileEnd bottom;
};

} // namespace game::model
