#pragma once

namespace game::model {

// Long side along x (Horizontal) or along y (Vertical).
enum class TileOrientation : int { Horizontal = 0, Vertical = 1 };

// How a laid tile is turned when drawn. TopLeft: a vertical tile shows its top half above,
// a horizontal one shows its top half on the right. BottomRight: either picture half-turned.
enum class TileDirection : int { TopLeft = 0, BottomRight = 1 };

// A point in board units: one unit is a tile's width, y grows downward, (0, 0) is the
// centre of the first tile or of the spinner.
struct BoardVector {
    float X = 0;
    float Y = 0;
    friend bool operator==(const BoardVector&, const BoardVector&) = default;
};

// Where a tile lies on the board: its centre, orientation and direction.
struct TilePosition {
    TileOrientation Orientation = TileOrientation::Horizontal;
    TileDirection Direction = TileDirection::TopLeft;
    BoardVector Position;

    TilePosition() = default;
    TilePosition(float x, float y, TileOrientation orientation) : Orientation(orientation), Position{x, y} {}
    friend bool operator==(const TilePosition&, const TilePosition&) = default;
};

} // namespace game::model
