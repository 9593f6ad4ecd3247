#pragma once
#include <string>

namespace game::model {

// One half of a domino: its pips, 0 to 6. Compared by value.
class TileEnd {
public:
    TileEnd() = default;
    explicit TileEnd(int value) : value(value) {}

    int Value() const { return value; }
    std::string ToString() const { return std::to_string(value); }
    int GetHashCode() const { return value; }

    friend bool operator==(const TileEnd& a, const TileEnd& b) { return a.value == b.value; }

    // Persisted member ("value").
    int value = 0;
};

} // namespace game::model
