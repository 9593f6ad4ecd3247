#pragma once

namespace game::model {

// The ends of the board's chains, also the destinations of moves. Top and Bottom exist only
// around the Muggins spinner.
enum class TileChainEnd : int { Left = 0, Right = 1, Top = 2, Bottom = 3 };

} // namespace game::model
